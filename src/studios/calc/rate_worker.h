// One retrieval of the exchange rates on a thread of its own.
#pragma once

#include "studios/calc/rate_feed.h"

#include <QString>
#include <QThread>

#include <optional>

namespace cvn::calc {

class RateWorker : public QThread {
    Q_OBJECT

public:
    explicit RateWorker(RateFeed feed = RateFeed::european_central_bank(), QObject* parent = nullptr);

    // Ends a running request within a tenth of a second, as Qt's interruption
    // request does; nothing is emitted then. Safe from any thread.
    void interrupt() { requestInterruption(); }

Q_SIGNALS:
    // Either the set and no text, or no set and the failure's text.
    void completed(const std::optional<cvn::tallyo::RateSet>& set, const QString& error);

protected:
    void run() override;

private:
    const RateFeed feed_;
};

}  // namespace cvn::calc
