// Local files deflated several at a time ahead of writing the archive: each
// thread writes a batch of consecutive members into a batch archive of its
// own, and the archive then takes their compressed bytes as they are.
#pragma once

#include "storage/operation_context.h"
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
    // each member in archive order once the members before it are done.
    void run(const std::function<void(int index)>& reached, const OperationContext& context);
    // The batch archive and entry that hold member `index`, or null.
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
