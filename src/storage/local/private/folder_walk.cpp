/*
 * Yields the folders of one or more trees one at a time, depth first, with a stack of frames in
 * place of recursion. The caller alternates next(), which opens a folder into current_, with
 * descend(), which moves that reader onto the stack along with the subfolders to walk. Lower
 * frames may be closed to save descriptors, and a folder that is finished serves as the foothold
 * from which the frame below it is opened again.
 */
#include "storage/local/private/folder_walk.h"

#include "cvn/platform/file_descriptor.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>

namespace cvn {
namespace {

using platform::DirectoryReader;

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// With a bound of zero, keep_within_bound() would close the frame descend() has just pushed, and
// next() would then drop it with its subfolders unread.
FolderWalk::FolderWalk(std::size_t max_open)
    : max_open_(std::max<std::size_t>(max_open, 1))
{
}

FolderWalk::~FolderWalk() = default;

void FolderWalk::add_start(const QByteArray& path, const QString& relative)
{
    starts_.push_back({path, relative});
}

bool FolderWalk::first_visit(const DirectoryReader& folder, FolderId& id)
{
    const std::optional<FolderId> known = FolderId::of(folder.fd());
    if (!known)
        return false;
    id = *known;
    return visited_.insert(id).second;
}

bool FolderWalk::next()
{
    finish_current();
    for (;;) {
        if (frames_.empty()) {
            if (starts_.empty())
                return false;
            const Start start = std::move(starts_.back());
            starts_.pop_back();
            auto folder = std::make_unique<DirectoryReader>(start.path, true);
            if (folder->error() != 0 || !first_visit(*folder, current_id_))
                continue;
            current_ = std::move(folder);
            levels_ = 1;
            path_ = start.relative;
            return true;
        }
        Frame& top = frames_.back();
        // A closed top frame is one that could not be opened again, so its names have no
        // descriptor to be opened from.
        if (top.pending.empty() || !top.folder) {
            pop_frame();
            continue;
        }
        const QByteArray name = std::move(top.pending.back());
        top.pending.pop_back();
        auto folder = std::make_unique<DirectoryReader>(top.folder->fd(), name.constData(), false);
        if (folder->error() != 0)
            continue;
        path_.truncate(top.path_length);
        if (!path_.isEmpty())
            path_ += '/';
        path_ += QFile::decodeName(name);
        levels_ = 1;
        // Say F has several subfolders, and its subfolder a holds only b, which holds only c. Then
        // a is opened with levels_ 1, b with 2 and c with 3: F is three ".." above c.
        if (top.pending.empty()) {
            // Its last subfolder takes the frame's place, so a chain of single
            // folders holds one frame, not one per level.
            levels_ = top.levels + 1;
            top.folder.reset();
            --open_frames_;
            frames_.pop_back();
        }
        current_ = std::move(folder);
        if (first_visit(*current_, current_id_))
            return true;
        // The frame may just have been removed above, leaving a closed one on top. It must be
        // reopened from this folder, or the loop would discard it.
        finish_current();
    }
}

void FolderWalk::descend(std::vector<QByteArray> subfolders)
{
    if (subfolders.empty()) {
        finish_current();
        return;
    }
    std::reverse(subfolders.begin(), subfolders.end());
    frames_.push_back({std::move(current_), current_id_, levels_, path_.size(), std::move(subfolders)});
    ++open_frames_;
    keep_within_bound();
}

void FolderWalk::finish_current()
{
    if (current_)
        reopen_top_from(std::move(current_), levels_);
}

void FolderWalk::pop_frame()
{
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.folder)
        --open_frames_;
    // Frames pushed later reuse the freed indexes, so the mark must not stay above them or they
    // would never be closed.
    lowest_open_ = std::min(lowest_open_, frames_.size());
    reopen_top_from(std::move(frame.folder), frame.levels);
}

void FolderWalk::reopen_top_from(std::unique_ptr<DirectoryReader> folder, int levels)
{
    if (frames_.empty() || frames_.back().folder)
        return;
    Frame& top = frames_.back();
    std::unique_ptr<DirectoryReader> reopened;
    if (folder) {
        platform::FileDescriptor climbed;
        // Climbs one level fewer than `levels`, since the reader opens the last ".." itself: for 3
        // levels, two openat calls and then the reader.
        for (int level = 1; level < levels; ++level) {
            climbed = platform::FileDescriptor(::openat(climbed.valid() ? climbed.get() : folder->fd(), "..", FOLDER_FLAGS));
            if (!climbed.valid())
                break;
        }
        if (levels == 1 || climbed.valid())
            reopened = std::make_unique<DirectoryReader>(climbed.valid() ? climbed.get() : folder->fd(), "..", false);
    }
    // ".." leads to wherever the folder lies now. Comparing ids ensures that the pending names are
    // opened only in the folder they were listed from.
    if (reopened && reopened->error() == 0 && FolderId::of(reopened->fd()) == top.id) {
        top.folder = std::move(reopened);
        ++open_frames_;
        lowest_open_ = std::min(lowest_open_, frames_.size() - 1);
        return;
    }
    // Each closed frame below is reached only from the one above it.
    top.pending.clear();
}

void FolderWalk::keep_within_bound()
{
    // The lowest frames are needed last, so they go first: with a bound of 2, a third open frame
    // closes frame 0 and moves the mark to 1.
    while (open_frames_ > max_open_ && lowest_open_ < frames_.size()) {
        Frame& frame = frames_[lowest_open_++];
        if (frame.folder) {
            frame.folder.reset();
            --open_frames_;
        }
    }
}

}  // namespace cvn
