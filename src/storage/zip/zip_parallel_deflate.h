// Local files deflated several at a time ahead of writing the archive: each
// thread writes a batch of consecutive members into a batch archive of its
// own, and the archive then takes their compressed bytes as they are. Large
// files are left out: they are deflated in chunks on every thread while the
// archive is written (ChunkedDeflate).
#pragma once

#include "storage/operation_context.h"
#include "storage/zip/zip_chunked_deflate.h"
#include "storage/zip/zip_member.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct zip;

namespace cvn {

struct DeflateThreads {
    // Where the batch archives are written; empty: no threads.
    QString folder;
    int threads = 1;
    // A batch closes once it holds this many bytes of its members.
    qint64 batch_bytes = qint64(16) << 20;
    // Batches are made larger than batch_bytes past this many, each holding a file open.
    int max_batches = 256;
    // Files from this size on are deflated in chunks of chunk_bytes.
    qint64 chunked_from = CHUNKED_DEFLATE_FROM;
    qint64 chunk_bytes = DEFLATE_CHUNK_BYTES;

    // Whether the member's bytes are deflated in chunks, on the threads, as the archive is written.
    bool in_chunks(const ZipMember& member) const;
    // The processors this process may run on.
    static int usable_processors();
};

class ParallelDeflate {
public:
    // Plans batches of the local file members; `members` must outlive this object.
    ParallelDeflate(const QList<ZipMember>& members, DeflateThreads threads);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Whether more than one batch would run: otherwise deflating in place is as fast.
    bool worth_it() const;
    // Deflates every batch; `reached(index)` runs on the calling thread for
    // each member in archive order once the members before it are done, up
    // to the first member deflated in chunks, which comes when it is written.
    void run(const std::function<void(int index)>& reached, const OperationContext& context);
    // The batch archive and entry that hold member `index` once run, else null.
    std::pair<::zip*, unsigned long long> deflated(int index) const;

private:
    struct Batch;
    void deflate(Batch& batch, const OperationContext& context);

    const QList<ZipMember>& members_;
    DeflateThreads threads_;
    std::vector<Batch> batches_;
    // Each member's batch, -1 for members written in place.
    std::vector<int> batch_of_;
    // Each member's entry in its batch archive.
    std::vector<int> entry_of_;
};

}  // namespace cvn
