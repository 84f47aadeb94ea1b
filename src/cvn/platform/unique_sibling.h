// Names for staged and set-aside files beside their target.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn::platform {

// "<path>.<32 random hex>.<suffix>": in the same folder, so renaming it onto
// `path` stays on one file system, and unguessable, so no one else uses it.
// A target name so long that the sibling's would pass NAME_MAX bytes keeps
// only as much of its name as fits, cut between UTF-8 characters: a legal
// 255-byte name still gets a sibling it can be renamed from.
QString unique_sibling(const QString& path, const char* suffix);
// The same for a path or a name as its bytes, which need not be text.
QByteArray unique_sibling(const QByteArray& path, const char* suffix);

// Whether `name` is such a sibling's file name: "<name>.<32 hex>.<suffix>",
// the shortened form included.
bool is_unique_sibling_name(const QString& name, const char* suffix);

}  // namespace cvn::platform
