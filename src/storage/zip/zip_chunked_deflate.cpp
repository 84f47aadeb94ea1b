/*
 * Compresses one file as a single raw deflate stream, with its chunks deflated in parallel and
 * handed out in file order. The constructor queues one task per chunk; each task waits until its
 * index falls inside a moving window, reads its bytes, deflates them and stores the result under
 * its index. read() takes the results in turn, joins their checksums and moves the window on,
 * which lets further chunks start. An error in a task is kept and rethrown by read(). The mutex
 * guards this shared progress, while the reading and deflating run outside it.
 */
#include "storage/zip/zip_chunked_deflate.h"

#include "cvn/errors.h"
#include "cvn/platform/task_group.h"
#include "storage/zip/zip_member.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace cvn {

namespace {

// Deflate looks back at most this far: all a chunk needs of the one before.
constexpr qint64 DICTIONARY_BYTES = 32 * 1024;
// libzip's memory level, so that chunks deflate as its own writes do.
constexpr int MEMORY_LEVEL = 9;
// More threads would only hold more chunks: the archive is written on one.
constexpr int MOST_THREADS = 16;
// A cancel comes without a notification: waits look again this often.
constexpr std::chrono::milliseconds CANCEL_POLL{100};

class DeflateStream {
public:
    explicit DeflateStream(const QString& name)
    {
        // Negative window bits give raw deflate without header or trailer, so that the chunks'
        // outputs can be joined end to end.
        if (deflateInit2(&stream_, int(DEFLATE_LEVEL), Z_DEFLATED, -MAX_WBITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY)
            != Z_OK)
            throw OperationError(QStringLiteral("Cannot compress %1: out of memory").arg(name));
    }
    ~DeflateStream() { deflateEnd(&stream_); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

}  // namespace

// The constants are read by the tasks without a lock; `ready`, `handed`, `stopping`, `failure` and
// `crc` need the mutex.
struct ChunkedDeflate::Members {
    struct Deflated {
        std::vector<unsigned char> bytes;
        quint32 crc = 0;
        qint64 length = 0;
    };

    // The chunk count rounds up: 10 bytes in chunks of 4 make 3. An empty file still gets one
    // chunk, which writes the stream's final block. The upper bound on `chunk_bytes` keeps lengths
    // within zlib's uInt.
    Members(int fd_, qint64 size_, QString name_, int threads_, const OperationContext& context_, qint64 chunk_bytes_)
        : fd(fd_)
        , size(std::max<qint64>(size_, 0))
        , name(std::move(name_))
        , context(context_)
        , chunk_bytes(std::clamp<qint64>(chunk_bytes_, 1, qint64(1) << 30))
        , chunk_count(int(std::max<qint64>(1, (size + chunk_bytes - 1) / chunk_bytes)))
        , window(ChunkedDeflate::window(threads_))
        , group(std::clamp(threads_, 1, MOST_THREADS), context_.cancel_flag)
    {
    }

    void read_at(qint64 offset, unsigned char* data, qint64 length) const;
    Deflated deflate(int index) const;
    void run_chunk(int index);
    // Call with the mutex held. It is also true on a stop or failure, so that waiting tasks wake
    // up and leave.
    bool may_start(int index) const { return index < handed + window || stopping || failure; }

    const int fd;
    const qint64 size;
    const QString name;
    const OperationContext context;
    const qint64 chunk_bytes;
    const int chunk_count;
    const int window;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Deflated chunks by index, waiting for their turn.
    std::map<int, Deflated> ready;
    // Chunks handed out so far.
    int handed = 0;
    bool stopping = false;
    std::exception_ptr failure;
    quint32 crc = 0;

    // Touched by the reading thread alone.
    std::vector<unsigned char> current;
    std::size_t position = 0;

