/*
 * Remembers HeadObject answers in a map guarded by one mutex, so that a later listing can reuse
 * them. An answer is stored beside the ETag, size and time of the listing it belongs to, and a
 * lookup returns it only while all three still match. Stored answers are cut down to the fields
 * the times are read from.
 */
#include "storage/builtin/head_answer_cache.h"

#include "cvn/cloud/cloud_times.h"

namespace cvn {
namespace {

std::string entry_key(const std::string& bucket, const std::string& key)
{
    return bucket + '/' + key;
}

// What a row's times are read from, and nothing else of the answer.
s3::ObjectInfo time_fields(const s3::ObjectInfo& answer)
{
    s3::ObjectInfo kept;
    kept.etag = answer.etag;
    kept.size = answer.size;
    kept.last_modified = answer.last_modified;
    for (const char* name : {cloud::CREATED_METADATA, cloud::MODIFIED_METADATA}) {
        if (const auto found = answer.metadata.find(name); found != answer.metadata.end())
            kept.metadata.insert(*found);
    }
    return kept;
}

}  // namespace

HeadAnswerCache::HeadAnswerCache(std::size_t capacity)
    : capacity_(capacity)
{
}

std::optional<s3::ObjectInfo> HeadAnswerCache::find(const std::string& bucket, const s3::ObjectSummary& listed) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(entry_key(bucket, listed.key));
    if (found == entries_.end())
        return std::nullopt;
    const Entry& entry = found->second;
    if (entry.etag != listed.etag || entry.size != listed.size || entry.last_modified != listed.last_modified)
        return std::nullopt;
    return entry.answer;
}

void HeadAnswerCache::keep(const std::string& bucket, const s3::ObjectSummary& listed, const s3::ObjectInfo& answer)
{
    // A listing and its later answer may describe different versions if the object was replaced in
    // between; such an answer is dropped.
    if (listed.etag.empty() || answer.etag != listed.etag || answer.size != listed.size)
        return;
    Entry entry{listed.etag, listed.size, listed.last_modified, time_fields(answer)};
    std::string key = entry_key(bucket, listed.key);
    const std::lock_guard lock(mutex_);
    // Only a new key can empty a full map. With capacity 2 and a and b held, keeping a again
    // replaces it, while c clears both and is left alone.
    if (entries_.size() >= capacity_ && !entries_.contains(key))
        entries_.clear();
    entries_.insert_or_assign(std::move(key), std::move(entry));
}

}  // namespace cvn
