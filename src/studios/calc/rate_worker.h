// One retrieval of the exchange rates on a thread of its own.
#pragma once

#include "studios/calc/rate_feed.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

namespace cvn::calc {

class RateWorker : public QThread {
    Q_OBJECT

public:
    explicit RateWorker(RateFeed feed = RateFeed::european_central_bank(), QObject* parent = nullptr);

    // Ends a running request within a tenth of a second; nothing is emitted then.
    // Safe from any thread.
    void interrupt();

Q_SIGNALS:
    // Either the set and no text, or no set and the failure's text.
    void completed(const std::optional<cvn::tallyo::RateSet>& set, const QString& error);

protected:
    void run() override;

private:
    const RateFeed feed_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace cvn::calc
