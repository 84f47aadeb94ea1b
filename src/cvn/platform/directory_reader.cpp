/*
 * Wraps one directory stream: the constructor opens it, next() walks it once and the destructor
 * closes it. After a failed open the stream stays null and next() returns false at once, so a
 * caller tells an empty folder from a failure by error().
 */
#include "cvn/platform/directory_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

DirectoryReader::Type type_of(unsigned char d_type)
{
    switch (d_type) {
    case DT_DIR:
        return DirectoryReader::Type::folder;
    case DT_LNK:
        return DirectoryReader::Type::symlink;
    case DT_UNKNOWN:
        return DirectoryReader::Type::unknown;
    default:
        return DirectoryReader::Type::other;
    }
}

bool is_dot_or_dot_dot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirectoryReader::DirectoryReader(const QByteArray& path, bool follow_link)
    : DirectoryReader(AT_FDCWD, path.constData(), follow_link)
{
}

DirectoryReader::DirectoryReader(int parent_fd, const char* name, bool follow_link)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    const int fd = ::openat(parent_fd, name, flags);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    dir_ = ::fdopendir(fd);
    // fdopendir owns the descriptor only when it succeeds, so it is closed here otherwise; errno
    // is saved first because close may change it.
    if (!dir_) {
        error_ = errno;
        ::close(fd);
    }
}

DirectoryReader::~DirectoryReader()
{
    if (dir_)
        ::closedir(dir_);
}

int DirectoryReader::fd() const
{
    return dir_ ? ::dirfd(dir_) : -1;
}

bool DirectoryReader::next(Entry& entry)
{
    if (!dir_)
        return false;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* found = ::readdir(dir_);
        if (!found) {
            error_ = errno;
            return false;
        }
        if (is_dot_or_dot_dot(found->d_name))
            continue;
        entry = {found->d_name, type_of(found->d_type)};
        return true;
    }
}

}  // namespace cvn::platform
