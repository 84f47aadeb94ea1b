// Copies within the local disk: the size measure, and the tree copy that
// merges folders and writes every file through a private part file.
#include "transfer_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"
#include "transfer_cancelled.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cvn {
namespace {

using platform::SystemFailure;

// Copied permissions never carry setuid, setgid or sticky bits.
constexpr mode_t PERMISSION_BITS = 0777;

// The result is a temporary that lives until the end of the calling expression: its constData()
// can go straight into a system call but must not be kept.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString parent_of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a"; "/a", with its slash at 0, gives "/" and not an empty path.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool is_link(const QString& path)
{
    struct stat info {};
    // lstat() looks at the link itself, so a dangling one is found too. A path that cannot be read
    // counts as no link.
    return ::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Adds the sizes of the files below the folder `path` (open in `folder`),
// links not followed. False as soon as a link to a folder is met: the job then
// reports no byte progress at all.
bool add_folder_size(const QString& path, platform::DirectoryReader& folder, qint64& total)
{
    // A folder that could not be opened must fail here, or it would pass for an empty one.
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    platform::DirectoryReader::Entry entry{};
    while (folder.next(entry)) {
        const QString child = path + '/' + QFile::decodeName(entry.name);
        struct stat info {};
        if (::fstatat(folder.fd(), entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            throw SystemFailure::on_path(errno, child);
        if (S_ISDIR(info.st_mode)) {
            platform::DirectoryReader sub(folder.fd(), entry.name, false);
            if (!add_folder_size(child, sub, total))
                return false;
        } else if (S_ISLNK(info.st_mode)) {
            // Looked at again through the link, because the copy follows links to files and writes
            // the content, so the target's size is what counts.
            struct stat target {};
            if (::fstatat(folder.fd(), entry.name, &target, 0) != 0) {
                if (errno == ENOENT)
                    continue;  // a dangling link is copied as a link, without content
                throw SystemFailure::on_path(errno, child);
            }
            // The copy would follow this link and this walk does not, so the total would come out
            // too small.
            if (S_ISDIR(target.st_mode))
                return false;
            total += S_ISREG(target.st_mode) ? qint64(target.st_size) : 0;
        } else if (S_ISREG(info.st_mode)) {
            total += qint64(info.st_size);
        }
    }
    // The loop ends in the same way after the last entry and after a read error; only error()
    // tells them apart.
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    return true;
}

// Recreates the link `source` at `target`, replacing a file or link there.
void copy_link(const QString& source, const QString& target)
{
    std::vector<char> content(PATH_MAX + 1);
    const ssize_t length = ::readlink(native(source).constData(), content.data(), content.size());
    if (length < 0)
        throw SystemFailure::on_path(errno, source);
    // readlink() adds no terminator and cuts a long target off without an error. A result that
    // fills the whole buffer may therefore be incomplete, while a shorter one leaves room for the
    // terminator.
    if (size_t(length) >= content.size())
        throw SystemFailure::on_path(ENAMETOOLONG, source);
    content[size_t(length)] = '\0';
    // symlink() cannot replace an existing entry, so the link is made under a free name beside the
    // target and renamed over it in one step.
    const QString staged = platform::unique_sibling(target, "part");
    if (::symlink(content.data(), native(staged).constData()) != 0)
        throw SystemFailure::on_path(errno, target);
    if (std::rename(native(staged).constData(), native(target).constData()) != 0) {
        // Saved before unlink(), which may change errno.
        const int error = errno;
        ::unlink(native(staged).constData());
        throw SystemFailure::on_path(error, target);
    }
}

}  // namespace

qint64 TransferWorker::_local_transfer_size() const
{
    qint64 total = 0;
    for (const TransferItem& item : items_) {
        const QString source = source_local_._full(source_path_of(item));
        struct stat info {};
        // Follows links, as the copy does: an item that is a link to a folder is measured by what
        // the folder holds.
        if (::stat(native(source).constData(), &info) != 0) {
            if (errno == ENOENT && is_link(source))
                continue;
            throw SystemFailure::on_path(errno, source);
        }
        if (!S_ISDIR(info.st_mode)) {
            total += S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
            continue;
        }
        platform::DirectoryReader folder(native(source), true);
        // A total of 0 stands for unknown, and report_bytes() sends nothing for it.
        if (!add_folder_size(source, folder, total))
            return 0;
    }
    return total;
}

void TransferWorker::_copy_local_tree(const QString& source, const QString& target)
{
    LocalCopyState state;
    // The target's parent may not exist yet, hence false; entries inside a folder pass true, as
    // copy_local_folder() has made their parent by then.
    copy_local_entry(source, target, state, false);
}

void TransferWorker::copy_local_entry(const QString& source, const QString& target, LocalCopyState& state,
                                      bool parent_ready)
{
    throw_if_cancelled(TransferCancelled::BETWEEN_STEPS);
    struct stat info {};
    if (::stat(native(source).constData(), &info) != 0) {
        // Saved because is_link() makes a system call of its own that may change errno.
        const int error = errno;
        // Nothing to follow: the link itself is what there is to copy.
        if (error == ENOENT && is_link(source)) {
            if (!parent_ready)
                if (const int made = platform::make_folders(parent_of(target)); made != 0)
                    throw SystemFailure::on_path(made, parent_of(target));
            copy_link(source, target);
            return;
        }
        throw SystemFailure::on_path(error, source);
    }
    // `info` describes what a link leads to, so links to folders and files are copied as folders
    // and files with their content.
    if (S_ISDIR(info.st_mode))
        copy_local_folder(source, target, info, state);
    else if (S_ISREG(info.st_mode))
        copy_local_file(source, target, info, parent_ready);
    else
        throw SystemFailure::on_path(EOPNOTSUPP, source);  // pipes, sockets, devices
}

void TransferWorker::copy_local_folder(const QString& source, const QString& target, const struct stat& info,
                                       LocalCopyState& state)
{
    // Device and inode name a folder whatever path leads to it. `entered` holds the source folders
    // now open above this one, `made` the target folders written so far.
    const FolderId id{info.st_dev, info.st_ino};
    // A link back into a folder being copied, or into what this job wrote:
    // following it would never end. The link itself is kept.
    if (state.entered.count(id) || state.made.count(id)) {
        // A real folder can also get here: when /a is copied to /a/b, the walk of /a meets the b
        // it has just made. It is skipped, or the copy would go on copying itself.
        if (is_link(source))
            copy_link(source, target);
        return;
    }
    if (const int error = platform::make_folders(target); error != 0)
        throw SystemFailure::on_path(error, target);
    struct stat made {};
    if (::stat(native(target).constData(), &made) != 0)
        throw SystemFailure::on_path(errno, target);
    // Noted before the source is read, so that a target inside the source is known when the loop
    // reaches it.
    state.made.insert({made.st_dev, made.st_ino});

    state.entered.insert(id);
    {
        platform::DirectoryReader folder(native(source), true);
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), source);
        platform::DirectoryReader::Entry entry{};
        while (folder.next(entry)) {
            const QString name = QFile::decodeName(entry.name);
            copy_local_entry(source + '/' + name, target + '/' + name, state, true);
        }
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), source);
    }
    // Taken out again, so that only a loop is stopped: two links side by side to one folder both
    // get its content.
    state.entered.erase(id);

    // Last, because writing entries changed the folder's times; a failure
    // here loses nothing.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::chmod(native(target).constData(), info.st_mode & PERMISSION_BITS);
    ::utimensat(AT_FDCWD, native(target).constData(), times, 0);
}

