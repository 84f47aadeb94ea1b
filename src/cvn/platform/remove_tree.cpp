/*
 * Deletes depth first, reaching each child through its parent's open descriptor instead of a
 * rebuilt path. remove_tree classifies the top entry, remove_at empties a folder before removing
 * it, and is_folder_at tells it which children to descend into. The first errno is handed back up
 * through the recursion.
 */
#include "cvn/platform/remove_tree.h"

#include "cvn/platform/directory_reader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

bool is_folder_at(int parent_fd, const char* name, DirectoryReader::Type type)
{
    // Only an entry of unknown type costs a stat call.
    if (type != DirectoryReader::Type::unknown)
        return type == DirectoryReader::Type::folder;
    struct stat info {};
    return ::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

int remove_at(int parent_fd, const char* name, bool is_folder)
{
    if (!is_folder)
        return ::unlinkat(parent_fd, name, 0) == 0 ? 0 : errno;

    {
        // The inner scope ends the reader before the folder itself is removed.
        DirectoryReader folder(parent_fd, name, false);
        if (folder.error() != 0)
            return folder.error();
        DirectoryReader::Entry entry{};
        while (folder.next(entry)) {
            const bool child_is_folder = is_folder_at(folder.fd(), entry.name, entry.type);
            if (const int error = remove_at(folder.fd(), entry.name, child_is_folder); error != 0)
                return error;
        }
        if (folder.error() != 0)
            return folder.error();
    }
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

int remove_tree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno;
    return remove_at(AT_FDCWD, native.constData(), S_ISDIR(info.st_mode));
}

}  // namespace cvn::platform
