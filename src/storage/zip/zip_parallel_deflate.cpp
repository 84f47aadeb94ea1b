/*
 * Deflates local files ahead of the archive's writing, several batches at a time, each into a
 * temporary ZIP made with libzip. The constructor plans which member goes to which batch and
 * entry, run() fills the batches on a task group while reporting progress in member order, and
 * deflated() then tells where a member's compressed bytes are. The plan is fixed before the
 * threads start and each batch is handled by one task, so the tasks share only run()'s done and
 * failed marks, under its mutex. The destructor closes the batch archives and deletes their files.
 */
#include "storage/zip/zip_parallel_deflate.h"

#include "cvn/errors.h"
#include "cvn/platform/task_group.h"

#include <QFile>

#include <zip.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cvn {

// `members` holds indexes into members_, and a member's position there is also its entry number in
// the batch archive. `bytes` adds up sizes before deflating, an unknown size counting as 0.
struct ParallelDeflate::Batch {
    QString path;
    std::vector<int> members;
    qint64 bytes = 0;
    // Open for reading once deflated, until the archive is written.
    zip_t* archive = nullptr;
};

namespace {

// libzip polls this during zip_close; a non-zero answer makes zip_close fail.
int stop_when_cancelled(zip_t*, void* state)
{
    return static_cast<const OperationContext*>(state)->is_cancelled() ? 1 : 0;
}

[[noreturn]] void batch_failed(zip_t* archive, const QString& name)
{
    throw OperationError(QStringLiteral("Cannot compress %1: %2").arg(name, QString::fromUtf8(zip_strerror(archive))));
}

}  // namespace

bool DeflateThreads::in_chunks(const ZipMember& member) const
{
    // An unknown size, -1, stays below the default threshold and so is not cut into chunks.
    return !folder.isEmpty() && threads > 1 && !stored_without_deflate(member) && member.size >= chunked_from;
}

int DeflateThreads::usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the affinity mask, not the machine: a process bound to 4 of 16 processors gets 4. If
    // the mask cannot be read the answer is 1, too few for batches.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

ParallelDeflate::ParallelDeflate(const QList<ZipMember>& members, DeflateThreads threads)
    : members_(members)
    , threads_(std::move(threads))
    , batch_of_(std::size_t(members.size()), -1)
    , entry_of_(std::size_t(members.size()), -1)
{
    // A fetched member has to come in while the archive is written, so the
    // order of the progress would break: such archives are written in place.
    if (threads_.folder.isEmpty() || threads_.threads < 2
        || std::any_of(members.begin(), members.end(), [](const ZipMember& member) { return bool(member.fetch); }))
        return;
    qint64 total = 0;
    for (const ZipMember& member : members)
        if (!threads_.in_chunks(member))
            total += std::max<qint64>(member.size, 0);
    // Keeps the number of batches within max_batches. With the defaults, 8 GiB in total gives 32
    // MiB + 1 byte per batch, so at most 255 can fill up, plus a last one; 1 GiB would give about
    // 4 MiB, so the 16 MiB minimum holds.
    const qint64 batch_bytes = std::max(threads_.batch_bytes, total / std::max(1, threads_.max_batches) + 1);
    for (int index = 0; index < members.size(); ++index) {
        const ZipMember& member = members[index];
        if (member.is_folder || member.local_path.isEmpty() || threads_.in_chunks(member))
            continue;
        // The size is tested before the member is added, so the last one may overshoot: 15 MiB
        // followed by a 40 MiB file makes a batch of 55 MiB.
        if (batches_.empty() || batches_.back().bytes >= batch_bytes) {
            batches_.emplace_back();
            batches_.back().path = threads_.folder + QStringLiteral("/batch-%1.zip").arg(batches_.size());
        }
        // Must come before the push_back: the size is then the position the member is about to
        // take. deflate() adds entries in the same order to a new archive, so the numbers match.
        entry_of_[std::size_t(index)] = int(batches_.back().members.size());
        batches_.back().members.push_back(index);
        batches_.back().bytes += std::max<qint64>(member.size, 0);
        batch_of_[std::size_t(index)] = int(batches_.size()) - 1;
    }
}

ParallelDeflate::~ParallelDeflate()
{
    for (Batch& batch : batches_) {
        // Archives handed out by deflated() end here, so whoever copies from them must be finished
        // first.
        if (batch.archive)
            zip_discard(batch.archive);
        QFile::remove(batch.path);
    }
}

bool ParallelDeflate::worth_it() const { return batches_.size() > 1; }