    // Last, so that it stops and joins its threads before the rest goes.
    platform::TaskGroup group;
};

void ChunkedDeflate::Members::read_at(qint64 offset, unsigned char* data, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        // pread takes its own offset, so tasks can share the descriptor without disturbing each
        // other's position.
        const ssize_t got = ::pread(fd, data + done, std::size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw OperationError(
                QStringLiteral("Cannot read %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        if (got == 0)
            throw OperationError(QStringLiteral("Cannot read %1: it changed while it was compressed").arg(name));
        done += got;
    }
}

ChunkedDeflate::Members::Deflated ChunkedDeflate::Members::deflate(int index) const
{
    const qint64 start = qint64(index) * chunk_bytes;
    const qint64 length = std::min(chunk_bytes, size - start);
    // The input starts with up to 32 KiB of the chunk before: with 1 MiB chunks, chunk 2 reads
    // from 2 MiB less 32 KiB. Chunk 0 has none.
    const qint64 primed = std::min(DICTIONARY_BYTES, start);
    const bool last = index == chunk_count - 1;
    std::vector<unsigned char> input(std::size_t(primed + length));
    read_at(start - primed, input.data(), qint64(input.size()));

    DeflateStream deflater(name);
    z_stream* stream = deflater.get();
    if (primed > 0 && deflateSetDictionary(stream, input.data(), uInt(primed)) != Z_OK)
        throw OperationError(QStringLiteral("Cannot compress %1").arg(name));
    Deflated out;
    out.length = length;
    // Covers the chunk's own bytes alone; the dictionary bytes belong to the checksum of the chunk
    // before.
    out.crc = quint32(crc32_z(0, input.data() + primed, std::size_t(length)));
    // A sync flush adds an empty stored block to what the bound allows for.
    out.bytes.resize(deflateBound(stream, uLong(length)) + 16);
    stream->next_in = input.data() + primed;
    stream->avail_in = uInt(length);
    std::size_t used = 0;
    for (;;) {
        stream->next_out = out.bytes.data() + used;
        stream->avail_out = uInt(out.bytes.size() - used);
        // A sync flush ends on a byte boundary without closing the stream, so the next chunk can
        // follow directly. Only the last chunk writes the final block.
        const int result = ::deflate(stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        used = out.bytes.size() - stream->avail_out;
        // A flush is complete only if output space is left over; a full buffer may mean that more
        // is pending.
        if (last ? result == Z_STREAM_END : (result == Z_OK && stream->avail_in == 0 && stream->avail_out > 0))
            break;
        // Z_BUF_ERROR just means no progress was possible, so the loop goes on with a larger
        // buffer if this one is full.
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw OperationError(QStringLiteral("Cannot compress %1").arg(name));
        if (stream->avail_out == 0)
            out.bytes.resize(out.bytes.size() * 2);
    }
    out.bytes.resize(used);
    return out;
}

void ChunkedDeflate::Members::run_chunk(int index)
{
    try {
        {
            std::unique_lock lock(mutex);
            while (!may_start(index) && !context.is_cancelled())
                changed.wait_for(lock, CANCEL_POLL);
            if (stopping || failure)
                return;
        }
        context.throw_if_cancelled();
        Deflated chunk = deflate(index);
        const std::lock_guard lock(mutex);
        ready.emplace(index, std::move(chunk));
    } catch (...) {
        const std::lock_guard lock(mutex);
        // The first failure is kept, so later ones that follow from it do not hide the cause.
        if (!failure)
            failure = std::current_exception();
    }
    changed.notify_all();
}

ChunkedDeflate::ChunkedDeflate(int fd, qint64 size, QString name, int threads, const OperationContext& context,
                               qint64 chunk_bytes)
    : m_(std::make_unique<Members>(fd, size, std::move(name), threads, context, chunk_bytes))
{
    m_->crc = quint32(crc32_z(0, nullptr, 0));
    // Queued in order, so the chunk to hand out next has always started
    // before any chunk waiting for the window to move.
    for (int index = 0; index < m_->chunk_count; ++index)
        m_->group.run([members = m_.get(), index] { members->run_chunk(index); });
}

ChunkedDeflate::~ChunkedDeflate()
{
    {
        const std::lock_guard lock(m_->mutex);
        // Set before the group is stopped, so that tasks waiting for the window leave instead of
        // holding up the join.
        m_->stopping = true;
    }
    m_->changed.notify_all();
    m_->group.stop();
}

qint64 ChunkedDeflate::read(char* data, qint64 length)
{
    Members& m = *m_;
    // A loop, so that 0 is returned only when no chunk is left and not for a chunk without bytes.
    while (m.position == m.current.size()) {
        std::unique_lock lock(m.mutex);
        if (m.handed == m.chunk_count)
            return 0;
        while (!m.ready.count(m.handed) && !m.failure && !m.context.is_cancelled())
            m.changed.wait_for(lock, CANCEL_POLL);
        // Checked even if the next chunk is ready: a failure in a later chunk ends the read at
        // once.
        if (m.failure)
            std::rethrow_exception(m.failure);
        m.context.throw_if_cancelled();
        const auto next = m.ready.find(m.handed);
        // Combining depends on order and on the second part's uncompressed length, so it happens
        // here, where chunks pass in file order.
        m.crc = quint32(crc32_combine(m.crc, next->second.crc, z_off_t(next->second.length)));
        m.current = std::move(next->second.bytes);
        m.position = 0;
        m.ready.erase(next);
        ++m.handed;
        lock.unlock();
        m.changed.notify_all();
    }
    // May return less than asked: with 30 bytes left in the chunk, a request for 100 gets 30. A
    // negative length counts as 0.
    const auto count = std::min<std::size_t>(std::size_t(std::max<qint64>(length, 0)), m.current.size() - m.position);
    std::memcpy(data, m.current.data() + m.position, count);
    m.position += count;
    return qint64(count);
}

// Covers the chunks read() has taken so far, so it is the whole file's checksum only after the
// last one.
quint32 ChunkedDeflate::crc() const
{
    const std::lock_guard lock(m_->mutex);
    return m_->crc;
}

qint64 ChunkedDeflate::size() const { return m_->size; }

int ChunkedDeflate::chunks_ahead() const
{
    const std::lock_guard lock(m_->mutex);
    return int(m_->ready.size());
}

// Limits how many chunks are held beyond those handed out: 4 threads give 6, so chunk 6 waits
// until chunk 0 is taken.
int ChunkedDeflate::window(int threads) { return std::clamp(threads, 1, MOST_THREADS) + 2; }

}  // namespace cvn
