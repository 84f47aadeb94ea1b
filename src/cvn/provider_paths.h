// The path rules every provider and the window share. Provider paths are
// "/"-separated, relative to a location's root and empty for the root; a
// "\" counts as "/". Local paths are absolute and "/"-separated.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cvn {

// "\" turned into "/" and the leading and trailing "/" removed; inner steps
// stay as they are: "/a\\b//c/" gives "a/b//c".
QString trimmed_provider_path(const QString& path);

// The parts that are not empty after trimmed_provider_path, joined with "/":
// ("a/", "", "\\b\\c") gives "a/b/c", no parts give "".
QString join_provider_path(const QStringList& parts);

// The steps of a path that names something strictly below a folder, after
// trimmed_provider_path. None when the path is empty or any step is empty,
// "." or "..", so that joining the steps onto a folder can never leave it, or
// holds a NUL, which no file name on disk can.
std::optional<QStringList> safe_path_steps(const QString& path);

// Whether an object key, less a folder marker's one closing "/", is the
// path it reads as: no "\" and no empty, "." or ".." step. The path rules
// rebuild any other key into another one ("a//b" is asked for as "a/b"), so
// such a key is never requested.
bool is_verbatim_key(const QString& key);

// The steps of a cloud path: empty and "." steps dropped, so "" and "." give
// no steps. None when a step is "..".
std::optional<QStringList> cloud_path_steps(const QString& path);

// An absolute local path with "." and empty steps dropped and ".." taking one
// step back, never above "/". A "\" is an ordinary character here.
QString resolved_local_path(const QString& absolute);

// Whether `path` is `folder` or below it, on whole steps and case-sensitive:
// "/a/bc" is not within "/a/b". Both resolved (resolved_local_path).
bool local_path_within(const QString& path, const QString& folder);

// `path` relative to `folder`, "" for the folder itself; `path` must be
// within it.
QString local_path_below(const QString& path, const QString& folder);

// The absolute local path that the provider path `path` names under `root`,
// both resolved (resolved_local_path) so that "/data/" and "/data/." are the
// root "/data"; no step is followed as a link, so a symlinked root holds what
// is below its own name. "\" counts as "/" and a path starting with "/" starts
// from "/"; blanks are part of the name ("notes.txt " is not "notes.txt").
// None for a drive-qualified path ("C:/x", "D:x") and for any result outside
// `root`.
std::optional<QString> local_path_under(const QString& root, const QString& path);

// local_path_under, or a ValueError "Path escapes local root" where it gives
// none: the one message every local path check shows.
QString require_local_path_under(const QString& root, const QString& path);

}  // namespace cvn
