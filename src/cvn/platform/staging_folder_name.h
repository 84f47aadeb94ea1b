// The names of the staging folders that jobs make in the private temporary
// folder, and of a save-back's snapshot folder beside its edited copy, which
// the next start's cleanup must recognise before it removes one.
#pragma once

#include <QString>

namespace cvn::platform {

// Each followed by six characters of QTemporaryDir's: a transfer's, a ZIP job's.
inline constexpr char STAGING_FOLDER_PREFIX[] = "cvn-cloud-transfer-";
inline constexpr char ZIP_STAGING_FOLDER_PREFIX[] = "wayfold-zip-";

// Followed by six characters of QTemporaryDir's, holding only SNAPSHOT_FILE.
inline constexpr char SNAPSHOT_FOLDER_PREFIX[] = "cvn-save-";
inline constexpr char SNAPSHOT_FILE[] = "contents";

// Whether `path` is named as a staging folder of either kind, directly in
// `private_temp` (the private temporary folder's path).
bool is_staging_folder_path(const QString& path, const QString& private_temp);
// Whether `path` is absolute and named as a snapshot folder.
bool is_snapshot_folder_path(const QString& path);

}  // namespace cvn::platform
