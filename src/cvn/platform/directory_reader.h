// Reads a folder's entries in directory order, with no sorting and no stat
// per entry: listings of 100,000 files and searches of whole disks are built
// on it.
#pragma once

#include <QByteArray>

#include <dirent.h>

namespace cvn::platform {

class DirectoryReader {
public:
    enum class Type { folder, symlink, other, unknown };

    struct Entry {
        const char* name;  // valid until the next call of next()
        Type type;         // from the directory itself; links not followed
    };

    // Opens the folder `name` of the folder open as `parent_fd` (AT_FDCWD for
    // a path); error() is its errno when that failed (ENOENT, ENOTDIR, …).
    // `follow_link` decides whether a symlink as the last component is opened.
    DirectoryReader(int parent_fd, const char* name, bool follow_link);
    DirectoryReader(const QByteArray& path, bool follow_link);
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();

    int error() const { return error_; }
    // For *at() calls on the entries.
    int fd() const;

    // The next entry other than "." and ".."; false at the end or when reading
    // failed (then error() is set).
    bool next(Entry& entry);

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

}  // namespace cvn::platform
