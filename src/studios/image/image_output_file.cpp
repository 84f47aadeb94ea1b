/*
 * Claims a numbered output name by creating its partial file exclusively, then renames that file
 * to the first free name when the image is complete. The constructor and publish() both loop over
 * _available_destination(), since a name found free can be taken before it is used. number_
 * carries the claimed number over, so publish() starts its search there.
 */
#include "studios/image/image_output_file.h"

#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/system_failure.h"
#include "studios/image/output_names.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn {

namespace {

constexpr char IMAGE_PART_SUFFIX[] = ".part";
constexpr mode_t IMAGE_OUTPUT_MODE = 0666;

}  // namespace

ImageOutputFile::ImageOutputFile(const QString& folder, const QString& stem, const QString& suffix)
    : folder_(folder), stem_(stem), suffix_(suffix)
{
    for (int from = 1;; from = number_ + 1) {
        const OutputName name = _available_destination(folder_, stem_, suffix_, from);
        number_ = name.number;
        part_ = name.path + QLatin1String(IMAGE_PART_SUFFIX);
        const int fd = ::open(QFile::encodeName(part_).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, IMAGE_OUTPUT_MODE);
        if (fd >= 0) {
            file_ = platform::FileDescriptor(fd);
            return;
        }
        // Only a partial file already present moves the search on; if number 3 is held, the next
        // search starts from 4.
        if (errno != EEXIST)
            throw platform::SystemFailure::on_path(errno, part_);
    }
}

ImageOutputFile::~ImageOutputFile()
{
    if (!published_)
        ::unlink(QFile::encodeName(part_).constData());
}

QString ImageOutputFile::publish()
{
    // An error reported at close stops the rename, so the image does not get its final name.
    if (const int error = file_.close(); error != 0)
        throw platform::SystemFailure::on_path(error, part_);
    for (int from = number_;; ++from) {
        const OutputName name = _available_destination(folder_, stem_, suffix_, from);
        const int error = platform::rename_no_replace(part_, name.path);
        if (error == 0) {
            published_ = true;
            return name.path;
        }
        if (error != EEXIST)
            throw platform::SystemFailure::on_paths(error, part_, name.path);
        // The loop's own increment follows: if number 3 was taken meanwhile, the next search
        // starts from 4. part_ keeps its first name throughout.
        from = name.number;
    }
}

}  // namespace cvn
