// Provider paths as the window and its jobs build them: "/"-separated,
// relative to a location's root, empty for the root.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cvn {

// The non-empty parts joined with "/", each with "\" turned into "/" and its
// leading and trailing "/" removed: ("a/", "", "\\b\\c") gives "a/b/c".
QString join_provider_path(const QStringList& parts);

// The steps of a path that names something strictly below a folder: "\" counts
// as "/" and the outer "/" are removed. None when the path is empty or any
// step is empty, "." or "..", so that joining the steps onto a folder can
// never leave it.
std::optional<QStringList> safe_path_steps(const QString& path);

}  // namespace cvn
