#include "cvn/s3/s3_transfers.h"

#include "cvn/platform/in_flight_journal.h"
#include "cvn/s3/private/s3_lost_write.h"
#include "cvn/s3/private/s3_transfer_runner.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_files.h"
#include "cvn/s3/s3_lost_creates.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <limits>
#include <mutex>
#include <optional>

namespace cvn::s3 {
namespace {

// Writes one answer at its offset of the part file, refusing more than was asked for.
class OffsetSink final : public ResponseSink {
public:
    OffsetSink(PartFile& file, std::uint64_t offset, std::uint64_t limit)
        : file_(file)
        , offset_(offset)
        , limit_(limit)
    {
    }
    void write(const char* data, std::size_t size) override
    {
        if (written_ + size > limit_)
            throw ServiceError("GetObject", 206, "MalformedResponse", "The answer is longer than the range asked for.",
                               {});
        file_.write_at(offset_ + written_, data, size);
        written_ += size;
    }
    void reset() override { written_ = 0; }
    std::uint64_t written() const { return written_; }

private:
    PartFile& file_;
    std::uint64_t offset_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

std::uint64_t grown_part_size(std::uint64_t size, std::uint64_t part_size)
{
    part_size = std::max<std::uint64_t>(part_size, 1);
    const std::uint64_t least = (size + MAX_PART_NUMBER - 1) / MAX_PART_NUMBER;
    if (part_size < least)
        part_size = (least + MiB - 1) / MiB * MiB;
    return part_size;
}

// How long the abort after a cancel may take: Cancel and Exit never wait on
// a server that stopped answering, and the journal keeps what is left.
constexpr std::chrono::milliseconds ABORT_AFTER_CANCEL{500};

// The in-flight journal's entry of a multipart upload, recorded before the
// upload is created and forgotten once it is completed or aborted; an upload
// that a killed run left, or whose abort failed, is aborted at the next start.
class JournalledUpload {
public:
    JournalledUpload(const S3Client& client, const std::string& bucket, const std::string& key)
        : fields_{{"kind", platform::IN_FLIGHT_UPLOAD},
                  {"endpoint", QString::fromStdString(client.settings().endpoint)},
                  {"bucket", QString::fromStdString(bucket)},
                  {"key", QString::fromStdString(key)}}
        , record_(fields_)
    {
    }

