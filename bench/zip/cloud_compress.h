// The ZIP job's compress of a folder of the built-in cloud (s3rver) into an
// archive beside it, against what a user would do by hand: `rclone copy`
// the folder down, `zip -r` it, `rclone copyto` the archive up.
#pragma once

#include "storage/zip/zip_job.h"

#include <QString>

#include <functional>

namespace cvn::bench {

// Uploads up to `objects` files found below `source` (not timed), then times
// one run of each way and prints both and their ratio. `work` is the current
// folder and holds an empty rclone.conf; `run_job` runs a ZIP job to its
// end, failing the bench when it fails.
void report_cloud_compress(const QString& work, const QString& source, int objects,
                           const std::function<void(ZipJob)>& run_job);

}  // namespace cvn::bench
