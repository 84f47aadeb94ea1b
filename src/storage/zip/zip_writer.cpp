/*
 * Writes a ZIP archive through libzip from a list of members. add() registers each member with a
 * callback source and its attributes, without reading its content; finish() may first deflate
 * members into batch archives and then lets zip_close() pull every member through its stream. The
 * callbacks reach back into the writer for the member, the context and the batches, so the writer
 * must stay in place until the archive is closed or discarded. Exceptions cannot pass through
 * libzip, so the first one is stored and rethrown by finish().
 */
#include "storage/zip/zip_writer.h"

#include "cvn/errors.h"
#include "storage/zip/zip_chunked_deflate.h"

#include <QFile>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace cvn {

namespace {

// Used for members whose mode is 0, meaning that none was given.
constexpr mode_t FILE_MODE = 0644;
constexpr mode_t FOLDER_MODE = 0755;
constexpr zip_uint32_t MSDOS_FOLDER = 0x10;
// Info-ZIP's extended timestamp: the modification time in UTC, to the second.
constexpr zip_uint16_t EXTENDED_TIMESTAMP = 0x5455;

QString libzip_text(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

// The first byte is the flag for a modification time alone, followed by the low 32 bits of the
// time, lowest byte first. The time 0x01020304 gives 1, 4, 3, 2, 1.
std::array<zip_uint8_t, 5> extended_timestamp(std::time_t modified)
{
    const auto seconds = zip_uint32_t(modified);
    return {1, zip_uint8_t(seconds), zip_uint8_t(seconds >> 8), zip_uint8_t(seconds >> 16), zip_uint8_t(seconds >> 24)};
}

}  // namespace

// The reading side of one member while libzip writes it: opens (or fetches)
// the file when libzip starts on the member and closes it when done. What
// it hands libzip is one of three: the file's bytes for libzip to deflate,
// the deflated bytes of its batch archive, or its chunks deflated on the
// threads; the last two are taken as they are, libzip only copying them.
struct ZipMemberStream {
    ZipMemberStream(ZipWriter* writer_, int index_)
        : writer(writer_)
        , index(index_)
    {
        zip_error_init(&error);
    }

    ZipWriter* writer;
    // An index rather than a pointer, because members_ can move its elements while add() appends.
    int index;
    int fd = -1;
    // The downloaded file's path, kept so that close() can delete it; a member's own local file is
    // never put here.
    QString fetched;
    zip_file_t* packed = nullptr;
    std::unique_ptr<ChunkedDeflate> chunks;
    // What the chunks came to, kept for libzip's look once they are gone.
    bool chunks_ended = false;
    quint32 chunks_crc = 0;
    qint64 chunks_size = 0;
    zip_error_t error{};

    const ZipMember& member() const { return writer->members_[index]; }

    // A null archive in the pair means that this member was not deflated in a batch, which is also
    // the answer before finish() sets ahead_.
    std::pair<zip_t*, unsigned long long> deflated_ahead() const
    {
        return writer->ahead_ ? writer->ahead_->deflated(index) : std::pair<zip_t*, unsigned long long>{};
    }

    bool in_chunks() const { return writer->threads_.in_chunks(member()); }

    // Failures are kept for finish() to rethrow; libzip only learns that the member failed.
    template <typename Step>
    bool guarded(Step step)
    {
        try {
            step();
            return true;
        } catch (...) {
            // Only the first failure is kept, since later ones may merely follow from it.
            if (!writer->failure_)
                writer->failure_ = std::current_exception();
            zip_error_set(&error, writer->context_->is_cancelled() ? ZIP_ER_CANCELLED : ZIP_ER_READ, 0);
            return false;
        }
    }

    // Prepares one of the sources for read(). The announcement comes before the fetch, so the user
    // sees the member's name while it downloads.
    bool open()
    {
        return guarded([this] {
            writer->context_->throw_if_cancelled();
            // Members deflated ahead were announced by finish() already and are not announced
            // twice.
            if (writer->before_member_ && !writer->reported_[std::size_t(index)])
                writer->before_member_(index, member());
            if (member().is_folder)
                return;
            if (const auto [batch, entry] = deflated_ahead(); batch) {
                // ZIP_FL_COMPRESSED yields the stored deflated bytes without inflating them;
                // stat() supplies the matching sizes, method and checksum.
                packed = zip_fopen_index(batch, entry, ZIP_FL_COMPRESSED);
                if (!packed)
                    throw OperationError(QStringLiteral("Cannot read back %1").arg(member().name));
                return;
            }
            QString path = member().local_path;
            if (member().fetch) {
                fetched = member().fetch();
                path = fetched;
            }
            // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The check below
            // then refuses anything but a regular file.
            fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                throw OperationError(QStringLiteral("Cannot read %1: %2")
                                         .arg(member().name, QString::fromLocal8Bit(std::strerror(errno))));
            struct stat status {};
            // Asks the open descriptor and not the path, so the answer holds for the very file
            // that is read.
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
                throw OperationError(QStringLiteral("Not a regular file: %1").arg(member().name));
            if (in_chunks())
                chunks = std::make_unique<ChunkedDeflate>(fd, qint64(status.st_size), member().name,
                                                          writer->threads_.threads, *writer->context_,
                                                          writer->threads_.chunk_bytes);
        });
    }