    std::string created(std::string upload_id)
    {
        fields_.insert(QStringLiteral("upload_id"), QString::fromStdString(upload_id));
        record_.update(fields_);
        return upload_id;
    }
    // The upload may still be open on the server: the next start aborts it.
    void keep() { record_.keep(); }

private:
    QJsonObject fields_;
    platform::InFlightRecord record_;
};

template <typename Parts>
PutObjectResult finish_multipart(const S3Client& client, TransferRunner& runner, JournalledUpload& journal,
                                 const std::string& bucket, const std::string& key, const std::string& upload_id,
                                 bool if_none_match_any, std::size_t count, const Parts& send_part)
{
    const AbortMultipartUploadArgs abort{bucket, key, upload_id};
    try {
        std::vector<CompletedPart> parts(count);
        runner.run(count, [&](std::size_t index, const CallOptions& options) {
            parts[index] = {static_cast<int>(index + 1), send_part(index, options)};
        });
        runner.checkpoint();
        return client.complete_multipart_upload({bucket, key, upload_id, std::move(parts), if_none_match_any},
                                                runner.options());
    } catch (const TransferCancelled&) {
        if (abort_multipart_within_grace(client, abort, [] { return true; }))
            throw;
        journal.keep();
        throw UploadLeftOpen();
    } catch (...) {
        // The failure stands whatever the abort does.
        if (!abort_multipart_within_grace(client, abort, [&runner] { return runner.cancel_requested(); }))
            journal.keep();
        throw;
    }
}

// A listing may not show yet an upload opened moments before, so once the
// transfer ends, however it ends, the uploads its lost opening answers left
// are looked for again. After a cancel the look gets the abort's grace; it
// never changes how the transfer ends.
void abort_lost_creates_at_end(const S3Client& client, const std::string& bucket, const std::string& key,
                               LostCreates& lost, const std::string& held_id, const TransferRunner& runner)
{
    CallOptions options;
    options.stop_requested = stop_after_grace([&runner] { return runner.cancel_requested(); });
    try {
        abort_lost_creates(client, bucket, key, lost, held_id, options);
    } catch (const TransferCancelled&) {
        // The grace ran out; the strays stay open.
    }
}

// Opens a multipart upload, journalled, and runs `finish` with its id.
template <typename Finish>
PutObjectResult run_multipart(const S3Client& client, TransferRunner& runner, const CreateMultipartUploadArgs& create,
                              const Finish& finish)
{
    LostCreates lost;
    std::string upload_id;
    try {
        JournalledUpload journal(client, create.bucket, create.key);
        upload_id = journal.created(client.create_multipart_upload(create, runner.options(), &lost));
        PutObjectResult done = finish(journal, upload_id);
        abort_lost_creates_at_end(client, create.bucket, create.key, lost, upload_id, runner);
        return done;
    } catch (...) {
        abort_lost_creates_at_end(client, create.bucket, create.key, lost, upload_id, runner);
        throw;
    }
}

}  // namespace

std::function<bool()> stop_after_grace(std::function<bool()> cancel_seen)
{
    auto grace_ends = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [cancel_seen = std::move(cancel_seen), grace_ends] {
        const auto now = std::chrono::steady_clock::now();
        if (!*grace_ends && cancel_seen())
            *grace_ends = now + ABORT_AFTER_CANCEL;
        return grace_ends->has_value() && now >= **grace_ends;
    };
}

bool abort_multipart_within_grace(const S3Client& client, const AbortMultipartUploadArgs& args,
                                  const std::function<bool()>& cancel_seen)
{
    CallOptions options;
    options.stop_requested = stop_after_grace(cancel_seen);
    try {
        client.abort_multipart_upload(args, options);
        return true;
    } catch (const std::exception&) {
        // The failure that led here is the one to report; the journal keeps the upload.
        return false;
    }
}

std::vector<ByteRange> plan_parts(std::uint64_t size, std::uint64_t part_size)
{
    std::vector<ByteRange> parts;
    part_size = grown_part_size(size, part_size);
    for (std::uint64_t first = 0; first < size; first += part_size)
        parts.push_back({first, std::min(size, first + part_size) - 1});
    return parts;
}

PutObjectResult upload_file(const S3Client& client, const UploadFileArgs& args)
{
    const TransferOptions& transfer = args.transfer;
    TransferRunner runner(transfer.progress, transfer.cancelled, transfer.concurrency);
    const ReadOnlyFile file(args.local_path);

    if (file.size() <= transfer.multipart_threshold) {
        PutObjectArgs put{args.bucket, args.key, std::make_shared<FileRangeBody>(file, 0, file.size()),
                          args.metadata, args.content, args.tagging, args.if_none_match_any, {}};
        put.validate();
        PutObjectResult result;
        runner.run(1, [&](std::size_t, const CallOptions& options) { result = client.put_object(put, options); });
        return result;
    }

    const std::vector<ByteRange> ranges = plan_parts(file.size(), transfer.part_size);
    return run_multipart(
        client, runner, {args.bucket, args.key, args.metadata, args.content, args.tagging},
        [&](JournalledUpload& journal, const std::string& upload_id) {
            return finish_multipart(client, runner, journal, args.bucket, args.key, upload_id, args.if_none_match_any,
                                    ranges.size(), [&](std::size_t index, const CallOptions& options) {
                                        const ByteRange& range = ranges[index];
                                        return client.upload_part(
                                            {args.bucket, args.key, upload_id, static_cast<int>(index + 1),
                                             std::make_shared<FileRangeBody>(file, range.first, range.length())},
                                            options);
                                    });
        });
}

ObjectInfo download_file(const S3Client& client, const DownloadFileArgs& args)
{
    const TransferOptions& transfer = args.transfer;
    TransferRunner runner(transfer.progress, transfer.cancelled, transfer.concurrency);
    const std::uint64_t part_size = std::max<std::uint64_t>(transfer.part_size, 1);
    const bool one_request = args.expected_size && *args.expected_size <= part_size;
    GetObjectArgs get{args.bucket, args.key, args.version_id, ByteRange{0, part_size - 1}, args.if_match};
    if (one_request)
        get.range.reset();
    get.validate();
    PartFile part(args.local_path, args.file_mode);

    // The first range tells the size and the ETag that binds every later range.
    GetObjectResult first;
    std::uint64_t first_bytes = 0;
    runner.run(1, [&](std::size_t, const CallOptions& options) {
        OffsetSink sink(part, 0, std::numeric_limits<std::uint64_t>::max());
        try {
            first = client.get_object(get, sink, options);
        } catch (const ServiceError& error) {
            // An empty object has no byte 0 to ask for.
            if (error.http_status() != 416)
                throw;
            first.info = client.head_object({args.bucket, args.key, args.version_id, args.if_match}, options);
            first.total_size = first.info.size;
            if (first.total_size != 0)
                throw;
        }
        first_bytes = sink.written();
    });
    const std::uint64_t total = first.total_size;
    ObjectInfo info = first.info;
    info.size = total;
    if (transfer.sized)
        transfer.sized(total);

    if (first_bytes < total) {
        std::vector<ByteRange> ranges;
        for (std::uint64_t offset = first_bytes; offset < total; offset += part_size)
            ranges.push_back({offset, std::min(total, offset + part_size) - 1});
        part.resize(total);
        runner.run(ranges.size(), [&](std::size_t index, const CallOptions& options) {
            const ByteRange& range = ranges[index];
            OffsetSink sink(part, range.first, range.length());
            const GetObjectResult answer = client.get_object(
                {args.bucket, args.key, info.version_id.empty() ? args.version_id : info.version_id, range, info.etag},
                sink, options);
            // Servers that ignore If-Match still name the ETag they sent.
            if (!answer.info.etag.empty() && !same_etag(answer.info.etag, info.etag))
                throw ServiceError("GetObject", 412, "PreconditionFailed",
                                   "The object changed while it was being downloaded.", {});
            if (sink.written() != range.length())
                throw TransportError("GetObject", TransportErrorKind::closed, "a range arrived incomplete");
        });
    } else if (first_bytes != total) {
        throw TransportError("GetObject", TransportErrorKind::closed, "the object arrived incomplete");
    }
    runner.checkpoint();
    part.commit();
    return info;
}

CopyObjectResult copy_object_any_size(const S3Client& client, const CopyAnySizeArgs& args)
{
    const CopyObjectArgs& copy = args.copy;
    copy.validate();
    TransferRunner runner(nullptr, args.cancelled, args.concurrency);
    runner.checkpoint();
    const ObjectInfo source = client.head_object(
        {copy.source_bucket, copy.source_key, copy.source_version_id, copy.if_source_match}, runner.options());
    if (source.size <= args.single_copy_limit)
        return client.copy_object(copy, runner.options());

    const bool keep = copy.metadata_directive == MetadataDirective::copy;
    // A multipart copy starts bare: the source's fields and tags are carried over by hand.
    TagSet tags = client.get_object_tagging({copy.source_bucket, copy.source_key, source.version_id},
                                            runner.options());
    const std::vector<ByteRange> ranges = plan_parts(source.size, std::min(args.part_size, MAX_PART_SIZE));
    // Cloudflare R2 spells create-only its own way on a copy only; its
    // completion takes the standard header, as an upload's does.
    const bool create_only = copy.if_none_match_any || copy.cf_if_none_match_any;
    const PutObjectResult done = run_multipart(
        client, runner,
        {copy.bucket, copy.key, keep ? source.metadata : copy.metadata, keep ? source.content : copy.content,
         std::move(tags)},
        [&](JournalledUpload& journal, const std::string& upload_id) {
            return finish_multipart(client, runner, journal, copy.bucket, copy.key, upload_id, create_only,
                                    ranges.size(), [&](std::size_t index, const CallOptions& options) {
                                        return client.upload_part_copy(
                                            {copy.bucket, copy.key, upload_id, static_cast<int>(index + 1),
                                             copy.source_bucket, copy.source_key, source.version_id, ranges[index],
                                             source.etag},
                                            options);
                                    });
        });
    return {done.etag, done.version_id, source.version_id, {}};
}

}  // namespace cvn::s3
