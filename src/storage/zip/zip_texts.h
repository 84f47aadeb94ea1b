// The ZIP job's texts for the user.
#pragma once

#include <QString>

namespace cvn {

inline constexpr char ZIP_SOURCE_WITHOUT_LOCATION[] = "Each ZIP source must have a location";
inline constexpr char ZIP_DESTINATION_EXISTS[] = "The ZIP destination already exists. Choose another filename.";
inline constexpr char ZIP_NOT_ENOUGH_HEADROOM[] = "Not enough disk headroom to download a ZIP source safely.";
inline constexpr char ZIP_UPLOADING[] = "Uploading ZIP to cloud…";
inline constexpr char ZIP_COMPLETE[] = "Complete";
inline constexpr char ZIP_STAGING_RETAINED[] = "\nWorking files retained locally: ";
inline constexpr char ZIP_STOPPED[] = "ZIP operation stopped.";

// "An item already exists at: {path}"
QString item_exists_text(const QString& path);
// A local source that is not there (its own word, not the cloud's catch-all).
QString missing_local_source_text(const QString& path);
// A cloud item that vanished between the selection and the job.
QString vanished_cloud_source_text(const QString& path);
// Two sources whose members would share one top-level name.
QString duplicate_source_names_text(const QString& first, const QString& second);

}  // namespace cvn
