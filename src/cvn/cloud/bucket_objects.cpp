/*
 * Carries out copies, moves and deletes of objects by key. A move runs in three steps:
 * plan_key_copies lists what is there, copy_planned copies it, and delete_keys removes the keys
 * that source_keys takes from the same plan. copy_planned spreads the plan over a task group,
 * where each copy_one chooses between one request and a copy in parts. The caller's cancel is
 * asked on the calling thread only and reaches the pool through a shared flag.
 */
#include "cvn/cloud/bucket_objects.h"

#include "cvn/platform/task_group.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_transfers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

namespace cvn::cloud {
namespace {

std::string without_trailing_slash(std::string key)
{
    // Strips all trailing slashes: "a//" becomes "a", and "/" becomes an empty key.
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

// How often copy_planned looks at the caller's cancel while its copies run.
constexpr std::chrono::milliseconds CANCEL_POLL{50};

void throw_if_cancelled(const s3::CallOptions& options)
{
    if (s3::is_cancelled(options))
        throw s3::TransferCancelled();
}

// On a thread of the copy pool: `stop` is the pool's own flag, set by the
// calling thread, since the caller's callback may only run there.
void copy_one(const s3::S3Client& client, const std::string& source_bucket, const std::string& destination_bucket,
              const KeyCopy& copy, const TransferLimits& limits, const std::atomic_bool& stop)
{
    s3::CallOptions options;
    options.cancelled = &stop;
    s3::CopyObjectArgs args;
    args.source_bucket = source_bucket;
    args.source_key = copy.source_key;
    args.bucket = destination_bucket;
    args.key = copy.destination_key;
    args.metadata_directive = s3::MetadataDirective::copy;
    // The listing's size decides; only a large object pays for the extra
    // HeadObject that a multipart copy needs.
    if (copy_parts(copy.size, limits).empty()) {
        client.copy_object(args, options);
        return;
    }
    s3::CopyAnySizeArgs large;
    large.copy = std::move(args);
    large.single_copy_limit = limits.single_copy_limit;
    large.part_size = limits.copy_part_size;
    large.concurrency = limits.concurrency;
    large.cancelled = [&stop] { return stop.load(); };
    s3::copy_object_any_size(client, large);
}

}  // namespace

std::vector<s3::ByteRange> copy_parts(std::uint64_t size, const TransferLimits& limits)
{
    // The limit itself still fits one request: with a limit of 5 GiB, an object of 5 GiB and one
    // byte is the first to be split.
    if (size <= limits.single_copy_limit)
        return {};
    return s3::plan_parts(size, std::min(limits.copy_part_size, s3::MAX_PART_SIZE));
}

std::optional<s3::ObjectInfo> head_if_found(const s3::S3Client& client, const std::string& bucket,
                                            const std::string& key, const s3::CallOptions& options)
{
    try {
        return client.head_object({bucket, key, {}, {}}, options);
    } catch (const s3::ServiceError& error) {
        // A refusal must not pass for an absent object: plan_key_copies would go on to treat the
        // key as a folder.
        if (error.is_not_found())
            return std::nullopt;
        throw;
    }
}

std::optional<s3::ObjectInfo> head_or_nothing(const s3::S3Client& client, const std::string& bucket,
                                              const std::string& key, const s3::CallOptions& options)
{
    try {
        return client.head_object({bucket, key, {}, {}}, options);
    } catch (const s3::ServiceError&) {
        return std::nullopt;
    }
}

std::vector<s3::ObjectSummary> objects_under(const s3::S3Client& client, const std::string& bucket,
                                             const std::string& prefix, const s3::CallOptions& options)
{
    std::vector<s3::ObjectSummary> objects;
    s3::ListObjectsV2Args args;
    args.bucket = bucket;
    args.prefix = prefix;
    // Pages are appended as they arrive. If a later page throws, the list gathered so far is
    // dropped, so a caller never takes part of a folder for the whole.
    client.list_objects_v2_pages(
        args,
        [&](const s3::ListObjectsV2Page& page) { objects.insert(objects.end(), page.objects.begin(), page.objects.end()); },
        options);
    return objects;
}

std::vector<KeyCopy> plan_key_copies(const s3::S3Client& client, const std::string& bucket,
                                     const std::string& source_key, const std::string& destination_key,
                                     const s3::CallOptions& options)
{
    const std::string source = without_trailing_slash(source_key);
    const std::string destination = without_trailing_slash(destination_key);
    // Without this, an empty source would go on to list the prefix "/".
    if (source.empty())
        return {};
    // The file is looked for first, even when the caller wrote "x/". When it exists, the keys
    // below "x/" are not listed at all.
    if (const auto file = head_if_found(client, bucket, source, options))
        return {KeyCopy{source, destination, file->size}};

    std::vector<KeyCopy> copies;
    // The slash keeps neighbours out: "a/b/" does not match "a/bc".
    const std::string folder_prefix = source + "/";
    for (const s3::ObjectSummary& object : objects_under(client, bucket, folder_prefix, options)) {
        // With source "a/b" and destination "x", the key "a/b/c/d.txt" leaves "c/d.txt" and goes
        // to "x/c/d.txt". The marker "a/b/" leaves an empty rest and becomes "x/".
        const std::string below = object.key.substr(folder_prefix.size());
        copies.push_back({object.key, destination + "/" + below, object.size});
    }
    return copies;
}

void copy_planned(const s3::S3Client& client, const std::string& source_bucket,
                  const std::string& destination_bucket, const std::vector<KeyCopy>& copies,
                  const TransferLimits& limits, const s3::CallOptions& options)
{
    throw_if_cancelled(options);
    // Declared outside the group's scope, because the group and its running copies refer to it
    // until they end.
    std::atomic_bool stop{false};
    {
        // Stops starting copies once `stop` is set; those running end inside their request.
        platform::TaskGroup group(COPY_THREADS, &stop);
        for (const KeyCopy& copy : copies)
            group.run([&, copy] { copy_one(client, source_bucket, destination_bucket, copy, limits, stop); });
        // Each round waits up to CANCEL_POLL, then asks the caller's options. After a cancel the
        // loop keeps waiting, since running copies still use the arguments and the flag.
        while (!group.wait_for(CANCEL_POLL)) {
            if (s3::is_cancelled(options))
                stop = true;
        }
        group.wait();
    }
    // Copies the stop kept from starting failed nothing, yet were not made.
    if (stop)
        throw s3::TransferCancelled();
}

std::vector<std::string> source_keys(const std::vector<KeyCopy>& copies)
{
    std::vector<std::string> keys;
    keys.reserve(copies.size());
    for (const KeyCopy& copy : copies)
        keys.push_back(copy.source_key);
    return keys;
}

void delete_keys(const s3::S3Client& client, const std::string& bucket, const std::vector<std::string>& keys,
                 const s3::CallOptions& options)
{
    // The cancel is looked at before each batch, so batches already sent stay deleted when it
    // strikes. An empty list sends nothing.
    for (std::size_t start = 0; start < keys.size(); start += DELETE_BATCH) {
        throw_if_cancelled(options);
        s3::DeleteObjectsArgs args;
        args.bucket = bucket;
        const std::size_t end = std::min(keys.size(), start + DELETE_BATCH);
        for (std::size_t i = start; i < end; ++i)
            args.objects.push_back({keys[i], {}});
        client.delete_objects(args, options);
    }
}

}  // namespace cvn::cloud
