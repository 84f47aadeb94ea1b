// Writing a new archive: deflate, ZIP64 where a member or the archive needs
// it, names in UTF-8 (flagged when not ASCII), Unix modes and times. Members
// are read only while the archive is written, one at a time, so a fetched
// cloud file needs disk space for itself alone; a large one is deflated in
// chunks on every thread as it is written, its bytes never all in memory.
#pragma once

#include "storage/operation_context.h"
#include "storage/zip/zip_member.h"
#include "storage/zip/zip_parallel_deflate.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

struct zip;

namespace cvn {

class ZipWriter {
public:
    // Called before each member is written: its index and the member.
    using BeforeMember = std::function<void(int index, const ZipMember& member)>;

    // Creates the archive file `path`, failing when anything is there.
    explicit ZipWriter(QString path);
    // An archive not finished is discarded: nothing is left at its path.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(ZipMember member);
    int count() const { return int(members_.size()); }

    // Writes every member in order and closes the archive, local files
    // deflated ahead on `threads` when that pays and large files in chunks
    // on them. A cancel through `context` stops it between chunks; a failure
    // leaves nothing at the path and throws what the member's source threw,
    // or OperationError.
    void finish(const BeforeMember& before_member, const OperationContext& context,
                const DeflateThreads& threads = {});

private:
    friend struct ZipMemberStream;

    QString path_;
    ::zip* archive_ = nullptr;
    QList<ZipMember> members_;
    // Members whose progress was told while they were deflated ahead.
    std::vector<bool> reported_;
    BeforeMember before_member_;
    const OperationContext* context_ = nullptr;
    DeflateThreads threads_;
    // While finish() runs: the members deflated ahead in batches.
    const ParallelDeflate* ahead_ = nullptr;
    // The first failure a member's source met while libzip was reading it.
    std::exception_ptr failure_;
};

}  // namespace cvn
