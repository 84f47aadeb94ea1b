#include "cvn/platform/mount_rules.h"

#include "cvn/platform/mount_table.h"

#include <QLatin1StringView>

namespace cvn::platform {
namespace {

enum class Match {
    point_is,     // the mount point is the value
    point_under,  // the mount point is the value or lies below it
    type_is,      // the file-system type is the value
};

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
    {Match::type_is, "proc", false},
    {Match::type_is, "sysfs", false},
    {Match::type_is, "devtmpfs", false},
    {Match::type_is, "devpts", false},
    {Match::type_is, "tmpfs", false},
    {Match::type_is, "ramfs", false},
    {Match::type_is, "overlay", false},
    {Match::type_is, "squashfs", false},
    {Match::type_is, "autofs", false},
    {Match::type_is, "cgroup", false},
    {Match::type_is, "cgroup2", false},
    {Match::type_is, "mqueue", false},
    {Match::type_is, "hugetlbfs", false},
    {Match::type_is, "debugfs", false},
    {Match::type_is, "tracefs", false},
    {Match::type_is, "securityfs", false},
    {Match::type_is, "pstore", false},
    {Match::type_is, "efivarfs", false},
    {Match::type_is, "bpf", false},
    {Match::type_is, "configfs", false},
    {Match::type_is, "fusectl", false},
    {Match::type_is, "binfmt_misc", false},
    {Match::type_is, "rpc_pipefs", false},
    {Match::type_is, "nsfs", false},
    {Match::type_is, "selinuxfs", false},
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

}  // namespace cvn::platform
