/*
 * Wraps POSIX descriptors for the two ends of a transfer, turning failed system calls into
 * LocalFileError with the errno. Reads and writes carry their own offsets through pread and
 * pwrite, so threads share one descriptor without a common file position. A download is
 * constructed, optionally resized, filled by write_at and then committed once, after all writers
 * have finished, because commit gives up the descriptor.
 */
#include "cvn/s3/s3_files.h"

#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/unique_sibling.h"
#include "cvn/s3/s3_errors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::s3 {
namespace {

QJsonObject part_file_fields(const std::string& path)
{
    // Absolute, because the run that cleans up may start in another working directory.
    return {{"kind", platform::IN_FLIGHT_PART_FILE},
            {"path", QDir::current().absoluteFilePath(QFile::decodeName(QByteArray::fromStdString(path)))}};
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(std::string path)
    : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw LocalFileError(path_, errno);
    struct stat status{};
    if (::fstat(fd_, &status) != 0) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd_);
        throw LocalFileError(path_, error);
    }
    // Opening a directory read-only succeeds, so the type is checked here; pipes and devices are
    // refused with the same EISDIR.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        throw LocalFileError(path_, EISDIR);
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

ReadOnlyFile::~ReadOnlyFile()
{
    ::close(fd_);
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, char* buffer, std::size_t length) const
{
    // With 100 bytes in the file, offset 90 and length 20, the first pread gives 10, the next
    // gives 0 at offset 100, and 10 is returned.
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw LocalFileError(path_, errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

PartFile::PartFile(std::string target, unsigned mode)
    : target_(std::move(target))
{
    // A unique name, so two downloads to one target never write into each other.
    for (int attempt = 0; attempt < 4 && fd_ < 0; ++attempt) {
        path_ = platform::unique_sibling(QByteArray::fromStdString(target_), "part").toStdString();
        if (!journal_entry_)
            journal_entry_ = std::make_unique<platform::InFlightRecord>(part_file_fields(path_));
        else
            journal_entry_->update(part_file_fields(path_));
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        // Only a name already taken is worth another try; the next round points the same journal
        // record at the new name.
        if (fd_ < 0 && errno != EEXIST)
            throw LocalFileError(target_, errno);
    }
    if (fd_ < 0)
        throw LocalFileError(target_, EEXIST);
}

PartFile::~PartFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(path_.c_str());
}

void PartFile::resize(std::uint64_t size)
{
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw LocalFileError(target_, errno);
}

void PartFile::write_at(std::uint64_t offset, const char* data, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(fd_, data + done, length - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw LocalFileError(target_, errno);
        }
        done += static_cast<std::size_t>(put);
    }
}

void PartFile::commit()
{
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close a descriptor number that may since
    // have been reused.
    fd_ = -1;
    if (::close(fd) != 0)
        throw LocalFileError(target_, errno);
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        throw LocalFileError(target_, errno);
    // Set last: if close or rename throws, the destructor still unlinks the part file.
    committed_ = true;
}

}  // namespace cvn::s3
