/*
 * Keeps buckets, objects and their versions in memory and turns broken preconditions into S3Error
 * answers. A public store method takes mutex_ once and then works through the helpers ending in
 * _locked, which expect the lock to be held and do not take it. A write goes from put through the
 * current version and the condition check to store_locked, which alone adds versions and gives
 * them ids. The version list of a key is newest first and is not left empty, so the rest of the
 * code reads front() without a check.
 */
#include "support/s3/s3_test_store.h"

#include "support/s3/s3_test_crypto.h"

#include <cstdio>

namespace cvn::test::s3 {

// Strips spaces as well as quotes, in any mix at both ends, so ' "abc"' and 'abc' both come out as
// abc. Text made only of these characters comes out empty.
std::string unquoted(std::string_view etag)
{
    while (!etag.empty() && (etag.front() == ' ' || etag.front() == '"'))
        etag.remove_prefix(1);
    while (!etag.empty() && (etag.back() == ' ' || etag.back() == '"'))
        etag.remove_suffix(1);
    return std::string(etag);
}

namespace {

// If-Match: "*" or a comma-separated list of ETags, quoted or not.
bool etag_matches(const std::string& etag, const std::string& condition)
{
    std::size_t start = 0;
    // The last item ends at the end of the text, which puts start at size + 1 and stops the loop.
    // For '"aa", "bb"' (10 characters) the items are 0 to 4 and 5 to 10, then start is 11.
    while (start <= condition.size()) {
        std::size_t end = condition.find(',', start);
        if (end == std::string::npos)
            end = condition.size();
        const std::string item = unquoted(std::string_view(condition).substr(start, end - start));
        // Stored ETags carry their quotes, so both sides are stripped before they are compared.
        if (item == "*" || item == unquoted(etag))
            return true;
        start = end + 1;
    }
    return false;
}

[[noreturn]] void precondition_failed()
{
    throw S3Error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold");
}

[[noreturn]] void no_such_key()
{
    throw S3Error(404, "NoSuchKey", "The specified key does not exist.");
}

}  // namespace

// A key whose newest version is a delete marker arrives here as null from current_locked.
// If-None-Match "*" therefore lets it be written again, while If-Match answers 404.
void check_write_conditions(const Version* existing, const WriteConditions& conditions)
{
    if (!conditions.if_none_match.empty()) {
        if (conditions.if_none_match != "*")
            throw S3Error(501, "NotImplemented", "If-None-Match on writes accepts only \"*\".");
        if (existing)
            precondition_failed();
    }
    if (!conditions.if_match.empty()) {
        if (!existing)
            no_such_key();
        if (!etag_matches(existing->etag, conditions.if_match))
            precondition_failed();
    }
}

// The quotes are part of the value that is stored and returned.
std::string etag_of(std::string_view data)
{
    return '"' + hex(md5(data)) + '"';
}

void S3TestStore::create_bucket(const std::string& bucket, BucketMode mode)
{
    // "ab" fails on length and "my_bucket" on the underscore.
    const bool valid = bucket.size() >= 3 && bucket.size() <= 63
        && bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
    if (!valid)
        throw S3Error(400, "InvalidBucketName", "The specified bucket is not valid.");
    std::lock_guard lock(mutex_);
    if (buckets_.count(bucket))
        throw S3Error(409, "BucketAlreadyOwnedByYou",
                      "Your previous request to create the named bucket succeeded and you already own it.");
    buckets_[bucket] = Bucket{mode, Clock::now(), {}};
}

void S3TestStore::delete_bucket(const std::string& bucket)
{
    std::lock_guard lock(mutex_);
    // A delete marker is a stored version too, so a bucket whose objects all look deleted still
    // counts as not empty.
    if (!bucket_locked(bucket).objects.empty())
        throw S3Error(409, "BucketNotEmpty", "The bucket you tried to delete is not empty");
    buckets_.erase(bucket);
}

BucketMode S3TestStore::mode(const std::string& bucket) const
{
    std::lock_guard lock(mutex_);
    return bucket_locked(bucket).mode;
}

std::vector<std::pair<std::string, Clock::time_point>> S3TestStore::buckets() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, Clock::time_point>> list;
    for (const auto& [name, bucket] : buckets_)
        list.emplace_back(name, bucket.created);
    return list;
}

