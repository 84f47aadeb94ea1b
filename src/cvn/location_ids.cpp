/*
 * Builds location ids from a fixed prefix plus the given text, a cleaned path or a shortened
 * SHA-256 of a path. A hashed id cannot be turned back into its path, whereas the studio and drop
 * ids carry theirs in readable form.
 */
#include "cvn/location_ids.h"

#include <QCryptographicHash>
#include <QDir>

namespace cvn {

QString sha256_hex_prefix(const QString& text, int digits)
{
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hex.left(digits));
}

QString case_normalized_path(const QString& path)
{
    return QDir::cleanPath(path);
}

QString absolute_normalized_path(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

namespace {

const QString CONNECTION_PREFIX = QStringLiteral("connection:");

}  // namespace

QString connection_location_id(const QString& connection_id)
{
    return CONNECTION_PREFIX + connection_id;
}

bool is_connection_location_id(const QString& location_id)
{
    return location_id.startsWith(CONNECTION_PREFIX);
}

QString filesystem_location_id(const QString& canonical_path)
{
    // The path is hashed exactly as given, so it must already be canonical; two spellings of one
    // folder would give two ids.
    return QStringLiteral("filesystem:") + sha256_hex_prefix(canonical_path, 24);
}

QString manual_location_id(const QString& root)
{
    // With "/data" as the working folder, "photos/" is hashed as "/data/photos", so the id of a
    // relative root depends on where the program runs.
    return QStringLiteral("manual:") + sha256_hex_prefix(case_normalized_path(absolute_normalized_path(root)), 20);
}

QString offline_backup_location_id(const QString& root)
{
    return QStringLiteral("b2-offline-backup:")
        + sha256_hex_prefix(case_normalized_path(absolute_normalized_path(root)), 16);
}

QString studio_location_id(const QString& absolute_folder)
{
    // No working folder is applied here, so a relative folder would stay relative in the id.
    return QStringLiteral("studio:") + case_normalized_path(absolute_folder);
}

QString drop_location_id(const QString& drive_root)
{
    return QStringLiteral("drop:") + case_normalized_path(drive_root);
}

}  // namespace cvn
