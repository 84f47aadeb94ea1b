// Renaming that never replaces what is already at the destination.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn::platform {

// Moves `from` to `to` on one file system, failing with EEXIST when anything
// is at `to`. Uses renameat2(RENAME_NOREPLACE) and, where the file system
// lacks it, link_rename_no_replace. Returns 0 or the errno.
[[nodiscard]] int rename_no_replace(const QString& from, const QString& to);

// The same without renameat2: a file is hard-linked to `to` (link(2) never
// replaces) and its old name unlinked; a folder reserves `to` as an empty
// folder with mkdir(2), which rename(2) may then replace.
[[nodiscard]] int link_rename_no_replace(const QString& from, const QString& to);

// The same for a file between two names (their bytes) of the folder open as
// `folder_fd`, a link at either name never followed. Returns 0 or the errno.
[[nodiscard]] int rename_file_no_replace_at(int folder_fd, const QByteArray& from, const QByteArray& to);

}  // namespace cvn::platform
