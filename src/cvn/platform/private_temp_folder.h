// The per-user private temporary folder that holds preview copies, staged
// files and job folders. It is on disk in the user's cache: never
// $XDG_RUNTIME_DIR (a small RAM disk on most systems) nor the shared
// temporary folder, where other users could read or plant files.
#pragma once

#include <QString>

#include <sys/types.h>

namespace cvn::platform {

// Where the folder is looked for; current() reads the process's own.
struct PrivateTempSource {
    QString cache_home;  // $XDG_CACHE_HOME, empty when unset
    QString home;        // the user's home folder
    uid_t user = 0;

    static PrivateTempSource current();
};

// <cache home>/Corvane/tmp when the cache home is an absolute path, else
// <home>/.cache/Corvane/tmp; nothing is made or checked.
QString private_temp_folder_path(const PrivateTempSource& source = PrivateTempSource::current());

// private_temp_folder_path(), made or checked by make_private_folder().
// Throws SystemFailure.
QString private_temp_folder(const PrivateTempSource& source = PrivateTempSource::current());

}  // namespace cvn::platform
