/*
 * Runs HeadObjects on a task group and gathers their answers under a mutex until the caller
 * collects them. A cached answer skips the group and joins the same list at once; a fetched one is
 * added by the worker that got it. Answers therefore come in no fixed order, and the row number
 * ties each to its place. The caller queues rows, may take answers between pages, and ends with
 * finish.
 */
#include "storage/builtin/row_heads.h"

#include "cvn/cloud/bucket_objects.h"

#include <optional>
#include <utility>

namespace cvn {
namespace {

s3::CallOptions cancelled_by(const OperationContext& context)
{
    s3::CallOptions options;
    options.cancelled = context.cancel_flag;
    return options;
}

}  // namespace

RowHeads::RowHeads(const s3::S3Client& client, std::string bucket, const OperationContext& context,
                   HeadAnswerCache* cache)
    : client_(client)
    , bucket_(std::move(bucket))
    , options_(cancelled_by(context))
    , cache_(cache)
    , group_(HEAD_CONNECTIONS, context.cancel_flag)
{
}

void RowHeads::ask(std::size_t row, std::string key)
{
    send(row, std::move(key), std::nullopt);
}

void RowHeads::ask(std::size_t row, const s3::ObjectSummary& listed)
{
    if (std::optional<s3::ObjectInfo> kept = cache_ ? cache_->find(bucket_, listed) : std::nullopt)
        add(row, std::move(*kept));
    else
        send(row, listed.key, listed);
}

void RowHeads::send(std::size_t row, std::string key, std::optional<s3::ObjectSummary> listed)
{
    // The task may run after this call has returned, so it owns its key and listing.
    group_.run([this, row, key = std::move(key), listed = std::move(listed)] {
        std::optional<s3::ObjectInfo> info = cloud::head_or_nothing(client_, bucket_, key, options_);
        if (!info)
            return;
        // Only a row asked for with its listing can be cached, since the listing supplies the
        // version to store.
        if (cache_ && listed)
            cache_->keep(bucket_, *listed, *info);
        add(row, std::move(*info));
    });
}

void RowHeads::add(std::size_t row, s3::ObjectInfo info)
{
    const std::lock_guard lock(mutex_);
    answers_.push_back({row, std::move(info)});
}

std::vector<RowHeads::Answer> RowHeads::take()
{
    // Done before locking: rethrow_failure waits for the workers, which may need this mutex in
    // add.
    if (group_.stopped())
        rethrow_failure();
    const std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
}

void RowHeads::finish(const AnswersCallback& on_answers)
{
    while (!group_.wait_for(ANSWER_INTERVAL)) {
        if (std::vector<Answer> answers = take(); !answers.empty())
            on_answers(std::move(answers));
    }
    rethrow_failure();
    // Collects what arrived after the last timed hand-over; a failure has thrown by now, so these
    // answers are passed on only after full success.
    if (std::vector<Answer> answers = take(); !answers.empty())
        on_answers(std::move(answers));
}

// wait() rethrows what stopped the group; a group stopped by the cancel flag
// alone has nothing to rethrow, so the cancel is raised here.
void RowHeads::rethrow_failure()
{
    group_.wait();
    if (options_.cancelled && options_.cancelled->load())
        throw OperationCancelled();
}

}  // namespace cvn
