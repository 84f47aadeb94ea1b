/*
 * Reduces mountinfo text to the mount points that count as drives. read_mount_table fetches the
 * raw bytes, parse_mount_table takes a mount point and a type from each complete line, and
 * drive_mount_points settles on one mount per point and leaves the verdict to is_drive_mount.
 * Lines and fields are split before decoding, because a decoded name may itself contain blanks or
 * newlines.
 */
#include "cvn/platform/mount_table.h"

#include "cvn/platform/mount_rules.h"

#include <QFile>
#include <QHash>

namespace cvn::platform {
namespace {

// Fields before the optional ones: id, parent, device, root, mount point, options.
constexpr qsizetype MOUNT_POINT_FIELD = 4;
constexpr qsizetype FIXED_FIELDS = 6;

bool is_octal_digit(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash as "\" + three octal digits.
QString decode_field(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1])
            && is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
            // Three bits per digit: \040 gives 4 << 3 = 32, a blank.
            bytes.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return QFile::decodeName(bytes);
}

}  // namespace

QList<MountEntry> parse_mount_table(const QByteArray& mountinfo)
{
    QList<MountEntry> mounts;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The optional fields end at a lone "-"; the file-system type follows it.
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), FIXED_FIELDS);
        // Skips the empty piece after the last newline and lines cut short. A separator found at
        // index 6 or later also proves that the mount point field exists.
        if (separator < 0 || separator + 1 >= fields.size())
            continue;
        mounts.append({decode_field(fields[MOUNT_POINT_FIELD]), decode_field(fields[separator + 1])});
    }
    return mounts;
}

QByteArray read_mount_table(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList drive_mount_points(const QList<MountEntry>& mounts)
{
    QHash<QString, MountEntry> last_on_point;
    QStringList order;
    for (const MountEntry& mount : mounts) {
        if (!last_on_point.contains(mount.mount_point))
            order.append(mount.mount_point);
        // A later mount on the same point hides the earlier one, so its type decides: autofs and
        // then nfs on /data is judged as nfs, while /data keeps its first place in the order.
        last_on_point.insert(mount.mount_point, mount);
    }
    QStringList drives;
    for (const QString& point : std::as_const(order)) {
        if (is_drive_mount(last_on_point.value(point)))
            drives.append(point);
    }
    return drives;
}

}  // namespace cvn::platform
