#include "cvn/platform/copy_tree.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cvn::platform {
namespace {

constexpr size_t COPY_CHUNK_BYTES = 1 << 20;

int copy_by_reading(int source, int target)
{
    std::vector<char> buffer(COPY_CHUNK_BYTES);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

int copy_content(int source, int target)
{
    for (;;) {
        const ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, COPY_CHUNK_BYTES, 0);
        if (copied == 0)
            return 0;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Kernels and file systems that cannot copy between these two files.
        // Both offsets have moved past what was copied, so reading resumes there.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copy_by_reading(source, target);
        return errno;
    }
}

int copy_file_at(int from_parent, const char* from_name, int to_parent, const char* to_name, const struct stat& info)
{
    const FileDescriptor source(::openat(from_parent, from_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid())
        return errno;
    FileDescriptor target(::openat(to_parent, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.valid())
        return errno;
    if (const int error = copy_content(source.get(), target.get()); error != 0)
        return error;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(target.get(), info.st_mode & 07777) != 0 || ::futimens(target.get(), times) != 0)
        return errno;
    // The source is deleted after the copy: the copy must be on disk first.
    if (::fsync(target.get()) != 0)
        return errno;
    return target.close();
}

int copy_link_at(int from_parent, const char* from_name, int to_parent, const char* to_name, const struct stat& info)
{
    std::vector<char> target(size_t(info.st_size) + 1);
    const ssize_t length = ::readlinkat(from_parent, from_name, target.data(), target.size());
    if (length < 0)
        return errno;
    if (size_t(length) >= target.size())
        return ENAMETOOLONG;  // the link changed while it was read
    target[size_t(length)] = '\0';
    if (::symlinkat(target.data(), to_parent, to_name) != 0)
        return errno;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(to_parent, to_name, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int copy_at(int from_parent, const char* from_name, int to_parent, const char* to_name);

int copy_folder_at(int from_parent, const char* from_name, int to_parent, const char* to_name, const struct stat& info)
{
    if (::mkdirat(to_parent, to_name, 0700) != 0)
        return errno;
    const FileDescriptor target(::openat(to_parent, to_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid())
        return errno;
    DirectoryReader source(from_parent, from_name, false);
    if (source.error() != 0)
        return source.error();
    DirectoryReader::Entry entry{};
    while (source.next(entry)) {
        if (const int error = copy_at(source.fd(), entry.name, target.get(), entry.name); error != 0)
            return error;
    }
    if (source.error() != 0)
        return source.error();
    // Permissions and times last: adding entries changes the folder's times,
    // and a read-only folder would refuse them.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(target.get(), info.st_mode & 07777) != 0 || ::futimens(target.get(), times) != 0
        || ::fsync(target.get()) != 0)
        return errno;
    return 0;
}

int copy_at(int from_parent, const char* from_name, int to_parent, const char* to_name)
{
    struct stat info {};
    if (::fstatat(from_parent, from_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISREG(info.st_mode))
        return copy_file_at(from_parent, from_name, to_parent, to_name, info);
    if (S_ISDIR(info.st_mode))
        return copy_folder_at(from_parent, from_name, to_parent, to_name, info);
    if (S_ISLNK(info.st_mode))
        return copy_link_at(from_parent, from_name, to_parent, to_name, info);
    return EOPNOTSUPP;
}

}  // namespace

int copy_tree(const QString& from, const QString& to)
{
    return copy_at(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData());
}

}  // namespace cvn::platform