void S3TestStore::enable_versioning(const std::string& bucket)
{
    std::lock_guard lock(mutex_);
    Bucket& b = bucket_locked(bucket);
    // Other modes stay as they are. Versions stored before the switch keep the id "null" and can
    // still be named by it.
    if (b.mode == BucketMode::unversioned)
        b.mode = BucketMode::versioned;
}

Version S3TestStore::put(const std::string& bucket, const std::string& key, std::shared_ptr<const std::string> data,
                         ObjectAttributes attributes, const WriteConditions& conditions)
{
    if (key.empty() || key.size() > 1024)
        throw S3Error(400, "KeyTooLongError", "Your key is too long.");
    Version version;
    // The hash is taken before data is moved from, and before the lock, so that a large body does
    // not hold up other calls.
    version.etag = etag_of(*data);
    version.data = std::move(data);
    version.attributes = std::move(attributes);
    std::lock_guard lock(mutex_);
    Bucket& b = bucket_locked(bucket);
    // Check and store share one lock. Of two concurrent writes with If-None-Match "*" to a new
    // key, only one can succeed.
    check_write_conditions(current_locked(b, key), conditions);
    return store_locked(b, key, std::move(version));
}

Version S3TestStore::get(const std::string& bucket, const std::string& key, const std::string& version_id) const
{
    std::lock_guard lock(mutex_);
    const Bucket& b = bucket_locked(bucket);
    const auto it = b.objects.find(key);
    if (version_id.empty()) {
        if (it == b.objects.end())
            no_such_key();
        const Version& latest = it->second.front();
        // A deleted key answers 404 like an absent one, and the extra header tells the two apart.
        if (latest.delete_marker) {
            Fields headers{{"x-amz-delete-marker", "true"}};
            if (is_versioned(b.mode))
                headers.emplace_back("x-amz-version-id", latest.version_id);
            throw S3Error(404, "NoSuchKey", "The specified key does not exist.", headers);
        }
        return latest;
    }
    if (it != b.objects.end()) {
        for (const Version& version : it->second) {
            if (version.version_id != version_id)
                continue;
            if (version.delete_marker)
                throw S3Error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.",
                              {{"x-amz-delete-marker", "true"}, {"x-amz-version-id", version_id}});
            return version;
        }
    }
    // Reached when no version matched. "null" is a legal id in an unversioned bucket, so it falls
    // through to NoSuchVersion instead of being an invalid argument.
    if (!is_versioned(b.mode) && version_id != "null")
        throw S3Error(400, "InvalidArgument", "Invalid version id specified");
    throw S3Error(404, "NoSuchVersion", "The specified version does not exist.");
}

// Naming a version erases it for good; without one, a versioned bucket only gains a delete marker
// on top.
S3TestStore::Removal S3TestStore::remove(const std::string& bucket, const std::string& key,
                                         const std::string& version_id, const std::string& if_match)
{
    std::lock_guard lock(mutex_);
    Bucket& b = bucket_locked(bucket);
    auto it = b.objects.find(key);
    if (!version_id.empty()) {
        if (!is_versioned(b.mode) && version_id != "null")
            throw S3Error(400, "InvalidArgument", "Invalid version id specified");
        Removal removal{is_versioned(b.mode) ? version_id : std::string(), false};
        // Removing an absent key or version by id succeeds and changes nothing.
        if (it == b.objects.end())
            return removal;
        auto& list = it->second;
        for (auto v = list.begin(); v != list.end(); ++v) {
            if (v->version_id != version_id)
                continue;
            if (!if_match.empty() && (v->delete_marker || !etag_matches(v->etag, if_match)))
                precondition_failed();
            removal.delete_marker = v->delete_marker;
            // Erasing the newest version makes the next older one current, so erasing a delete
            // marker brings the object back. The loop must end here because erase invalidates v.
            list.erase(v);
            break;
        }
        // Keeps the rule that a key in the map has at least one version.
        if (list.empty())
            b.objects.erase(it);
        return removal;
    }
    const Version* existing = current_locked(b, key);
    if (!if_match.empty()) {
        if (!existing)
            no_such_key();
        if (!etag_matches(existing->etag, if_match))
            precondition_failed();
    }
    if (!is_versioned(b.mode)) {
        if (it != b.objects.end())
            b.objects.erase(it);
        return {};
    }
    Version marker;
    marker.delete_marker = true;
    // The marker is stored even when the key has no versions yet.
    const Version stored = store_locked(b, key, std::move(marker));
    return {stored.version_id, true};
}

