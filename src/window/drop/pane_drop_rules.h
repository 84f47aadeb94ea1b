// Whether a drop on a pane may go ahead, and why not. The checks that do not
// depend on where the drop lands are made once per drag, so that each drag
// move over a large selection stays cheap.
#pragma once

#include "cvn/locations.h"
#include "window/drop/studio_drop.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn {

inline constexpr char DROP_NO_SOURCES[] =
    "Cannot drop: source files are unavailable or the source drive changed. Refresh the source pane and retry.";
inline constexpr char DROP_ONE_DRIVE[] = "Drop files from one drive at a time.";
inline constexpr char DROP_OWN_FOLDER[] = "Drop onto a different folder in this pane.";
inline constexpr char DROP_CONNECTION_READ_ONLY[] =
    "The destination cloud connection must be connected with read/write access.";
inline constexpr char DROP_BUCKET_LIST[] = "Cloud destination: open a bucket, or drop directly onto its folder row.";
inline constexpr char DROP_SAME_NAMES[] = "Drop files with different names, or copy them one at a time.";
inline constexpr char DROP_SAME_ITEM[] = "The source and destination are the same file or folder.";
inline constexpr char DROP_INTO_ITSELF[] = "A folder cannot be copied into itself.";
inline constexpr char DROP_UNREADABLE[] = "Cannot read this drag. Refresh the source pane and try again.";

// What the rules know of a destination besides its folder.
struct DropTarget {
    // A named connection that is disconnected or lacks write access.
    bool unwritable_connection = false;
    // A list of buckets: the built-in drive or an all-buckets connection, at its root.
    bool bucket_list = false;
};

class PaneDropCheck {
public:
    explicit PaneDropCheck(QList<DropSource> sources);

    const QList<DropSource>& sources() const { return sources_; }

    // The first rule that refuses a drop into `destination`, or none.
    // `onto_own_folder`: the drag comes from the target pane and would land in
    // the folder that pane shows.
    std::optional<QString> refusal(const FolderSnapshot& destination, const DropTarget& target,
                                   bool onto_own_folder) const;

private:
    // Names are compared exactly: "a.txt" and "A.txt" are two files here.
    bool has_repeated_names() const;
    std::optional<QString> overlap(const FolderSnapshot& destination) const;

    QList<DropSource> sources_;
    bool one_location_ = true;
    bool repeated_names_ = false;
    // Where each source is, in the space the overlap rule compares in:
    // absolute paths for local sources (so two locations on one disk meet),
    // provider paths otherwise; and the folder holding it.
    QStringList places_;
    QStringList parents_;
};

}  // namespace cvn
