// The id forms of locations. An id decides identity across the program
// (selectors, the hidden and removed lists, the folders restored at start).
// Linux file names are case-sensitive, so "case normalisation" of a path is
// only its cleaning: "/data/Photos" and "/data/photos" stay two places.
#pragma once

#include <QString>

namespace cvn {

// The first `digits` lower-case hexadecimal digits of the SHA-256 of `text` in UTF-8.
QString sha256_hex_prefix(const QString& text, int digits);

// `path` cleaned ("/"-separated, no "." or ".." steps, no trailing "/"); letter
// case is kept.
QString case_normalized_path(const QString& path);

// `path` made absolute against the working folder, then cleaned.
QString absolute_normalized_path(const QString& path);

// "connection:" + the connection id.
QString connection_location_id(const QString& connection_id);
// Whether `location_id` is a named connection's.
bool is_connection_location_id(const QString& location_id);
// "filesystem:" + 24 hex of the canonical path of a discovered folder or drive.
QString filesystem_location_id(const QString& canonical_path);
// "manual:" + 20 hex of the user-added root, made absolute and normalised.
QString manual_location_id(const QString& root);
// "b2-offline-backup:" + 16 hex of the offline backup's root, made absolute and normalised.
QString offline_backup_location_id(const QString& root);
// "studio:" + a Studio's absolute output folder, normalised.
QString studio_location_id(const QString& absolute_folder);
// "drop:" + the normalised drive root of a file dropped from another program.
QString drop_location_id(const QString& drive_root);

}  // namespace cvn