    // Returns the bytes delivered, 0 at the end and -1 on failure, as libzip expects.
    zip_int64_t read(void* data, zip_uint64_t length)
    {
        // A folder opened neither, so it ends at once with no content.
        if (fd < 0 && !packed)
            return 0;
        zip_int64_t got = -1;
        const bool ok = guarded([&] {
            writer->context_->throw_if_cancelled();
            if (packed) {
                got = zip_fread(packed, data, length);
                if (got < 0)
                    throw OperationError(QStringLiteral("Cannot read back %1").arg(member().name));
                return;
            }
            if (chunks) {
                got = chunks->read(static_cast<char*>(data), qint64(length));
                // At the first end of data the totals are copied out, because close() destroys the
                // chunks while stat() may still be asked for them.
                if (got == 0 && !chunks_ended) {
                    chunks_ended = true;
                    chunks_crc = chunks->crc();
                    chunks_size = chunks->size();
                }
                return;
            }
            ssize_t count = 0;
            do
                count = ::read(fd, data, length);
            while (count < 0 && errno == EINTR);
            if (count < 0)
                throw OperationError(QStringLiteral("Cannot read %1: %2")
                                         .arg(member().name, QString::fromLocal8Bit(std::strerror(errno))));
            got = count;
        });
        return ok ? got : -1;
    }

    // Runs on ZIP_SOURCE_CLOSE and again on ZIP_SOURCE_FREE, so each handle is reset once released
    // and a second call does nothing.
    void close()
    {
        // The chunks' threads read the file: they stop before it closes.
        chunks.reset();
        if (packed)
            zip_fclose(packed);
        packed = nullptr;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!fetched.isEmpty())
            QFile::remove(fetched);
        fetched.clear();
    }

    // Tells libzip what is known of the member, with the valid bits naming the fields that are
    // filled. The branches follow the order of preference in open(): batch, folder, chunks, plain
    // file.
    bool stat(zip_stat_t* status)
    {
        zip_stat_init(status);
        status->valid = ZIP_STAT_MTIME;
        status->mtime = member().modified;
        if (const auto [batch, entry] = deflated_ahead(); batch) {
            zip_stat_t stored;
            if (zip_stat_index(batch, entry, 0, &stored) != 0) {
                zip_error_set(&error, ZIP_ER_READ, 0);
                return false;
            }
            status->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            status->size = stored.size;
            status->comp_size = stored.comp_size;
            status->comp_method = stored.comp_method;
            status->crc = stored.crc;
        } else if (member().is_folder) {
            status->valid |= ZIP_STAT_SIZE;
            status->size = 0;
        } else if (in_chunks()) {
            // Already deflated: libzip copies the bytes. The checksum is known once all were read.
            status->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
            status->comp_method = ZIP_CM_DEFLATE;
            // Before the end this is the size noted by the walk, afterwards the number of bytes
            // really read.
            status->size = zip_uint64_t(chunks_ended ? chunks_size : member().size);
            if (chunks_ended) {
                status->valid |= ZIP_STAT_CRC;
                status->crc = chunks_crc;
            }
        } else if (member().size >= 0) {
            // A negative size is unknown, so the size bit is left out.
            status->valid |= ZIP_STAT_SIZE;
            status->size = zip_uint64_t(member().size);
        }
        return true;
    }
};

namespace {

zip_int64_t member_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* stream = static_cast<ZipMemberStream*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return stream->open() ? 0 : -1;
    case ZIP_SOURCE_READ:
        return stream->read(data, length);
    case ZIP_SOURCE_CLOSE:
        stream->close();
        return 0;
    case ZIP_SOURCE_STAT: {
        // The macro checks that the buffer is large enough for the struct and otherwise sets the
        // error and gives null.
        auto* status = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &stream->error);
        if (!status || !stream->stat(status))
            return -1;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&stream->error, data, length);
    // The source owns its stream. This is libzip's last call for it, so the stream deletes itself
    // here.
    case ZIP_SOURCE_FREE:
        stream->close();
        zip_error_fini(&stream->error);
        delete stream;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip has to read each member from front to back. The -1
        // ends the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&stream->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

int cancel_callback(zip_t*, void* state)
{
    return static_cast<const OperationContext*>(state)->is_cancelled() ? 1 : 0;
}

}  // namespace

ZipWriter::ZipWriter(QString path)
    : path_(std::move(path))
{
    int code = 0;
    // ZIP_EXCL refuses an existing file. libzip writes the archive only in zip_close().
    archive_ = zip_open(QFile::encodeName(path_).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = libzip_text(&error);
        zip_error_fini(&error);
        throw OperationError(QStringLiteral("Cannot create the ZIP file: %1").arg(text));
    }
}

