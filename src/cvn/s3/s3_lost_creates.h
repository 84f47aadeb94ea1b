// The tries of one CreateMultipartUpload whose answers were lost. Each may
// have opened an upload whose id never reached us; this keeps the span in
// which they did, mapped onto the service's clock, so those uploads can be
// found in a listing and aborted.
#pragma once

#include "cvn/s3/s3_client.h"

#include <QDateTime>

#include <chrono>
#include <optional>
#include <string>

namespace cvn::s3 {

// How far the service's clock is taken to be from ours when no answer gave
// its Date.
inline constexpr std::chrono::milliseconds CLOCK_MARGIN_WITHOUT_DATE{2000};

class LostCreates {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    bool empty() const { return !first_sent_; }
    // A try sent at `sent` whose answer was found lost at `seen`.
    void lost(TimePoint sent, TimePoint seen);
    // The try sent after the lost ones was answered at `at`: nothing later is ours.
    void answered(TimePoint at);
    // An answer from the service, sent and received here at these times, with
    // its Date header (invalid when it had none): it bounds the service's clock.
    void clock_seen(TimePoint sent, TimePoint received, const QDateTime& date);
    // The principal that opened the upload we hold, once a listing showed it.
    void initiator_seen(const std::string& initiator_id);

    // Whether an upload of our key, opened by `initiator_id` at `initiated`
    // on the service's clock, may be one our lost tries opened.
    bool may_be_ours(const QDateTime& initiated, const std::string& initiator_id) const;

private:
    std::optional<TimePoint> first_sent_;
    TimePoint last_ours_{};
    // The service's clock less ours, in milliseconds: its least and greatest.
    std::optional<qint64> offset_low_;
    std::optional<qint64> offset_high_;
    std::string initiator_;
};

// Lists the open uploads of exactly `key` (every page) and aborts those the
// lost tries may have opened, all but `held_id`. Does nothing when no try
// lost its answer. Best effort: a failure leaves those uploads open and is not
// reported, but a cancel is (TransferCancelled).
void abort_lost_creates(const S3Client& client, const std::string& bucket, const std::string& key, LostCreates& lost,
                        const std::string& held_id, const CallOptions& options);

}  // namespace cvn::s3
