#include "storage/zip/private/zip_archive.h"

#include "cvn/errors.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"
#include "storage/zip/private/extraction_texts.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::zip {
namespace {

// A local file header's signature: a file that begins with it but has no
// readable central directory is an archive cut short, not some other file.
bool starts_like_a_zip(int fd)
{
    char head[4] = {};
    return ::pread(fd, head, sizeof head, 0) == sizeof head && QByteArrayView(head, 4) == "PK\x03\x04";
}

}  // namespace

ZipArchive::ZipArchive(const QString& path, Reading reading)
{
    platform::FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throw platform::SystemFailure::on_path(errno, path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw platform::SystemFailure::on_path(errno, path);
    // libzip takes an empty file for an empty archive; it is not one.
    if (!S_ISREG(info.st_mode) || info.st_size == 0)
        throw ValueError(zip_texts::not_a_zip());
    file_size_ = info.st_size;

    int error = ZIP_ER_OK;
    const int flags = ZIP_RDONLY | (reading == Reading::checked ? ZIP_CHECKCONS : 0);
    // zip_fdopen reads through a duplicate and closes the descriptor it was
    // given once it succeeds.
    archive_ = ::zip_fdopen(file.get(), flags, &error);
    if (archive_ == nullptr) {
        if (error == ZIP_ER_EXISTS)
            throw DuplicateNames{};
        if (error == ZIP_ER_NOZIP && !starts_like_a_zip(file.get()))
            throw ValueError(zip_texts::not_a_zip());
        // zip_fdopen reports no errno of its own.
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ)
            throw platform::SystemFailure::on_path(EIO, path);
        throw ValueError(zip_texts::damaged_archive());
    }
    (void)file.release();
    const zip_int64_t count = ::zip_get_num_entries(archive_, 0);
    if (count < 0 || count > INT_MAX) {
        ::zip_discard(archive_);
        throw ValueError(zip_texts::damaged_archive());
    }
    member_count_ = int(count);
}

ZipArchive::~ZipArchive()
{
    // Opened read-only: nothing to write back.
    ::zip_discard(archive_);
}

MemberReader::MemberReader(const ZipArchive& archive, int index, const QString& shown)
    : file_(::zip_fopen_index(archive.get(), zip_uint64_t(index), 0))
    , shown_(shown)
{
    if (file_ == nullptr) {
        const int error = ::zip_error_code_zip(::zip_get_error(archive.get()));
        if (error == ZIP_ER_NOPASSWD || error == ZIP_ER_ENCRNOTSUPP)
            throw ValueError(zip_texts::encrypted(shown));
        if (error == ZIP_ER_COMPNOTSUPP)
            throw ValueError(zip_texts::unknown_method(shown));
        throw ValueError(zip_texts::damaged_member(shown));
    }
}

MemberReader::~MemberReader()
{
    ::zip_fclose(file_);
}

qint64 MemberReader::read(char* data, qint64 size)
{
    const zip_int64_t got = ::zip_fread(file_, data, zip_uint64_t(size));
    if (got >= 0)
        return got;
    if (::zip_error_code_zip(::zip_file_get_error(file_)) == ZIP_ER_CRC)
        throw ValueError(zip_texts::bad_checksum(shown_));
    throw ValueError(zip_texts::damaged_member(shown_));
}

}  // namespace cvn::zip
