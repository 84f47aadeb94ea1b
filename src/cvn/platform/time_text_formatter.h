// Time texts for many instants at once (a listing of 100,000 files): the zone
// offset is looked up once per stretch of time without a transition instead of
// converting every instant through QTimeZone, which dominated listing time.
#pragma once

#include <QString>
#include <QtGlobal>

namespace cvn::platform {

// Gives exactly what time_text() gives. Not thread-safe: make one per call.
class TimeTextFormatter {
public:
    // `seconds` since the epoch, UTC.
    QString text(qint64 seconds);

private:
    bool covers(qint64 seconds) const { return seconds >= valid_from_ && seconds < valid_until_; }
    void look_up_offset(qint64 seconds);

    qint64 valid_from_ = 0;
    qint64 valid_until_ = 0;  // empty until the first look-up
    int offset_seconds_ = 0;
};

}  // namespace cvn::platform