ZipWriter::~ZipWriter()
{
    // Still set only if finish() did not close or discard it. Discarding frees the streams, which
    // use the writer, so it has to happen before the fields are destroyed.
    if (archive_)
        zip_discard(archive_);
}

void ZipWriter::add(ZipMember member)
{
    if (member.modified == 0)
        member.modified = std::time(nullptr);
    if (member.mode == 0)
        member.mode = member.is_folder ? FOLDER_MODE : FILE_MODE;
    members_.append(std::move(member));
    const ZipMember& added = members_.back();
    // Ownership passes in steps: the stream is deleted here if no source can be made, then belongs
    // to the source, and the source belongs to the archive once zip_file_add() succeeds.
    auto* stream = new ZipMemberStream(this, int(members_.size()) - 1);
    zip_source_t* source = zip_source_function(archive_, member_callback, stream);
    if (!source) {
        delete stream;
        throw OperationError(QStringLiteral("Cannot add %1 to the ZIP file").arg(added.name));
    }
    const QByteArray name = added.name.toUtf8();
    const zip_int64_t index = zip_file_add(archive_, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Freeing the source also frees the stream through ZIP_SOURCE_FREE, so it must not be
        // deleted separately.
        zip_source_free(source);
        throw OperationError(QStringLiteral("Cannot add %1 to the ZIP file: %2")
                                 .arg(added.name, libzip_text(zip_get_error(archive_))));
    }
    const auto entry = zip_uint64_t(index);
    const mode_t type = added.is_folder ? S_IFDIR : S_IFREG;
    // The Unix type and mode go into the upper 16 bits: a file with mode 0644 gives 0x81A40000, a
    // folder with 0755 gives 0x41ED0010, including the MS-DOS folder bit.
    const zip_uint32_t attributes
        = (zip_uint32_t(type | (added.mode & 07777)) << 16) | (added.is_folder ? MSDOS_FOLDER : 0);
    const auto stamp = extended_timestamp(added.modified);
    // Deflated bytes from a batch or from chunks are copied unchanged only when the method set
    // here matches the one stat() reports.
    const zip_int32_t method = stored_without_deflate(added) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive_, entry, method, DEFLATE_LEVEL) != 0
        || zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, attributes) != 0
        || zip_file_set_mtime(archive_, entry, added.modified, 0) != 0
        || zip_file_extra_field_set(archive_, entry, EXTENDED_TIMESTAMP, ZIP_EXTRA_FIELD_NEW, stamp.data(),
                                    zip_uint16_t(stamp.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL)
               < 0)
        throw OperationError(QStringLiteral("Cannot add %1 to the ZIP file: %2")
                                 .arg(added.name, libzip_text(zip_get_error(archive_))));
}

// Deflates ahead where that pays, then writes the archive. Afterwards archive_ is null whether
// this succeeded or threw, so the writer takes no further members and cannot be finished again.
void ZipWriter::finish(const BeforeMember& before_member, const OperationContext& context,
                       const DeflateThreads& threads)
{
    before_member_ = before_member;
    // Borrowed for this call only; the streams read it during zip_close().
    context_ = &context;
    threads_ = threads;
    reported_.assign(std::size_t(members_.size()), false);
    ParallelDeflate ahead(members_, threads);
    // Points to a local object, so every way out of this method has to clear it.
    ahead_ = &ahead;
    const auto discard = [this] {
        // Sources that read the batch archives must go before the batches do.
        zip_discard(archive_);
        archive_ = nullptr;
        ahead_ = nullptr;
    };
    if (ahead.worth_it()) {
        try {
            ahead.run(
                [this](int index) {
                    reported_[std::size_t(index)] = true;
                    if (before_member_)
                        before_member_(index, members_[index]);
                },
                context);
        } catch (...) {
            // Nothing has been written to path_ yet, so there is no file to remove here.
            discard();
            throw;
        }
    }
    // libzip takes a plain void pointer; cancel_callback() turns it back into a const one.
    auto* watched = const_cast<OperationContext*>(&context);
    zip_register_cancel_callback_with_state(archive_, cancel_callback, nullptr, watched);
    // All member streams are opened, read and closed inside this call. On success it frees the
    // archive, so the pointer is cleared to keep the destructor away from it.
    if (zip_close(archive_) == 0) {
        archive_ = nullptr;
        ahead_ = nullptr;
        return;
    }
    // Copied first, because the error belongs to the archive that discard() frees.
    const QString text = libzip_text(zip_get_error(archive_));
    discard();
    QFile::remove(path_);
    // The stored exception says more than libzip's text and goes first. A cancel that libzip
    // noticed between reads leaves none, so the context is asked next, and libzip's text is the
    // last resort.
    if (failure_)
        std::rethrow_exception(failure_);
    context.throw_if_cancelled();
    throw OperationError(QStringLiteral("Cannot write the ZIP file: %1").arg(text));
}

}  // namespace cvn
