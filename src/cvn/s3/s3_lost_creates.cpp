#include "cvn/s3/s3_lost_creates.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_operations.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace cvn::s3 {
namespace {

// A Date header names whole seconds, and some services give Initiated so too.
constexpr qint64 WHOLE_SECOND_MS = 1000;
// Listing pages read for one key: its uploads come first under it as a prefix.
constexpr int LISTING_PAGES = 10;

qint64 ms_since_epoch(LostCreates::TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::vector<MultipartUploadInfo> uploads_of_key(const S3Client& client, const std::string& bucket,
                                                const std::string& key, LostCreates& lost,
                                                const CallOptions& options)
{
    std::vector<MultipartUploadInfo> found;
    ListMultipartUploadsArgs args{bucket, key, {}, {}};
    for (int page_number = 0; page_number < LISTING_PAGES; ++page_number) {
        const auto sent = std::chrono::system_clock::now();
        const ListMultipartUploadsPage page = client.list_multipart_uploads(args, options);
        lost.clock_seen(sent, std::chrono::system_clock::now(), page.date);
        for (const MultipartUploadInfo& upload : page.uploads) {
            if (upload.key != key)
                return found;
            found.push_back(upload);
        }
        if (!page.is_truncated || page.next_upload_id_marker.empty()
            || (page.next_key_marker == args.key_marker && page.next_upload_id_marker == args.upload_id_marker))
            break;
        args.key_marker = page.next_key_marker;
        args.upload_id_marker = page.next_upload_id_marker;
    }
    return found;
}

}  // namespace

void LostCreates::lost(TimePoint sent, TimePoint seen)
{
    if (!first_sent_)
        first_sent_ = sent;
    last_ours_ = std::max(last_ours_, seen);
}

void LostCreates::answered(TimePoint at)
{
    if (first_sent_)
        last_ours_ = std::max(last_ours_, at);
}

void LostCreates::clock_seen(TimePoint sent, TimePoint received, const QDateTime& date)
{
    if (!date.isValid())
        return;
    // The service stamped Date in [date, date + 1 s) on its clock, somewhere
    // between our send and our receipt on ours.
    const qint64 stamped = date.toMSecsSinceEpoch();
    const qint64 low = stamped - ms_since_epoch(received);
    const qint64 high = stamped + WHOLE_SECOND_MS - ms_since_epoch(sent);
    const qint64 joint_low = offset_low_ ? std::max(*offset_low_, low) : low;
    const qint64 joint_high = offset_high_ ? std::min(*offset_high_, high) : high;
    // Answers that disagree (a clock set meanwhile): the latest one tells.
    const bool agree = joint_low <= joint_high;
    offset_low_ = agree ? joint_low : low;
    offset_high_ = agree ? joint_high : high;
}

void LostCreates::initiator_seen(const std::string& initiator_id)
{
    initiator_ = initiator_id;
}

// A listing shows no mark of the request that opened an upload, so one counts
// as ours only when it is of exactly our key and was initiated between just
// before our first unanswered try went out and the moment its retry was
// answered (or the last try was given up), on the service's clock. That is
// safe: another client opening an upload of this very object in those
// seconds races ours for it anyway, and whichever completes last replaces the
// other's object; aborting its upload turns that silent loss into a failure
// it sees. Nothing before our first try, nothing after our answer, no other
// key and never the upload we hold is touched.
bool LostCreates::may_be_ours(const QDateTime& initiated, const std::string& initiator_id) const
{
    if (!first_sent_ || !initiated.isValid())
        return false;
    if (!initiator_.empty() && initiator_id != initiator_)
        return false;
    const qint64 low = offset_low_.value_or(-CLOCK_MARGIN_WITHOUT_DATE.count());
    const qint64 high = offset_high_.value_or(CLOCK_MARGIN_WITHOUT_DATE.count());
    const qint64 earliest = ms_since_epoch(*first_sent_) + low;
    const qint64 latest = ms_since_epoch(last_ours_) + high;
    const qint64 shown = initiated.toMSecsSinceEpoch();
    // A time in whole seconds may stand for any moment of that second.
    const qint64 shown_last = initiated.time().msec() == 0 ? shown + WHOLE_SECOND_MS - 1 : shown;
    return shown <= latest && shown_last >= earliest;
}

void abort_lost_creates(const S3Client& client, const std::string& bucket, const std::string& key, LostCreates& lost,
                        const std::string& held_id, const CallOptions& options)
{
    if (lost.empty())
        return;
    try {
        const std::vector<MultipartUploadInfo> listed = uploads_of_key(client, bucket, key, lost, options);
        for (const MultipartUploadInfo& upload : listed) {
            if (!held_id.empty() && upload.upload_id == held_id && !upload.initiator_id.empty())
                lost.initiator_seen(upload.initiator_id);
        }
        for (const MultipartUploadInfo& upload : listed) {
            if (upload.upload_id != held_id && lost.may_be_ours(upload.initiated, upload.initiator_id))
                client.abort_multipart_upload({bucket, key, upload.upload_id}, options);
        }
    } catch (const TransferCancelled&) {
        throw;
    } catch (const std::exception&) {
        // The upload we hold, or the failure that led here, stands; only the
        // strays stay open, until the bucket's lifecycle rule removes them.
    }
}

}  // namespace cvn::s3