void ParallelDeflate::deflate(Batch& batch, const OperationContext& context)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(batch.path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        throw OperationError(QStringLiteral("Cannot create %1").arg(batch.path));
    // The cast only satisfies libzip's void pointer; the callback reads the context as const. The
    // context must live until zip_close returns.
    zip_register_cancel_callback_with_state(archive, stop_when_cancelled, nullptr,
                                            const_cast<OperationContext*>(&context));
    for (const int index : batch.members) {
        const ZipMember& member = members_[index];
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(member.local_path).constData(), 0, -1);
        // A successful add passes the source to the archive; after a failed one it is still ours
        // to free. With flags 0, a name already in this batch makes the add fail.
        const zip_int64_t entry = source ? zip_file_add(archive, member.name.toUtf8().constData(), source, 0) : -1;
        if (entry < 0) {
            if (source)
                zip_source_free(source);
            const QString name = member.name;
            zip_discard(archive);
            throw OperationError(QStringLiteral("Cannot compress %1").arg(name));
        }
        const zip_int32_t method = stored_without_deflate(member) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, zip_uint64_t(entry), method, DEFLATE_LEVEL) != 0) {
            zip_discard(archive);
            throw OperationError(QStringLiteral("Cannot compress %1").arg(member.name));
        }
    }
    // The files are read and deflated inside zip_close. When it fails the archive still exists, so
    // its error text is copied before zip_discard frees it. A cancel also ends up here and is
    // thrown as such before the general error.
    if (zip_close(archive) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        context.throw_if_cancelled();
        throw OperationError(QStringLiteral("Cannot compress: %1").arg(text));
    }
    // zip_close has freed the writing handle, so the finished file is opened again for reading.
    batch.archive = zip_open(QFile::encodeName(batch.path).constData(), ZIP_RDONLY, &code);
    if (!batch.archive)
        throw OperationError(QStringLiteral("Cannot read back %1").arg(batch.path));
    if (zip_get_num_entries(batch.archive, 0) != zip_int64_t(batch.members.size()))
        batch_failed(batch.archive, batch.path);
}

void ParallelDeflate::run(const std::function<void(int index)>& reached, const OperationContext& context)
{
    std::mutex mutex;
    std::condition_variable changed;
    // vector<bool> packs its flags into shared words, so even tasks setting different elements
    // need the mutex.
    std::vector<bool> done(batches_.size(), false);
    bool failed = false;
    // The tasks refer to the locals above, so the group is declared after them and is destroyed
    // before them.
    platform::TaskGroup group(threads_.threads, context.cancel_flag);
    for (std::size_t number = 0; number < batches_.size(); ++number)
        group.run([&, number] {
            bool ok = false;
            try {
                deflate(batches_[number], context);
                ok = true;
            } catch (...) {
                const std::lock_guard lock(mutex);
                // Without this mark the calling thread would go on waiting for a batch that will
                // never be done.
                failed = true;
                changed.notify_all();
                throw;
            }
            const std::lock_guard lock(mutex);
            done[number] = ok;
            changed.notify_all();
        });
    // Members in order: each waits for its own batch, those written in place for nothing.
    for (int index = 0; index < members_.size() && !threads_.in_chunks(members_[index]); ++index) {
        const int batch = batch_of_[std::size_t(index)];
        if (batch >= 0) {
            std::unique_lock lock(mutex);
            // A cancel comes without a notification: look again every 0.1 s.
            while (!done[std::size_t(batch)] && !failed && !context.is_cancelled())
                changed.wait_for(lock, std::chrono::milliseconds(100));
            // `done` is tested rather than `failed`, so members of a finished batch are still
            // reported after another batch failed. The first unfinished one ends the reporting.
            if (!done[std::size_t(batch)])
                break;
        }
        // The lock is released by now, so a slow callback does not hold up the threads.
        reached(index);
    }
    // Batches behind the last reported member, such as those after a chunked file, may still be
    // running; their archives can be used only after this wait.
    group.wait();
    context.throw_if_cancelled();
}

std::pair<zip_t*, unsigned long long> ParallelDeflate::deflated(int index) const
{
    const int batch = batch_of_[std::size_t(index)];
    if (batch < 0)
        return {nullptr, 0};
    // The archive is null until the batch has been deflated and reopened. It stays owned by this
    // object, so the caller must not close it.
    return {batches_[std::size_t(batch)].archive, static_cast<unsigned long long>(entry_of_[std::size_t(index)])};
}

}  // namespace cvn
