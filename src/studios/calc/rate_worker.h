// One retrieval of the exchange rates on a thread of its own.
#pragma once

#include "cvn/job.h"
#include "studios/calc/rate_feed.h"

#include <QString>

#include <optional>

namespace cvn::calc {

class RateWorker : public Job {
    Q_OBJECT

public:
    explicit RateWorker(RateFeed feed = RateFeed::european_central_bank(), QObject* parent = nullptr);

    // Ends a running request within a tenth of a second, as Qt's interruption
    // request alone does too; nothing is emitted then. Safe from any thread.
    void interrupt() { cancel(); }

Q_SIGNALS:
    // Either the set and no text, or no set and the failure's text.
    void completed(const std::optional<cvn::tallyo::RateSet>& set, const QString& error);

protected:
    void work() override;
    void report_end(const JobEnd& end) override;
    // The request's own cancel is the only cancelled end.
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    const RateFeed feed_;
    std::optional<tallyo::RateSet> set_;
};

}  // namespace cvn::calc
