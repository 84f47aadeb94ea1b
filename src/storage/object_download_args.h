#pragma once

#include "cvn/s3/s3_transfers.h"
#include "storage/storage_provider.h"

#include <QString>

#include <string>

namespace cvn {

// The S3 download of one object to a local file, held to what the caller asked.
s3::DownloadFileArgs object_download_args(std::string bucket, const QString& key, const QString& local_file,
                                          const DownloadTerms& terms);

}  // namespace cvn
