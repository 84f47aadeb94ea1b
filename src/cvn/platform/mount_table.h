// The mounts the kernel lists in /proc/self/mountinfo, read as text so that
// no mount is touched: a stat of a hung network mount can block for minutes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace cvn::platform {

inline constexpr char MOUNT_TABLE_PATH[] = "/proc/self/mountinfo";

struct MountEntry {
    QString mount_point;
    QString file_system_type;

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

// One entry per well-formed line of mountinfo text, in table order, with the
// kernel's octal escapes ("\040" for a space) decoded; other lines are skipped.
QList<MountEntry> parse_mount_table(const QByteArray& mountinfo);

// The file at `path` (the kernel's table by default); empty when unreadable.
QByteArray read_mount_table(const QString& path = QLatin1String(MOUNT_TABLE_PATH));

// The mount points a user browses as drives (mount_rules.h), each once. A
// later mount on the same point hides the earlier one, so the last decides.
QStringList drive_mount_points(const QList<MountEntry>& mounts);

}  // namespace cvn::platform
