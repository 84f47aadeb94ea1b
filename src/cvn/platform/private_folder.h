// Folders that hold the user's own data (the in-flight journal, the sealing
// key, the connection store, the private temporary folder): made 0700 from
// the start, so no other user can look in between the making and a check.
#pragma once

#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace cvn::platform {

// Creates `path` as 0700 when missing, then refuses a symlink, anything but a
// folder, a folder owned by someone other than `owner`, and a shared folder
// (sticky or writable by the group or others, as /tmp is). A folder of the
// owner's with looser permissions is tightened to 0700. Throws SystemFailure.
void ensure_private_folder(const QString& path, uid_t owner);

// ensure_private_folder() after making the missing parents, each 0700 (as the
// XDG base directory rules ask); parents that exist are left as they are.
void make_private_folder(const QString& path, uid_t owner = ::geteuid());

}  // namespace cvn::platform
