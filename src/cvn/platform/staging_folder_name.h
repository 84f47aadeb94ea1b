// The names of the staging folders that jobs make in the private temporary
// folder, which the next start's cleanup must recognise before it removes one.
#pragma once

#include <QString>

namespace cvn::platform {

// Each followed by six characters of QTemporaryDir's: a transfer's, a ZIP job's.
inline constexpr char STAGING_FOLDER_PREFIX[] = "cvn-cloud-transfer-";
inline constexpr char ZIP_STAGING_FOLDER_PREFIX[] = "wayfold-zip-";

// Whether `path` is named as a staging folder of either kind, directly in
// `private_temp` (the private temporary folder's path).
bool is_staging_folder_path(const QString& path, const QString& private_temp);

}  // namespace cvn::platform
