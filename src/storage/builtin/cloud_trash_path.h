// Where a provider path of the built-in drive lies: its bucket, and whether it
// is a bucket's trash folder or below it.
#pragma once

#include <QString>

namespace cvn {

// The first part of `path` ("\" counts as "/", outer "/" removed).
QString cloud_bucket(const QString& path);
// Whether the path has at least two parts and the second is the trash folder.
bool in_cloud_trash(const QString& path);

}  // namespace cvn
