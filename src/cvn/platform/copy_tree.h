// Copying a file, link or folder tree on the local disk: the transfer
// engine's copies and a move to another file system.
#pragma once

#include <QString>

#include <functional>

namespace cvn::platform {

// Where a copy asks whether to stop.
enum class CopyCheckpoint {
    entering_entry,  // before each file, folder and link: nothing is half-written
    inside_file,     // before each chunk of a file and after its last one
};

struct TreeCopyOptions {
    enum class Links {
        follow,  // copy what a link names; a dangling link, or one back into a
                 // folder being copied, is copied as a link
        keep,    // copy every link as a link
    };
    static constexpr qint64 DEFAULT_CHUNK_BYTES = 4194304;  // 4 MiB

    Links links = Links::follow;
    qint64 chunk_bytes = DEFAULT_CHUNK_BYTES;
    // Files are copied on this many threads of their own, those of one
    // folder one after another and different folders side by side (1: all
    // on the calling thread); folders are still made in the order met.
    int file_threads = 1;
    // Called at every checkpoint on the copying thread (with file threads,
    // any of them); throws to stop the copy.
    std::function<void(CopyCheckpoint)> check_cancel;
    // Called after each chunk with the bytes of file content it wrote; from
    // the file threads when there are some.
    std::function<void(qint64)> copied_bytes;
    // When set, a pipe, socket or device (the item or one below it) is passed
    // here by its path and left out while the rest is copied; unset, it
    // fails the copy.
    std::function<void(const QString& path)> skip_unsupported;
};

// Copies `from` to `to`, making the parents of `to`. Folders merge into a
// folder already at the target; each file is written through a part file
// beside its target and replaces what is there only when complete; links are
// made beside their target and renamed over it. Entries are reached by their
// name bytes through their open folders, so names that are not text are
// copied as they are. Permission bits (never
// setuid, setgid or sticky) and times are copied.
// Throws SystemFailure naming the path (pipes, sockets and devices:
// EOPNOTSUPP, unless skipped), OperationError when a file would be copied onto itself, or
// what `check_cancel` throws; with file threads, the first of these, after
// every file being copied has finished. What was finished before a failure
// stays; the part file of an unfinished file is removed.
void copy_tree(const QString& from, const QString& to, const TreeCopyOptions& options = {});

// Writes the file system holding `path` to disk (syncfs), before a source
// that was copied is deleted. Throws SystemFailure.
void flush_copy(const QString& path);

}  // namespace cvn::platform
