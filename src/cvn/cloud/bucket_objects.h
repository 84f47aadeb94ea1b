// Object-level steps that both providers of the built-in account take: probes,
// the plan of a key copy, the copy itself and batched deletes. Each ends with
// s3::TransferCancelled once its options ask it to stop, even while the
// server answers nothing.
#pragma once

#include "cvn/cloud/account_client.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_operations.h"

#include <optional>
#include <string>
#include <vector>

namespace cvn::cloud {

// Copy pools run at most this many copies at once, below the client's 16 connections.
inline constexpr int COPY_THREADS = 8;
// DeleteObjects takes at most this many keys.
inline constexpr std::size_t DELETE_BATCH = s3::MAX_DELETE_KEYS;

// HeadObject, with nothing for an object that is not there. Other service
// errors and transport errors propagate.
std::optional<s3::ObjectInfo> head_if_found(const s3::S3Client& client, const std::string& bucket,
                                            const std::string& key, const s3::CallOptions& options = {});

// HeadObject, with nothing after any service error (a preserved time that
// cannot be read is shown as "-"). Transport errors propagate.
std::optional<s3::ObjectInfo> head_or_nothing(const s3::S3Client& client, const std::string& bucket,
                                              const std::string& key, const s3::CallOptions& options = {});

// Every object whose key begins with `prefix`, over all pages, in key order.
std::vector<s3::ObjectSummary> objects_under(const s3::S3Client& client, const std::string& bucket,
                                             const std::string& prefix, const s3::CallOptions& options = {});

// One object to copy.
struct KeyCopy {
    std::string source_key;
    std::string destination_key;
    std::uint64_t size = 0;

    friend bool operator==(const KeyCopy&, const KeyCopy&) = default;
};

// What copying `source_key` to `destination_key` copies (trailing "/" of
// both ignored): the one file when an object is at the source key, else every
// key below source_key + "/", the marker included, placed below
// destination_key. Only these keys may be deleted by a move afterwards: a
// folder "x/" beside a file "x" is not part of the file's copy. Empty when
// there is nothing. A HeadObject failure other than "not found" (access
// denied) propagates before anything is copied.
std::vector<KeyCopy> plan_key_copies(const s3::S3Client& client, const std::string& bucket,
                                     const std::string& source_key, const std::string& destination_key,
                                     const s3::CallOptions& options = {});

// The UploadPartCopy ranges of an object of `size` bytes: none when one
// CopyObject takes it (up to the single-copy limit), else parts of the copy
// part size (at most 5 GiB, grown so that there are at most 10000).
std::vector<s3::ByteRange> copy_parts(std::uint64_t size, const TransferLimits& limits);

// Copies every planned object, metadata included, at most
// COPY_THREADS at a time. Objects
// above the single-copy limit are copied in parts. The first failure is
// rethrown once the started copies have finished; nothing is deleted. The
// cancel of `options` is polled on the calling thread and stops the copies in
// flight and those not started: a cancelled call throws s3::TransferCancelled
// whatever it had copied, so a move never takes it for a finished copy.
void copy_planned(const s3::S3Client& client, const std::string& source_bucket,
                  const std::string& destination_bucket, const std::vector<KeyCopy>& copies,
                  const TransferLimits& limits, const s3::CallOptions& options = {});

// The source keys of a plan, for the delete that ends a move.
std::vector<std::string> source_keys(const std::vector<KeyCopy>& copies);

// DeleteObjects in batches of DELETE_BATCH keys, in order. A key that the
// service reports as not deleted fails the whole call (s3::DeleteObjectsError);
// later batches are then not sent, nor after a cancel.
void delete_keys(const s3::S3Client& client, const std::string& bucket, const std::vector<std::string>& keys,
                 const s3::CallOptions& options = {});

}  // namespace cvn::cloud
