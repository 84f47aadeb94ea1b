// The name of a transfer's staging folder in the private temporary folder,
// which the next start's cleanup must recognise before it removes one.
#pragma once

#include <QString>

namespace cvn::platform {

// Followed by six characters of QTemporaryDir's.
inline constexpr char STAGING_FOLDER_PREFIX[] = "cvn-cloud-transfer-";

// Whether `path` is named as a staging folder, directly in `private_temp`
// (the private temporary folder's path).
bool is_staging_folder_path(const QString& path, const QString& private_temp);

}  // namespace cvn::platform
