// How much room a folder's file system has left, behind a function that tests
// and the places that ask replace.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace cvn::platform {

// Bytes an unprivileged write into `folder` may still take; -1 when unknown.
using FreeSpace = std::function<qint64(const QString& folder)>;

// The file system's own answer (statvfs: available blocks times their size).
qint64 system_free_space(const QString& folder);

}  // namespace cvn::platform
