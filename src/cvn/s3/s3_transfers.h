// Managed transfers on top of S3Client: files up and down in parallel 8 MiB
// parts, and copies of any size. Each call blocks the calling thread, which
// alone runs the progress callback; the parts move on up to `concurrency`
// threads of their own.
#pragma once

#include "cvn/s3/s3_client.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cvn::s3 {

inline constexpr std::uint64_t MiB = 1024 * 1024;
inline constexpr std::uint64_t MULTIPART_THRESHOLD = 8 * MiB;  // larger files go in parts
inline constexpr std::uint64_t TRANSFER_PART_SIZE = 8 * MiB;
inline constexpr int TRANSFER_CONCURRENCY = 4;
inline constexpr std::uint64_t MAX_SINGLE_COPY_SIZE = 5 * 1024 * MiB;  // CopyObject's limit
inline constexpr std::uint64_t COPY_PART_SIZE = 512 * MiB;
inline constexpr std::uint64_t MAX_PART_SIZE = 5 * 1024 * MiB;

// Called on the calling thread with the bytes moved since its last call (never a
// byte twice, retries included). Throwing from it cancels the transfer; the
// exception then comes out of the transfer unchanged.
using ProgressCallback = std::function<void(std::uint64_t bytes)>;
// Polled on the calling thread; true cancels (TransferCancelled).
using CancelCallback = std::function<bool()>;
// Downloads: called once on the calling thread with the object's whole size,
// as soon as its first answer told it.
using SizeCallback = std::function<void(std::uint64_t size)>;

struct TransferOptions {
    std::uint64_t multipart_threshold = MULTIPART_THRESHOLD;
    std::uint64_t part_size = TRANSFER_PART_SIZE;
    int concurrency = TRANSFER_CONCURRENCY;
    ProgressCallback progress{};
    CancelCallback cancelled{};
    SizeCallback sized{};
};

// The ranges of an object of `size` bytes cut into parts of `part_size` (grown so
// that there are at most 10000 parts); one empty-object range for size 0 is none.
std::vector<ByteRange> plan_parts(std::uint64_t size, std::uint64_t part_size);

struct UploadFileArgs {
    std::string local_path{};
    std::string bucket{};
    std::string key{};
    Metadata metadata{};
    ContentHeaders content{};
    TagSet tagging{};
    bool if_none_match_any = false;  // create only
    TransferOptions transfer{};
};

// One PutObject up to the threshold, else a multipart upload; a failed or
// cancelled multipart upload is aborted before the failure is passed on. After
// a cancel the abort gets half a second, so a silent server never holds the
// cancel; an upload not aborted stays in the in-flight journal (and a
// cancel then ends in UploadLeftOpen). An upload already gone from the
// server counts as aborted.
PutObjectResult upload_file(const S3Client& client, const UploadFileArgs& args);

// Aborts an unfinished multipart upload; true when it is gone from the server
// (an upload already gone counts). The abort takes its retries until
// `cancel_seen` says a cancel came, and then half a second at most, so
// a server that stopped answering never holds a cancel. Throws nothing.
bool abort_multipart_within_grace(const S3Client& client, const AbortMultipartUploadArgs& args,
                                  const std::function<bool()>& cancel_seen);
// A CallOptions::stop_requested that lets its request run on for half a
// second after `cancel_seen` first says a cancel came: for a request whose
// answer must not be lost to a cancel (the id of an upload it opens).
std::function<bool()> stop_after_grace(std::function<bool()> cancel_seen);

struct DownloadFileArgs {
    std::string bucket{};
    std::string key{};
    std::string version_id{};
    std::string if_match{};  // when set, the first range too must match
    std::string local_path{};
    // The size a listing showed, when known: an object expected to fit in one part
    // is fetched with one plain GET (the whole object, whatever its size by now).
    std::optional<std::uint64_t> expected_size{};
    TransferOptions transfer{};
    unsigned file_mode = 0666;  // of the new file, less the umask
};

// Ranged GETs written at their offsets into "<target>.<32 hex>.part" beside the
// target, each range after the first with If-Match of the first's ETag, so an
// object replaced meanwhile fails the download instead of mixing versions. The
// part file replaces the target only when complete; on failure it is removed and
// the target is untouched. Returns the object's fields (size = the whole object).
ObjectInfo download_file(const S3Client& client, const DownloadFileArgs& args);

struct CopyAnySizeArgs {
    CopyObjectArgs copy{};
    std::uint64_t single_copy_limit = MAX_SINGLE_COPY_SIZE;
    std::uint64_t part_size = COPY_PART_SIZE;
    int concurrency = TRANSFER_CONCURRENCY;
    CancelCallback cancelled{};
};

// CopyObject up to the limit; beyond it a multipart upload of UploadPartCopy
// ranges, each bound to the source's ETag, carrying the source's metadata,
// content headers and tags (or the replacements given).
CopyObjectResult copy_object_any_size(const S3Client& client, const CopyAnySizeArgs& args);

}  // namespace cvn::s3
