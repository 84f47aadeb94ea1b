// The per-user private temporary folder that holds preview copies, staged
// files and job folders: never the shared temporary folder itself, where
// other users could read or plant files.
#pragma once

#include <QString>

#include <sys/types.h>

namespace cvn::platform {

// Where the folder is looked for; current() reads the process's own.
struct PrivateTempSource {
    QString runtime_folder;  // $XDG_RUNTIME_DIR, empty when unset
    QString temp_root;       // the system temporary folder
    uid_t user = 0;

    static PrivateTempSource current();
};

// $XDG_RUNTIME_DIR when set and safe, else <temp root>/corvane-<uid>, created
// 0700. Throws SystemFailure when neither is safe to use.
QString private_temp_folder(const PrivateTempSource& source = PrivateTempSource::current());

// Creates `path` as 0700 when missing, then refuses a symlink, anything but a
// folder, a folder owned by someone other than `owner`, and a shared folder
// (sticky or writable by others, as /tmp is). A folder of the owner's with
// looser permissions is tightened to 0700. Throws SystemFailure.
void ensure_private_folder(const QString& path, uid_t owner);

}  // namespace cvn::platform
