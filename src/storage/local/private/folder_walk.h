// The local search's walk of folder trees: depth first through open folder
// descriptors (openat), so no path is built for a system call and a tree of
// any depth is walked without recursion. Each folder is read once, known by
// its device and inode; a link is never followed below a start folder.
#pragma once

#include "cvn/platform/directory_reader.h"
#include "storage/local/private/folder_id.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

namespace cvn {

class FolderWalk {
public:
    // Folders a search keeps open at once. The walk keeps those with pending
    // subfolders open up to its share of them; those below are closed and
    // opened again through ".." when the walk comes back to them.
    static constexpr std::size_t MAX_OPEN_FOLDERS = 64;

    // `max_open`: the walk's share of MAX_OPEN_FOLDERS (readers ahead of it
    // hold the rest); at least one.
    explicit FolderWalk(std::size_t max_open = MAX_OPEN_FOLDERS);
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;
    ~FolderWalk();

    // Walks the tree of the folder at `path` (a link there is followed) next,
    // its folders' paths starting with `relative`. Starts are taken last
    // added first, each once the tree before it is done.
    void add_start(const QByteArray& path, const QString& relative);

    // Opens the next folder to read; false once every tree is done. A folder
    // that cannot be opened, is no folder (a pipe, a link) or was read
    // already is passed over.
    bool next();
    // The folder next() opened: its entries to read.
    platform::DirectoryReader& folder() { return *current_; }
    // Its path relative to the search's root, "" for the root itself.
    const QString& relative() const { return path_; }
    const FolderId& folder_id() const { return current_id_; }
    // The subfolders of folder() to walk, named by their bytes, in the order
    // they are to be read; call once per folder, before the next next().
    void descend(std::vector<QByteArray> subfolders);

private:
    struct Start {
        QByteArray path;
        QString relative;
    };
    // A folder with subfolders still to walk.
    struct Frame {
        std::unique_ptr<platform::DirectoryReader> folder;  // null while closed
        FolderId id;
        int levels = 1;  // folders up to the frame below: more where a folder's last subfolder took its place
        qsizetype path_length = 0;
        std::vector<QByteArray> pending;  // the next at the back
    };

    // Whether the open `folder` is one not read before; records it.
    bool first_visit(const platform::DirectoryReader& folder, FolderId& id);
    void finish_current();
    void pop_frame();
    // Opens the top frame again when it was closed, climbing `levels` times
    // ".." from `folder`, which closes afterwards; a top frame that cannot be
    // reached so (its folder was moved away) is given up.
    void reopen_top_from(std::unique_ptr<platform::DirectoryReader> folder, int levels);
    void keep_within_bound();

    const std::size_t max_open_;
    std::vector<Start> starts_;
    std::vector<Frame> frames_;
    std::unordered_set<FolderId, FolderIdHash> visited_;
    std::unique_ptr<platform::DirectoryReader> current_;
    FolderId current_id_;
    int levels_ = 1;
    std::size_t open_frames_ = 0;
    std::size_t lowest_open_ = 0;  // frames below it are closed
    QString path_;
};

}  // namespace cvn
