// Provider paths as the connection writes read them.
#pragma once

#include <QString>

namespace cvn {

inline constexpr char TRASH_FOLDER[] = ".wayfold-trash";

// "\" counts as "/"; no "/" or blank at either end.
QString bare_path(const QString& path);

// The last segment of a bare path.
QString last_segment(const QString& path);

}  // namespace cvn