void TransferWorker::copy_local_file(const QString& source, const QString& target, const struct stat& info,
                                     bool parent_ready)
{
    if (!parent_ready)
        if (const int error = platform::make_folders(parent_of(target)); error != 0)
            throw SystemFailure::on_path(error, parent_of(target));
    struct stat existing {};
    // Both sides were looked at through links, so a target that is a link or a hard link to the
    // source is caught as well as an equal path.
    if (::stat(native(target).constData(), &existing) == 0 && existing.st_dev == info.st_dev
        && existing.st_ino == info.st_ino)
        throw OperationError(QStringLiteral("Source and destination are the same file: ") + source);

    platform::FileDescriptor input(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!input.valid())
        throw SystemFailure::on_path(errno, source);
    // The content goes into the part file, so a failure or a cancel during the copy leaves a file
    // already at the target as it was.
    platform::StagedFile part(target);
    platform::FileChunkCopier copier(input.get(), part.fd());
    for (;;) {
        throw_if_cancelled(TransferCancelled::INSIDE_LOCAL_FILE);
        const qint64 copied = copier.copy_next(size_t(LOCAL_COPY_CHUNK_SIZE));
        // A negative result is an error number with its sign turned, so -ENOSPC is thrown as
        // ENOSPC; 0 is the end of the file.
        if (copied < 0)
            throw SystemFailure::on_path(int(-copied), target);
        if (copied == 0)
            break;
        local_copied_bytes_ += copied;
        report_bytes();
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // After the last write, which would change the times again, and before commit(), so the file
    // appears under its name with permissions and times in place.
    if (::fchmod(part.fd(), info.st_mode & PERMISSION_BITS) != 0 || ::futimens(part.fd(), times) != 0)
        throw SystemFailure::on_path(errno, target);
    part.close();
    input.close();
    // The last chance to cancel; after this the part file takes the target's place.
    throw_if_cancelled(TransferCancelled::INSIDE_LOCAL_FILE);
    part.commit();
}

void TransferWorker::report_bytes()
{
    const qint64 total = local_total_bytes_.load();
    if (total <= 0)
        return;
    // The first report goes out at once and later ones wait for the interval. The one that reaches
    // the total is let through, so the display does not stop short of the end.
    if (last_byte_report_ && last_byte_report_->elapsed() < BYTE_REPORT_INTERVAL_MS && local_copied_bytes_ < total)
        return;
    if (!last_byte_report_)
        last_byte_report_.emplace();
    last_byte_report_->start();
    Q_EMIT bytes_progress(QStringLiteral("Copying local files"), local_copied_bytes_, total);
}

void TransferWorker::flush_local_copy(const QString& target)
{
    // syncfs() needs some open descriptor on the file system, and the target's folder gives one.
    // It flushes that whole file system, so a single call covers every file already copied there.
    platform::FileDescriptor folder(::open(native(parent_of(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::syncfs(folder.get()) != 0)
        throw SystemFailure::on_path(errno, target);
}

}  // namespace cvn
