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
    // request alone does too; the end is cancelled then. Safe from any thread.
    void interrupt() { cancel(); }

    // After `ended`: the set on success, else none; a failure's text is the
    // end's message.
    const std::optional<tallyo::RateSet>& rate_set() const { return set_; }

protected:
    void work() override;
    // The request's own cancel is the only cancelled end.
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    const RateFeed feed_;
    std::optional<tallyo::RateSet> set_;
};

}  // namespace cvn::calc
