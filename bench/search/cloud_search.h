// A search of the built-in cloud as the user sees it: a bucket of many objects
// on s3rver searched for "*.pdf" through the window, against rclone lsf.
#pragma once

#include <QString>

namespace cvn::bench {

// `objects` objects, one name in 97 ending in ".pdf" (some in capitals);
// `work` holds rclone's configuration.
void cloud_search(const QString& work, int objects);

}  // namespace cvn::bench
