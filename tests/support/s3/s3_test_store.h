// The storage model of the S3 test server: buckets in three modes, object versions
// and delete markers, conditional writes, listings and unfinished multipart uploads.
// Every call is atomic under one lock; failures are S3Error with the S3 status and code.
#pragma once

#include "support/s3/s3_test_server.h"
#include "support/s3/s3_test_wire.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cvn::test::s3 {

// What a write sets besides the data.
struct ObjectAttributes {
    std::map<std::string, std::string> metadata;  // x-amz-meta-* names without the prefix
    std::map<std::string, std::string> headers;   // content and encryption headers
    HeaderList tags;
};

struct Version {
    std::string version_id;  // "null" in an unversioned bucket
    bool delete_marker = false;
    std::shared_ptr<const std::string> data;  // shared with answers still being sent
    std::string etag;
    ObjectAttributes attributes;
    Clock::time_point last_modified;
};

// If-Match and If-None-Match of a write, as sent ("" when absent).
struct WriteConditions {
    std::string if_match;
    std::string if_none_match;
};

struct ObjectEntry {
    std::string key;
    Version version;
    bool is_latest = true;
};

// One page of a listing: entries and common prefixes in key order.
struct ListingPage {
    std::vector<ObjectEntry> entries;
    std::vector<std::string> common_prefixes;
    bool truncated = false;
    std::string next_key_marker;      // the last key or common prefix returned
    std::string next_version_marker;  // versions listing: the last version id returned
};

struct ListingRequest {
    std::string prefix;
    std::string delimiter;
    std::string key_marker;      // exclusive
    std::string version_marker;  // versions listing: continue after this version of key_marker
    int max_entries = 1000;
};

struct PartRecord {
    int number = 0;
    std::string etag;
    std::size_t size = 0;
    Clock::time_point last_modified;
};

struct UploadRecord {
    std::string bucket, key, upload_id;
    Clock::time_point initiated;
};

class S3TestStore {
public:
    void create_bucket(const std::string& bucket, BucketMode mode);
    void delete_bucket(const std::string& bucket);
    BucketMode mode(const std::string& bucket) const;  // NoSuchBucket when absent
    std::vector<std::pair<std::string, Clock::time_point>> buckets() const;
    void enable_versioning(const std::string& bucket);

    Version put(const std::string& bucket, const std::string& key, std::shared_ptr<const std::string> data,
                ObjectAttributes attributes, const WriteConditions& conditions);
    // The named version, or the latest when `version_id` is empty: NoSuchKey, NoSuchVersion,
    // or 405 MethodNotAllowed for a delete marker named by version.
    Version get(const std::string& bucket, const std::string& key, const std::string& version_id) const;
    struct Removal {
        std::string version_id;  // of the removed version or the new delete marker; "" unversioned
        bool delete_marker = false;
    };
    Removal remove(const std::string& bucket, const std::string& key, const std::string& version_id,
                   const std::string& if_match);
    void set_tags(const std::string& bucket, const std::string& key, const std::string& version_id, HeaderList tags);
    std::vector<Version> versions(const std::string& bucket, const std::string& key) const;  // newest first
    std::vector<std::string> keys(const std::string& bucket) const;

    ListingPage list_objects(const std::string& bucket, const ListingRequest& request) const;
    ListingPage list_versions(const std::string& bucket, const ListingRequest& request) const;

    std::string create_upload(const std::string& bucket, const std::string& key, ObjectAttributes attributes);
    // Returns the part's ETag.
    std::string put_part(const std::string& bucket, const std::string& key, const std::string& upload_id,
                         int number, std::shared_ptr<const std::string> data);
    Version complete_upload(const std::string& bucket, const std::string& key, const std::string& upload_id,
                            const std::vector<std::pair<int, std::string>>& parts,
                            const WriteConditions& conditions, std::size_t min_part_size);
    void abort_upload(const std::string& bucket, const std::string& key, const std::string& upload_id);
    std::vector<UploadRecord> uploads(const std::string& bucket) const;  // "" for every bucket
    std::vector<PartRecord> parts(const std::string& bucket, const std::string& key, const std::string& upload_id) const;

private:
    struct Part {
        std::shared_ptr<const std::string> data;
        std::string md5;  // raw
        Clock::time_point last_modified;
    };
    struct Upload {
        UploadRecord record;
        ObjectAttributes attributes;
        std::map<int, Part> parts;
    };
    struct Bucket {
        BucketMode mode = BucketMode::unversioned;
        Clock::time_point created;
        std::map<std::string, std::vector<Version>> objects;  // versions newest first
    };

    static const Version* current_locked(const Bucket& bucket, const std::string& key);
    Bucket& bucket_locked(const std::string& bucket);
    const Bucket& bucket_locked(const std::string& bucket) const;
    Upload& upload_locked(const std::string& bucket, const std::string& key, const std::string& upload_id);
    Version store_locked(Bucket& bucket, const std::string& key, Version version);
    std::string next_version_id_locked(const Bucket& bucket);

    mutable std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    std::map<std::string, Upload> uploads_;
    long long counter_ = 0;
};

// Quoted hex MD5 of the data.
std::string etag_of(std::string_view data);
std::string unquoted(std::string_view etag);
// Throws 412 PreconditionFailed (404 NoSuchKey for If-Match without an object, 501 for an
// If-None-Match other than "*") unless the write may replace `existing` (null: no object).
void check_write_conditions(const Version* existing, const WriteConditions& conditions);

}  // namespace cvn::test::s3