void S3TestStore::set_tags(const std::string& bucket, const std::string& key, const std::string& version_id,
                           HeaderList tags)
{
    std::lock_guard lock(mutex_);
    Bucket& b = bucket_locked(bucket);
    const auto it = b.objects.find(key);
    if (it == b.objects.end())
        no_such_key();
    for (Version& version : it->second) {
        // Without a version id only the front element, the newest version, qualifies.
        if (version_id.empty() ? &version == &it->second.front() : version.version_id == version_id) {
            if (version.delete_marker)
                throw S3Error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
            version.attributes.tags = std::move(tags);
            return;
        }
    }
    throw S3Error(404, "NoSuchVersion", "The specified version does not exist.");
}

std::vector<Version> S3TestStore::versions(const std::string& bucket, const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const Bucket& b = bucket_locked(bucket);
    const auto it = b.objects.find(key);
    return it == b.objects.end() ? std::vector<Version>() : it->second;
}

std::vector<std::string> S3TestStore::keys(const std::string& bucket) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> list;
    // Keys come in map order, that is sorted by bytes.
    for (const auto& [key, versions] : bucket_locked(bucket).objects) {
        if (!versions.front().delete_marker)
            list.push_back(key);
    }
    return list;
}

// The pointer leads into the version list, so it holds only until that list changes or the lock is
// released.
const Version* S3TestStore::current_locked(const Bucket& bucket, const std::string& key)
{
    const auto it = bucket.objects.find(key);
    if (it == bucket.objects.end() || it->second.front().delete_marker)
        return nullptr;
    return &it->second.front();
}

S3TestStore::Bucket& S3TestStore::bucket_locked(const std::string& bucket)
{
    const auto it = buckets_.find(bucket);
    if (it == buckets_.end())
        throw S3Error(404, "NoSuchBucket", "The specified bucket does not exist");
    return it->second;
}

const S3TestStore::Bucket& S3TestStore::bucket_locked(const std::string& bucket) const
{
    // The cast only shares the lookup, which changes nothing, and the result is const again.
    return const_cast<S3TestStore*>(this)->bucket_locked(bucket);
}

Version S3TestStore::store_locked(Bucket& bucket, const std::string& key, Version version)
{
    version.last_modified = Clock::now();
    // Creates the list for a new key; both branches below fill it at once.
    auto& list = bucket.objects[key];
    if (is_versioned(bucket.mode)) {
        version.version_id = next_version_id_locked(bucket);
        list.insert(list.begin(), version);
    } else {
        version.version_id = "null";
        // Replaces whatever was there, so an unversioned key has exactly one version.
        list.assign(1, version);
    }
    return version;
}

// The counter is shared by all buckets and appears whole in the id, so ids do not repeat whatever
// the mixed digits are. The first id is "4_z9e3779b1_f10001.u1" in b2_like mode and
// "v1.00009e37_Q" otherwise.
std::string S3TestStore::next_version_id_locked(const Bucket& bucket)
{
    // Opaque and unordered on purpose, with characters a client must keep as they are.
    const long long n = ++counter_;
    char text[48];
    if (bucket.mode == BucketMode::b2_like)
        std::snprintf(text, sizeof text, "4_z%08llx_f1%04llx.u%lld", n * 2654435761LL % 0xffffffffLL, n % 9973, n);
    else
        std::snprintf(text, sizeof text, "v%lld.%08llx_Q", n, n * 40503LL % 0xfffffffLL);
    return text;
}

}  // namespace cvn::test::s3
