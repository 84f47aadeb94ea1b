/*
 * Reserves a partial file next to the destination and gives it the final name only after its bytes
 * are on disk. The constructor creates the file, the owner writes through fd(), and publish()
 * syncs, closes and renames, in that order. published_ ties publish() to the destructor: until a
 * rename has succeeded, destruction unlinks the partial file.
 */
#include "studios/document/pdf_output_file.h"

#include "cvn/platform/make_folders.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn::studios {
namespace {

constexpr mode_t OUTPUT_MODE = 0666;
// Past this many taken names the folder is not one a person fills by hand.
constexpr int MAX_NUMBERED_NAMES = 9999;

int create_exclusive(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  OUTPUT_MODE);
}

// "/a/report.pdf" → "/a/report_2.pdf".
QString numbered(const QString& destination, int number)
{
    const QFileInfo info(destination);
    // Only the last suffix is split off: "/a/x.tar.gz" with number 2 gives "/a/x.tar_2.gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    return info.path() + '/' + info.completeBaseName() + '_' + QString::number(number) + suffix;
}

}  // namespace

PdfOutputFile::PdfOutputFile(QString destination)
    : destination_(std::move(destination))
{
    const QString folder = QFileInfo(destination_).path();
    if (const int error = platform::make_folders(folder, 0777); error != 0)
        throw platform::SystemFailure::on_path(error, folder);
    // Staying in the destination's folder lets the final rename move a name instead of copying
    // data across file systems.
    part_ = destination_ + QStringLiteral(".part");
    int fd = create_exclusive(part_);
    if (fd < 0 && errno == EEXIST) {
        part_ = platform::unique_sibling(destination_, "part");
        fd = create_exclusive(part_);
    }
    // A throw here means the destructor never runs, so a file of that name made by someone else is
    // not unlinked.
    if (fd < 0)
        throw platform::SystemFailure::on_path(errno, part_);
    file_ = platform::FileDescriptor(fd);
}

PdfOutputFile::~PdfOutputFile()
{
    if (!published_)
        ::unlink(QFile::encodeName(part_).constData());
}

QString PdfOutputFile::publish()
{
    // Syncing comes before the rename, or a crash could leave the final name on incomplete data.
    if (::fsync(file_.get()) != 0)
        throw platform::SystemFailure::on_path(errno, part_);
    if (const int error = file_.close(); error != 0)
        throw platform::SystemFailure::on_path(error, part_);
    for (int number = 1; number <= MAX_NUMBERED_NAMES; ++number) {
        // Number 1 is the plain name, so the first numbered one ends in "_2".
        const QString target = number == 1 ? destination_ : numbered(destination_, number);
        const int error = platform::rename_no_replace(part_, target);
        if (error == 0) {
            published_ = true;
            return target;
        }
        if (error != EEXIST)
            throw platform::SystemFailure::on_paths(error, part_, target);
    }
    throw platform::SystemFailure::on_path(EEXIST, destination_);
}

}  // namespace cvn::studios
