/*
 * Opens a local file once and serves byte ranges of it as request bodies. All bodies of one
 * UploadSource read through its single descriptor, each with its own position. The identity taken
 * at opening is compared again on demand, and by a body at its last bytes if it was asked to.
 */
#include "storage/connections/upload_source.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_http.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/private/object_write_texts.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn {
namespace {

[[noreturn]] void changed_during_upload()
{
    throw CloudWriteError(QString::fromUtf8(CHANGED_DURING_UPLOAD));
}

// Borrows the source and its descriptor and closes neither. position_ counts from the start of the
// range, not of the file.
class SourceRange final : public s3::RequestBody {
public:
    SourceRange(const UploadSource& source, int fd, std::string path, qint64 offset, qint64 length,
                bool check_at_end)
        : source_(source)
        , fd_(fd)
        , path_(std::move(path))
        , offset_(offset)
        , length_(length)
        , check_at_end_(check_at_end)
    {
    }

    std::uint64_t size() const override { return std::uint64_t(length_); }

    std::size_t read(char* buffer, std::size_t max) override
    {
        // With length_ 10, position_ 8 and max 4096 this asks for 2 bytes, so a read never runs
        // past the range.
        const qint64 wanted = std::min<qint64>(qint64(max), length_ - position_);
        if (wanted == 0)
            return 0;
        ssize_t got = 0;
        do {
            // pread takes an explicit offset and leaves the descriptor's own alone, so bodies
            // sharing it do not move each other. A call interrupted by a signal is repeated.
            got = ::pread(fd_, buffer, std::size_t(wanted), off_t(offset_ + position_));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            throw s3::LocalFileError(path_, errno);
        // At least one byte was wanted, so 0 means the file now ends inside the range.
        if (got == 0)
            changed_during_upload();
        position_ += got;
        // Checked before the last bytes go out, so a torn body is never completed.
        if (position_ == length_ && check_at_end_ && !source_.unchanged())
            changed_during_upload();
        return std::size_t(got);
    }

    // A resend starts again at offset_, and the end check runs again with it.
    void rewind() override { position_ = 0; }

private:
    const UploadSource& source_;
    int fd_;
    std::string path_;
    qint64 offset_;
    qint64 length_;
    bool check_at_end_;
    qint64 position_ = 0;
};

}  // namespace

UploadSource::UploadSource(const QString& path)
    : path_(path)
    , fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (!fd_.valid())
        throw s3::LocalFileError(QFile::encodeName(path).toStdString(), error);
    const auto identity = platform::handle_identity(fd_.get());
    if (!identity)
        throw s3::LocalFileError(QFile::encodeName(path).toStdString(), errno);
    identity_ = *identity;
}

bool UploadSource::unchanged() const
{
    // The handle shows changes made to the opened file itself; the path test shows another file
    // put in its place.
    return platform::handle_identity(fd_.get()) == identity_ && platform::_file_still_matches(path_, identity_);
}

std::shared_ptr<s3::RequestBody> UploadSource::body(qint64 offset, qint64 length, bool check_at_end) const
{
    return std::make_shared<SourceRange>(*this, fd_.get(), QFile::encodeName(path_).toStdString(), offset, length,
                                         check_at_end);
}

}  // namespace cvn
