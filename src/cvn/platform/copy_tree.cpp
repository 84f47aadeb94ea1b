#include "cvn/platform/copy_tree.h"

#include "cvn/errors.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/task_group.h"
#include "cvn/platform/unique_sibling.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cvn::platform {
namespace {

// Copied permissions never carry setuid, setgid or sticky bits.
constexpr mode_t PERMISSION_BITS = 0777;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString parent_of(const QString& absolute)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

bool is_link_at(int folder_fd, const char* name)
{
    struct stat info {};
    return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

FileDescriptor open_folder(const QString& path)
{
    FileDescriptor folder(::open(native(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw SystemFailure::on_path(errno, path);
    return folder;
}

// Entries are reached through their open folders, so that a tree of many
// small files costs one path step per system call, not one per folder level.
struct Place {
    int folder_fd;
    const QString& folder;  // the folder's path, for messages
    QByteArray name;        // the entry's name in it
    QString path() const { return (folder == QLatin1String("/") ? folder : folder + '/') + QFile::decodeName(name); }
};

// A folder being copied and its copy, both open until the last of its files
// is written: each file renamed into the copy changes the copy's times, so
// they are set when the last holder lets go.
struct FolderCopy {
    FolderCopy(const Place& source, FileDescriptor target_fd, QString target_path, const struct stat& info)
        : entries(source.folder_fd, source.name.constData(), true)
        , source_path(source.path())
        , target(std::move(target_fd))
        , target_path(std::move(target_path))
        , info(info)
    {
    }
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;

    // A failure here loses nothing; a folder left unfinished keeps the times
    // it has.
    ~FolderCopy()
    {
        if (!complete)
            return;
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::fchmod(target.get(), info.st_mode & PERMISSION_BITS);
        ::futimens(target.get(), times);
    }

    Place source_entry(const QByteArray& name) const { return {entries.fd(), source_path, name}; }
    Place target_entry(const QByteArray& name) const { return {target.get(), target_path, name}; }

    DirectoryReader entries;
    const QString source_path;
    const FileDescriptor target;
    const QString target_path;
    const struct stat info;
    bool complete = false;  // every entry met; set before the walk lets go
};

// Files of one folder go to a file thread together, in listing order: files
// written into one folder at once contend for that folder's lock in the
// kernel and come out slower than one after another, while different folders
// proceed side by side.
struct FileBatch {
    struct File {
        QByteArray name;
        struct stat info;
    };
    static constexpr std::size_t MAX_FILES = 1024;  // so that a huge folder is not held whole

    std::shared_ptr<FolderCopy> in;
    bool target_is_new = false;
    std::vector<File> files;
};

// Batches wait for a thread no further ahead than this, so that the folders
// they hold open stay few.
constexpr std::size_t MAX_QUEUED_BATCHES = 8;

class TreeCopier {
public:
    explicit TreeCopier(const TreeCopyOptions& options)
        : options_(options)
    {
        if (options_.file_threads > 1)
            files_.emplace(options_.file_threads);
    }

    // `target_is_new`: its folder was made by this copy, so nothing is there
    // yet. `batch`: where a file of a folder goes to be copied on a file
    // thread; none for the top entry or without file threads.
    void copy_entry(const Place& source, const Place& target, bool target_is_new, FileBatch* batch = nullptr)
    {
        check(CopyCheckpoint::entering_entry);
        // A file thread's failure ends the walk too.
        if (files_ && files_->stopped())
            files_->wait();
        const int follow = options_.links == TreeCopyOptions::Links::follow ? 0 : AT_SYMLINK_NOFOLLOW;
        struct stat info {};
        if (::fstatat(source.folder_fd, source.name.constData(), &info, follow) != 0) {
            const int error = errno;
            // Nothing to follow: the link itself is what there is to copy.
            if (error == ENOENT && is_link_at(source.folder_fd, source.name.constData())) {
                copy_link(source, target);
                return;
            }
            throw SystemFailure::on_path(error, source.path());
        }
        if (S_ISDIR(info.st_mode))
            copy_folder(source, target, info);
        else if (S_ISREG(info.st_mode) && batch)
            add_to_batch(*batch, source.name, info);
        else if (S_ISREG(info.st_mode))
            copy_file(source, target, info, target_is_new);
        else if (S_ISLNK(info.st_mode))
            copy_link(source, target);
        else if (options_.skip_unsupported)
            options_.skip_unsupported(source.path());
        else
            throw SystemFailure::on_path(EOPNOTSUPP, source.path());  // pipes, sockets, devices
    }

    // Waits for the files still being copied; throws the first failure.
    void finish()
    {
        if (files_)
            files_->wait();
    }

private:
    // A folder's identity, to recognise one already being copied.
    using FolderId = std::pair<dev_t, ino_t>;

    void check(CopyCheckpoint point) const
    {
        if (options_.check_cancel)
            options_.check_cancel(point);
    }

    // Recreates the link at the target, replacing what is there.
    static void copy_link(const Place& source, const Place& target)
    {
        std::vector<char> content(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(source.folder_fd, source.name.constData(), content.data(), content.size());
        if (length < 0)
            throw SystemFailure::on_path(errno, source.path());
        if (size_t(length) >= content.size())
            throw SystemFailure::on_path(ENAMETOOLONG, source.path());
        content[size_t(length)] = '\0';
        struct stat info {};
        const bool has_times = ::fstatat(source.folder_fd, source.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        // Made beside the target and renamed over it, so a link or file already
        // there is replaced in one step.
        const QByteArray staged = unique_sibling(target.name, "part");
        if (::symlinkat(content.data(), target.folder_fd, staged.constData()) != 0)
            throw SystemFailure::on_path(errno, target.path());
        if (has_times) {
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            ::utimensat(target.folder_fd, staged.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
        if (::renameat(target.folder_fd, staged.constData(), target.folder_fd, target.name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(target.folder_fd, staged.constData(), 0);
            throw SystemFailure::on_path(error, target.path());
        }
    }

    void copy_folder(const Place& source, const Place& target, const struct stat& info)
    {
        const FolderId id{info.st_dev, info.st_ino};
        // A link back into a folder being copied, or into what this copy wrote:
        // following it would never end. The link itself is kept.
        if (entered_.count(id) || made_.count(id)) {
            if (is_link_at(source.folder_fd, source.name.constData()))
                copy_link(source, target);
            return;
        }
        // Folders merge: an existing folder (or a link to one) is reused.
        const bool made_here = ::mkdirat(target.folder_fd, target.name.constData(), 0777) == 0;
        if (!made_here && errno != EEXIST)
            throw SystemFailure::on_path(errno, target.path());
        FileDescriptor folder(::openat(target.folder_fd, target.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            throw SystemFailure::on_path(errno == ENOTDIR ? EEXIST : errno, target.path());
        struct stat made {};
        if (::fstat(folder.get(), &made) != 0)
            throw SystemFailure::on_path(errno, target.path());
        made_.insert({made.st_dev, made.st_ino});

        entered_.insert(id);
        const auto copy = std::make_shared<FolderCopy>(source, std::move(folder), target.path(), info);
        if (copy->entries.error() != 0)
            throw SystemFailure::on_path(copy->entries.error(), copy->source_path);
        FileBatch batch{copy, made_here, {}};
        DirectoryReader::Entry entry{};
        while (copy->entries.next(entry)) {
            const QByteArray name(entry.name);
            copy_entry(copy->source_entry(name), copy->target_entry(name), made_here, files_ ? &batch : nullptr);
        }
        if (copy->entries.error() != 0)
            throw SystemFailure::on_path(copy->entries.error(), copy->source_path);
        queue_batch(batch);
        entered_.erase(id);
        copy->complete = true;
    }

    void add_to_batch(FileBatch& batch, const QByteArray& name, const struct stat& info)
    {
        batch.files.push_back({name, info});
        if (batch.files.size() >= FileBatch::MAX_FILES)
            queue_batch(batch);
    }

    void queue_batch(FileBatch& batch)
    {
        if (batch.files.empty())
            return;
        files_->wait_for_room(MAX_QUEUED_BATCHES);
        files_->run([this, in = batch.in, target_is_new = batch.target_is_new, files = std::move(batch.files)] {
            for (const FileBatch::File& file : files) {
                // Files waited for their thread: a cancel since stops them before they begin.
                check(CopyCheckpoint::entering_entry);
                copy_file(in->source_entry(file.name), in->target_entry(file.name), file.info, target_is_new);
            }
        });
        batch.files.clear();
    }

    void copy_file(const Place& source, const Place& target, const struct stat& info, bool target_is_new) const
    {
        struct stat existing {};
        if (!target_is_new && ::fstatat(target.folder_fd, target.name.constData(), &existing, 0) == 0
            && existing.st_dev == info.st_dev && existing.st_ino == info.st_ino)
            throw OperationError(QStringLiteral("Source and destination are the same file: ") + source.path());

        FileDescriptor input(::openat(source.folder_fd, source.name.constData(), O_RDONLY | O_CLOEXEC));
        if (!input.valid())
            throw SystemFailure::on_path(errno, source.path());
        const QString shown = target.path();
        StagedFile part(target.folder_fd, target.name, shown);
        FileChunkCopier copier(input.get(), part.fd());
        for (;;) {
            check(CopyCheckpoint::inside_file);
            const qint64 copied = copier.copy_next(size_t(options_.chunk_bytes));
            if (copied < 0)
                throw SystemFailure::on_path(int(-copied), shown);
            if (copied == 0)
                break;
            if (options_.copied_bytes)
                options_.copied_bytes(copied);
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::fchmod(part.fd(), info.st_mode & PERMISSION_BITS) != 0 || ::futimens(part.fd(), times) != 0)
            throw SystemFailure::on_path(errno, shown);
        part.close();
        input.close();
        check(CopyCheckpoint::inside_file);
        part.commit();
    }

    const TreeCopyOptions& options_;
    std::set<FolderId> entered_;  // source folders on the current path
    std::set<FolderId> made_;     // target folders this copy has written into
    // Last, so that its threads are done before anything they use goes.
    std::optional<TaskGroup> files_;
};

}  // namespace

void copy_tree(const QString& from, const QString& to, const TreeCopyOptions& options)
{
    const auto name_of = [](const QString& path) {
        const QString name = path.mid(path.lastIndexOf('/') + 1);
        return QFile::encodeName(name.isEmpty() ? QStringLiteral(".") : name);
    };
    const QString source_folder = parent_of(from);
    const QString target_folder = parent_of(to);
    if (const int error = make_folders(target_folder); error != 0)
        throw SystemFailure::on_path(error, target_folder);
    const FileDescriptor source_parent = open_folder(source_folder);
    const FileDescriptor target_parent = open_folder(target_folder);
    TreeCopier copier(options);
    copier.copy_entry({source_parent.get(), source_folder, name_of(from)},
                      {target_parent.get(), target_folder, name_of(to)}, false);
    copier.finish();
}

void flush_copy(const QString& path)
{
    const FileDescriptor folder(::open(native(parent_of(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::syncfs(folder.get()) != 0)
        throw SystemFailure::on_path(errno, path);
}

}  // namespace cvn::platform
