// The entries of a named connection pane's context menu, worked out from the
// pane's state alone, so that every combination can be read without a menu.
#pragma once

#include <QList>
#include <QString>

namespace cvn {

enum class CloudMenuCommand {
    open_download,
    copy,
    cut,
    paste,
    upload_files,
    upload_folder,
    create_folder,
    rename,
    move_to_trash,
    restore_from_trash,
    permanently_delete,
    view_trash,
};

// What the menu depends on.
struct CloudMenuState {
    // The connection's access mode is "read_write".
    bool writable = false;
    // The pane shows search results.
    bool searching = false;
    // An all-buckets connection at its root.
    bool bucket_list = false;
    // The pane's path has a ".wayfold-trash" segment.
    bool in_trash = false;
    int selected = 0;
    // Exactly one item is selected and it is a file.
    bool single_file = false;
    // Some selected item is a bucket: at the bucket list, unless searching
    // with every selected result below a bucket.
    bool selection_has_bucket = false;
    bool clipboard_empty = true;
    // Uploads can run in this build.
    bool uploads_available = true;
};

struct CloudMenuEntry {
    CloudMenuCommand command;
    QString text;
    bool enabled = true;

    friend bool operator==(const CloudMenuEntry&, const CloudMenuEntry&) = default;
};

// The entries offered, in menu order.
QList<CloudMenuEntry> cloud_menu_entries(const CloudMenuState& state);

}  // namespace cvn
