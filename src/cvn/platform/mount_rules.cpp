#include "cvn/platform/mount_rules.h"

#include "cvn/platform/mount_table.h"

#include <QLatin1StringView>

#include <algorithm>
#include <iterator>

namespace cvn::platform {
namespace {

enum class Match {
    point_is,     // the mount point is the value
    point_under,  // the mount point is the value or lies below it
    type_is,      // the file-system type is the value
    pseudo_type,  // the file-system type is one of PSEUDO_TYPES
};

constexpr const char* PSEUDO_TYPES[] = {
    "proc",     "sysfs",     "devtmpfs", "devpts",  "autofs",      "cgroup",     "cgroup2",
    "mqueue",   "hugetlbfs", "debugfs",  "tracefs", "securityfs",  "pstore",     "efivarfs",
    "bpf",      "configfs",  "fusectl",  "binfmt_misc", "rpc_pipefs", "nsfs", "selinuxfs",
};

// Network file systems; every FUSE type ("fuse", "fuseblk", "fuse.<program>") is remote too.
constexpr const char* NETWORK_TYPES[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "lustre", "gpfs", "coda",
};

bool type_among(const MountEntry& mount, const auto& types)
{
    return std::any_of(std::begin(types), std::end(types),
                       [&](const char* type) { return mount.file_system_type == QLatin1StringView(type); });
}

struct MountRule {
    Match match;
    const char* value;
    bool drive;
};

// First match wins; a mount that matches none is a drive.
constexpr MountRule MOUNT_RULES[] = {
    {Match::point_is, "/", true},
    // Kernel and memory file systems, read-only system images, and autofs
    // triggers (the real mount, once made, is listed on the same point).
    {Match::pseudo_type, "", false},
    {Match::type_is, "tmpfs", false},
    {Match::type_is, "ramfs", false},
    {Match::type_is, "overlay", false},
    {Match::type_is, "squashfs", false},
    // Desktops mount removable media here on some distributions.
    {Match::point_under, "/run/media", true},
    // The system's own folders: boot partitions, snap images, runtime state,
    // and the files a container runtime binds into /etc.
    {Match::point_under, "/proc", false},
    {Match::point_under, "/sys", false},
    {Match::point_under, "/dev", false},
    {Match::point_under, "/run", false},
    {Match::point_under, "/boot", false},
    {Match::point_under, "/snap", false},
    {Match::point_under, "/etc", false},
    {Match::point_under, "/usr", false},
    {Match::point_under, "/var/lib", false},
};

bool is_at_or_under(const QString& path, QLatin1StringView folder)
{
    return path == folder || (path.startsWith(folder) && path.mid(folder.size()).startsWith(QLatin1Char('/')));
}

bool matches(const MountRule& rule, const MountEntry& mount)
{
    const QLatin1StringView value(rule.value);
    switch (rule.match) {
    case Match::point_is:
        return mount.mount_point == value;
    case Match::point_under:
        return is_at_or_under(mount.mount_point, value);
    case Match::type_is:
        return mount.file_system_type == value;
    case Match::pseudo_type:
        return is_pseudo_mount(mount);
    }
    return false;
}

}  // namespace

bool is_drive_mount(const MountEntry& mount)
{
    for (const MountRule& rule : MOUNT_RULES) {
        if (matches(rule, mount))
            return rule.drive;
    }
    return true;
}

bool is_pseudo_mount(const MountEntry& mount)
{
    return type_among(mount, PSEUDO_TYPES);
}

bool is_remote_mount(const MountEntry& mount)
{
    return type_among(mount, NETWORK_TYPES) || mount.file_system_type == QLatin1StringView("fuse")
           || mount.file_system_type.startsWith(QLatin1StringView("fuse."))
           || mount.file_system_type == QLatin1StringView("fuseblk");
}

}  // namespace cvn::platform
