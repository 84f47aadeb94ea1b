// Where a connection keeps its Trash, as the pane's paths name it: the folder
// ".wayfold-trash" at the connection's root, or at each bucket's root in an
// all-buckets connection.
#pragma once

#include <QString>

namespace cvn {

inline constexpr char CONNECTION_TRASH_FOLDER[] = ".wayfold-trash";

// Some segment of `path` is the Trash folder.
bool in_connection_trash(const QString& path);
// The Trash a pane at `path` opens: ".wayfold-trash", or in an all-buckets
// connection "<bucket>/.wayfold-trash" for the bucket `path` lies in.
QString connection_trash_view(const QString& path, bool all_buckets);
// `path` is the Trash folder itself (not an entry in it).
bool is_connection_trash_root(const QString& path, bool all_buckets);

}  // namespace cvn
