/*
 * Turns a caller's terms into the transfer layer's request; text becomes UTF-8, the local path the
 * file system's own encoding.
 */
#include "storage/object_download_args.h"

#include <QFile>

#include <utility>

namespace cvn {

s3::DownloadFileArgs object_download_args(std::string bucket, const QString& key, const QString& local_file,
                                          const DownloadTerms& terms)
{
    s3::DownloadFileArgs args;
    args.bucket = std::move(bucket);
    args.key = key.toStdString();
    args.local_path = QFile::encodeName(local_file).toStdString();
    args.version_id = terms.expected_version.toStdString();
    args.if_match = terms.expected_tag.toStdString();
    // 0 is a real size and is passed on; -1 means unknown and leaves the field at its default.
    if (terms.expected_size >= 0)
        args.expected_size = std::uint64_t(terms.expected_size);
    if (terms.owner_only)
        args.file_mode = 0600;
    return args;
}

}  // namespace cvn
