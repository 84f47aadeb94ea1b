// Copies within the local disk: the size measure, and the tree copy that
// merges folders and writes every file through a private part file.
#include "transfers/transfer_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"
#include "transfers/transfer_cancelled.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cvn {
namespace {

using platform::SystemFailure;

// Copied permissions never carry setuid, setgid or sticky bits.
constexpr mode_t PERMISSION_BITS = 0777;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool is_link(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool is_link_at(int folder_fd, const char* name)
{
    struct stat info {};
    return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

platform::FileDescriptor open_folder(const QString& path, int flags)
{
    platform::FileDescriptor folder(::open(native(path).constData(), flags | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw SystemFailure::on_path(errno, path);
    return folder;
}

// Adds the sizes of the files below the folder `path` (open in `folder`),
// links not followed. False as soon as a link to a folder is met: the job then
// reports no byte progress at all.
bool add_folder_size(const QString& path, platform::DirectoryReader& folder, qint64& total)
{
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    platform::DirectoryReader::Entry entry{};
    // Named only for a folder to enter or a failure: most entries are files.
    const auto child = [&] { return path + '/' + QFile::decodeName(entry.name); };
    while (folder.next(entry)) {
        struct stat info {};
        if (::fstatat(folder.fd(), entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            throw SystemFailure::on_path(error, child());
        }
        if (S_ISDIR(info.st_mode)) {
            platform::DirectoryReader sub(folder.fd(), entry.name, false);
            if (!add_folder_size(child(), sub, total))
                return false;
        } else if (S_ISLNK(info.st_mode)) {
            struct stat target {};
            if (::fstatat(folder.fd(), entry.name, &target, 0) != 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;  // a dangling link is copied as a link, without content
                throw SystemFailure::on_path(error, child());
            }
            if (S_ISDIR(target.st_mode))
                return false;
            total += S_ISREG(target.st_mode) ? qint64(target.st_size) : 0;
        } else if (S_ISREG(info.st_mode)) {
            total += qint64(info.st_size);
        }
    }
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    return true;
}

}  // namespace

qint64 TransferWorker::_local_transfer_size() const
{
    qint64 total = 0;
    for (const TransferItem& item : items_) {
        const QString source = source_local_->_full(source_path_of(item));
        struct stat info {};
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
        if (!add_folder_size(source, folder, total))
            return 0;
    }
    return total;
}

QString TransferWorker::LocalPlace::path() const
{
    return (folder == QLatin1String("/") ? folder : folder + '/') + QFile::decodeName(name);
}

void TransferWorker::_copy_local_tree(const QString& source, const QString& target)
{
    const auto name_of = [](const QString& path) {
        const QString name = path.mid(path.lastIndexOf('/') + 1);
        return QFile::encodeName(name.isEmpty() ? QStringLiteral(".") : name);
    };
    const QString source_folder = parent_of(source);
    const QString target_folder = parent_of(target);
    make_local_folders(target_folder);
    const platform::FileDescriptor source_parent = open_folder(source_folder, O_PATH);
    const platform::FileDescriptor target_parent = open_folder(target_folder, O_PATH);
    LocalCopyState state;
    copy_local_entry({source_parent.get(), source_folder, name_of(source)},
                     {target_parent.get(), target_folder, name_of(target)}, state, false);
}

void TransferWorker::copy_local_entry(const LocalPlace& source, const LocalPlace& target, LocalCopyState& state,
                                      bool target_is_new)
{
    throw_if_cancelled(TransferCancelled::BETWEEN_STEPS);
    struct stat info {};
    if (::fstatat(source.folder_fd, source.name.constData(), &info, 0) != 0) {
        const int error = errno;
        // Nothing to follow: the link itself is what there is to copy.
        if (error == ENOENT && is_link_at(source.folder_fd, source.name.constData())) {
            copy_local_link(source, target);
            return;
        }
        throw SystemFailure::on_path(error, source.path());
    }
    if (S_ISDIR(info.st_mode))
        copy_local_folder(source, target, info, state);
    else if (S_ISREG(info.st_mode))
        copy_local_file(source, target, info, target_is_new);
    else
        throw SystemFailure::on_path(EOPNOTSUPP, source.path());  // pipes, sockets, devices
}

void TransferWorker::copy_local_link(const LocalPlace& source, const LocalPlace& target)
{
    std::vector<char> content(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(source.folder_fd, source.name.constData(), content.data(), content.size());
    if (length < 0)
        throw SystemFailure::on_path(errno, source.path());
    if (size_t(length) >= content.size())
        throw SystemFailure::on_path(ENAMETOOLONG, source.path());
    content[size_t(length)] = '\0';
    // Made beside the target and renamed over it, so a link or file already
    // there is replaced in one step.
    const QByteArray staged = QFile::encodeName(platform::unique_sibling(QFile::decodeName(target.name), "part"));
    if (::symlinkat(content.data(), target.folder_fd, staged.constData()) != 0)
        throw SystemFailure::on_path(errno, target.path());
    if (::renameat(target.folder_fd, staged.constData(), target.folder_fd, target.name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(target.folder_fd, staged.constData(), 0);
        throw SystemFailure::on_path(error, target.path());
    }
}

void TransferWorker::copy_local_folder(const LocalPlace& source, const LocalPlace& target, const struct stat& info,
                                       LocalCopyState& state)
{
    const FolderId id{info.st_dev, info.st_ino};
    // A link back into a folder being copied, or into what this job wrote:
    // following it would never end. The link itself is kept.
    if (state.entered.count(id) || state.made.count(id)) {
        if (is_link_at(source.folder_fd, source.name.constData()))
            copy_local_link(source, target);
        return;
    }
    // Folders merge: an existing folder (or a link to one) is reused.
    const bool made_here = ::mkdirat(target.folder_fd, target.name.constData(), 0777) == 0;
    if (!made_here && errno != EEXIST)
        throw SystemFailure::on_path(errno, target.path());
    platform::FileDescriptor folder(
        ::openat(target.folder_fd, target.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw SystemFailure::on_path(errno == ENOTDIR ? EEXIST : errno, target.path());
    struct stat made {};
    if (::fstat(folder.get(), &made) != 0)
        throw SystemFailure::on_path(errno, target.path());
    state.made.insert({made.st_dev, made.st_ino});

    state.entered.insert(id);
    {
        const QString source_path = source.path();
        const QString target_path = target.path();
        platform::DirectoryReader entries(source.folder_fd, source.name.constData(), true);
        if (entries.error() != 0)
            throw SystemFailure::on_path(entries.error(), source_path);
        platform::DirectoryReader::Entry entry{};
        while (entries.next(entry))
            copy_local_entry({entries.fd(), source_path, entry.name}, {folder.get(), target_path, entry.name}, state,
                             made_here);
        if (entries.error() != 0)
            throw SystemFailure::on_path(entries.error(), source_path);
    }
    state.entered.erase(id);

    // Last, because writing entries changed the folder's times; a failure
    // here loses nothing.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::fchmod(folder.get(), info.st_mode & PERMISSION_BITS);
    ::futimens(folder.get(), times);
}

void TransferWorker::copy_local_file(const LocalPlace& source, const LocalPlace& target, const struct stat& info,
                                     bool target_is_new)
{
    struct stat existing {};
    if (!target_is_new && ::fstatat(target.folder_fd, target.name.constData(), &existing, 0) == 0
        && existing.st_dev == info.st_dev && existing.st_ino == info.st_ino)
        throw OperationError(QStringLiteral("Source and destination are the same file: ") + source.path());

    platform::FileDescriptor input(::openat(source.folder_fd, source.name.constData(), O_RDONLY | O_CLOEXEC));
    if (!input.valid())
        throw SystemFailure::on_path(errno, source.path());
    const QString shown = target.path();
    platform::StagedFile part(target.folder_fd, QFile::decodeName(target.name), shown);
    platform::FileChunkCopier copier(input.get(), part.fd());
    for (;;) {
        throw_if_cancelled(TransferCancelled::INSIDE_LOCAL_FILE);
        const qint64 copied = copier.copy_next(size_t(LOCAL_COPY_CHUNK_SIZE));
        if (copied < 0)
            throw SystemFailure::on_path(int(-copied), shown);
        if (copied == 0)
            break;
        local_copied_bytes_ += copied;
        report_bytes();
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(part.fd(), info.st_mode & PERMISSION_BITS) != 0 || ::futimens(part.fd(), times) != 0)
        throw SystemFailure::on_path(errno, shown);
    part.close();
    input.close();
    throw_if_cancelled(TransferCancelled::INSIDE_LOCAL_FILE);
    part.commit();
}

void TransferWorker::report_bytes()
{
    const qint64 total = local_total_bytes_.load();
    if (total <= 0)
        return;
    if (last_byte_report_ && last_byte_report_->elapsed() < BYTE_REPORT_INTERVAL_MS && local_copied_bytes_ < total)
        return;
    if (!last_byte_report_)
        last_byte_report_.emplace();
    last_byte_report_->start();
    Q_EMIT bytes_progress(QStringLiteral("Copying local files"), local_copied_bytes_, total);
}

QString TransferWorker::parent_of(const QString& absolute)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

void TransferWorker::make_local_folders(const QString& absolute)
{
    if (const int error = platform::make_folders(absolute); error != 0)
        throw SystemFailure::on_path(error, absolute);
}

void TransferWorker::flush_local_copy(const QString& target)
{
    platform::FileDescriptor folder(::open(native(parent_of(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::syncfs(folder.get()) != 0)
        throw SystemFailure::on_path(errno, target);
}

}  // namespace cvn
