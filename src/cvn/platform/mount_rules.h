// Which mounts are drives a user browses: the disks, sticks, network shares
// and FUSE mounts they see in a file manager, never the system's own.
#pragma once

namespace cvn::platform {

struct MountEntry;

// "/" always is (inside a container it is an overlay, and it is the local
// drive whatever its type); pseudo and system file systems and the
// system's own folders are not; every other mount is.
bool is_drive_mount(const MountEntry& mount);

// Kernel file systems with nothing of the user's (proc, sysfs, cgroup, …)
// and automount triggers, whose entry would mount what they stand for.
bool is_pseudo_mount(const MountEntry& mount);

// Files another machine or a user-space process serves (NFS, SMB, FUSE, …):
// a look inside can wait as long as that server does.
bool is_remote_mount(const MountEntry& mount);

}  // namespace cvn::platform
