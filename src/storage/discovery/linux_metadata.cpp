/*
 * Answers discovery's questions from the process environment, size-limited JSON files, the mount
 * table and QStorageInfo, giving an empty result where there is nothing to read.
 */
#include "storage/discovery/linux_metadata.h"

#include "cvn/code_points.h"
#include "cvn/platform/user_id.h"

#include <QFile>
#include <QJsonDocument>
#include <QStorageInfo>

namespace cvn {
namespace {

constexpr qsizetype MAX_JSON_CHARACTERS = 1048576;
// UTF-8 spends at most four bytes on a character: a longer file is too long.
constexpr qint64 MAX_JSON_BYTES = 4 * MAX_JSON_CHARACTERS + 3;

}  // namespace

LinuxMetadata::LinuxMetadata(Environment env, QString mount_table_path)
    : SystemMetadata(std::move(env))
    , mount_table_path_(std::move(mount_table_path))
{
}

std::shared_ptr<const SystemMetadata> LinuxMetadata::current()
{
    return std::make_shared<LinuxMetadata>(Environment::system());
}

QMap<QString, QString> LinuxMetadata::values(const QString&, const QString&) const
{
    return {};
}

QStringList LinuxMetadata::children(const QString&, const QString&) const
{
    return {};
}

QJsonObject LinuxMetadata::read_json(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte past the limit is requested, so an oversized file shows itself without being read
    // whole.
    QByteArray bytes = file.read(MAX_JSON_BYTES + 1);
    if (bytes.size() > MAX_JSON_BYTES)
        return {};
    // MAX_JSON_BYTES keeps three bytes of room for this byte order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The byte limit alone would let through a file of some four million ASCII characters, so
    // characters are counted too.
    if (code_point_count(QString::fromUtf8(bytes)) > MAX_JSON_CHARACTERS)
        return {};
    // A parse error gives a null document, and object() is empty for that as well as for a
    // top-level array.
    return QJsonDocument::fromJson(bytes).object();
}

QString LinuxMetadata::current_user_id() const
{
    return platform::current_user_id();
}

QStringList LinuxMetadata::drives() const
{
    return platform::drive_mount_points(platform::parse_mount_table(platform::read_mount_table(mount_table_path_)));
}

VolumeInfo LinuxMetadata::volume(const QString& root) const
{
    const QStorageInfo storage(root);
    if (!storage.isValid())
        return {};
    return {storage.name(), QString::fromUtf8(storage.fileSystemType())};
}

}  // namespace cvn
