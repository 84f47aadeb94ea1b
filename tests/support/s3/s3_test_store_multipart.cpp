// Multipart uploads of the S3 test server's store.
#include "support/s3/s3_test_store.h"

#include "support/s3/s3_test_crypto.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace cvn::test::s3 {
namespace {

// The message thrown by put_part spells this limit out, so the two change together.
constexpr int MAX_PART_NUMBER = 10000;

[[noreturn]] void no_such_upload()
{
    throw S3Error(404, "NoSuchUpload",
                  "The specified upload does not exist. The upload ID may be invalid, or the upload may have "
                  "been aborted or completed.");
}

}  // namespace

// The counter alone makes the id unique; the hex suffix is derived from it. For n = 1 the product
// is 2246822519, which is 85ebca77 in hex, so the id is "mpu.1-85ebca77".
std::string S3TestStore::create_upload(const std::string& bucket, const std::string& key, ObjectAttributes attributes)
{
    std::lock_guard lock(mutex_);
    bucket_locked(bucket);
    const long long n = ++counter_;
    char text[48];
    std::snprintf(text, sizeof text, "mpu.%lld-%08llx", n, n * 2246822519LL % 0xffffffffLL);
    Upload upload;
    upload.record = {bucket, key, text, Clock::now()};
    upload.attributes = std::move(attributes);
    uploads_[text] = std::move(upload);
    return text;
}

std::string S3TestStore::put_part(const std::string& bucket, const std::string& key, const std::string& upload_id,
                                  int number, std::shared_ptr<const std::string> data)
{
    if (number < 1 || number > MAX_PART_NUMBER)
        throw S3Error(400, "InvalidArgument", "Part number must be an integer between 1 and 10000, inclusive");
    // Hashed before the lock is taken, so a large part does not hold up other store calls. `data`
    // must not be null.
    Part part{data, md5(*data), Clock::now()};
    std::lock_guard lock(mutex_);
    Upload& upload = upload_locked(bucket, key, upload_id);
    // Sending a number again replaces the earlier part, and only the new ETag will then match in
    // complete_upload.
    upload.parts[number] = std::move(part);
    return '"' + hex(upload.parts[number].md5) + '"';
}

// Checks the whole list and the write conditions before changing anything, so a refused completion
// leaves the upload and its parts in place for another try. Parts that were uploaded but not
// listed are dropped with the upload.
Version S3TestStore::complete_upload(const std::string& bucket, const std::string& key, const std::string& upload_id,
                                     const std::vector<std::pair<int, std::string>>& parts,
                                     const WriteConditions& conditions, std::size_t min_part_size)
{
    if (parts.empty())
        throw malformed_xml();
    std::lock_guard lock(mutex_);
    Upload& upload = upload_locked(bucket, key, upload_id);
    std::string digests;
    std::size_t total = 0;
    int previous = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& [number, etag] = parts[i];
        // Starting from 0, this refuses duplicates as well as descending numbers. Gaps are fine:
        // 1, 3, 7 passes, while 1, 3, 3 fails at the third entry.
        if (number <= previous)
            throw S3Error(400, "InvalidPartOrder", "The list of parts was not in ascending order. The parts list must be specified in order by part number.");
        previous = number;
        const auto it = upload.parts.find(number);
        if (it == upload.parts.end() || unquoted(etag) != hex(it->second.md5))
            throw S3Error(400, "InvalidPart", "One or more of the specified parts could not be found. The part may not have been uploaded, or the specified entity tag may not match the part's entity tag.");
        // The last part may be of any size, and a min_part_size of 0 turns the check off.
        if (i + 1 < parts.size() && it->second.data->size() < min_part_size)
            throw S3Error(400, "EntityTooSmall", "Your proposed upload is smaller than the minimum allowed size");
        digests += it->second.md5;
        total += it->second.data->size();
    }
    auto data = std::make_shared<std::string>();
    data->reserve(total);
    // The loop above found each number, so operator[] cannot insert an empty part here.
    for (const auto& [number, etag] : parts)
        *data += *upload.parts[number].data;

    Bucket& b = bucket_locked(bucket);
    // Runs under the same lock as the store below, so no other write can slip in between the check
    // and the new version.
    check_write_conditions(current_locked(b, key), conditions);

    Version version;
    // The ETag is the MD5 of the parts' binary digests joined in list order, not of the object's
    // bytes, followed by the part count: three parts give a value ending in -3 inside the quotes.
    version.etag = '"' + hex(md5(digests)) + '-' + std::to_string(parts.size()) + '"';
    version.data = std::move(data);
    // `upload` refers into uploads_, so its attributes have to be moved out before the erase.
    version.attributes = std::move(upload.attributes);
    uploads_.erase(upload_id);
    return store_locked(b, key, std::move(version));
}

void S3TestStore::abort_upload(const std::string& bucket, const std::string& key, const std::string& upload_id)
{
    std::lock_guard lock(mutex_);
    // Called for its exception: an id that belongs to another bucket or key must not be erased.
    upload_locked(bucket, key, upload_id);
    uploads_.erase(upload_id);
}

// An empty bucket name lists the uploads of all buckets.
std::vector<UploadRecord> S3TestStore::uploads(const std::string& bucket) const
{
    std::lock_guard lock(mutex_);
    if (!bucket.empty())
        bucket_locked(bucket);
    std::vector<UploadRecord> list;
    for (const auto& [id, upload] : uploads_) {
        if (bucket.empty() || upload.record.bucket == bucket)
            list.push_back(upload.record);
    }
    std::sort(list.begin(), list.end(), [](const UploadRecord& a, const UploadRecord& b) {
        // Start time comes before the id because ids compare as text, where "mpu.10-" sorts before
        // "mpu.2-".
        return std::tie(a.bucket, a.key, a.initiated, a.upload_id) < std::tie(b.bucket, b.key, b.initiated, b.upload_id);
    });
    return list;
}

std::vector<PartRecord> S3TestStore::parts(const std::string& bucket, const std::string& key,
                                           const std::string& upload_id) const
{
    std::lock_guard lock(mutex_);
    // upload_locked is not const, hence the cast; the upload is only read through the const
    // reference.
    const Upload& upload = const_cast<S3TestStore*>(this)->upload_locked(bucket, key, upload_id);
    std::vector<PartRecord> list;
    for (const auto& [number, part] : upload.parts)
        list.push_back({number, '"' + hex(part.md5) + '"', part.data->size(), part.last_modified});
    return list;
}

// The caller must hold mutex_, and the reference is good only until the upload is erased. A known
// id with the wrong bucket or key gets the same answer as an unknown one.
S3TestStore::Upload& S3TestStore::upload_locked(const std::string& bucket, const std::string& key,
                                                const std::string& upload_id)
{
    bucket_locked(bucket);
    const auto it = uploads_.find(upload_id);
    if (it == uploads_.end() || it->second.record.bucket != bucket || it->second.record.key != key)
        no_such_upload();
    return it->second;
}

}  // namespace cvn::test::s3
