// One large file deflated on several threads into a single deflate stream,
// handed out in order while the archive is written. The file is cut into
// chunks; each is primed with the 32 KiB before it, so a join costs a few
// bytes and no matches, and ends on a byte boundary (a sync flush), the last
// one ending the stream. Memory stays bounded: chunks are deflated at most a
// window ahead of the one being handed out.
#pragma once

#include "storage/operation_context.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace cvn {

// Files from this size on are worth cutting into chunks.
inline constexpr qint64 CHUNKED_DEFLATE_FROM = qint64(64) << 20;
inline constexpr qint64 DEFLATE_CHUNK_BYTES = qint64(4) << 20;

class ChunkedDeflate {
public:
    // Starts deflating the `size` bytes of the open file `fd` (not owned: it
    // stays open until this object is gone) on `threads` threads. `name` is
    // the member's, for failure texts. A copy of `context` is tested from
    // the threads: its cancel test must be safe on any thread.
    ChunkedDeflate(int fd, qint64 size, QString name, int threads, const OperationContext& context,
                   qint64 chunk_bytes = DEFLATE_CHUNK_BYTES);
    // Stops the threads; a chunk being deflated is finished first.
    ~ChunkedDeflate();
    ChunkedDeflate(const ChunkedDeflate&) = delete;
    ChunkedDeflate& operator=(const ChunkedDeflate&) = delete;

    // Copies up to `length` bytes of the stream into `data` and returns how
    // many, 0 once all of it was handed out. Blocks until the next chunk is
    // deflated. Throws OperationError when the file cannot be read or holds
    // fewer bytes than `size` (it changed meanwhile), OperationCancelled once
    // a cancel is asked for through the context (each chunk tests it).
    qint64 read(char* data, qint64 length);
    // The CRC-32 of the file's bytes, once read() returned 0.
    quint32 crc() const;
    qint64 size() const;
    // Chunks deflated and not yet handed out, at most the window.
    int chunks_ahead() const;
    // How many chunks may be deflated ahead of the one handed out on `threads` threads.
    static int window(int threads);

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn
