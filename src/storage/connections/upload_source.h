// A local file opened for an upload to a connection, with the identity it had
// when it was opened, so the upload can prove that what it sent is one
// version of the file.
#pragma once

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/file_identity.h"

#include <QString>

#include <memory>

namespace cvn::s3 {
class RequestBody;
}

namespace cvn {

class UploadSource {
public:
    // Opens the file and takes its identity from the handle. Throws
    // s3::LocalFileError when it cannot.
    explicit UploadSource(const QString& path);
    UploadSource(const UploadSource&) = delete;
    UploadSource& operator=(const UploadSource&) = delete;

    qint64 size() const { return identity_.size; }
    // The open handle and the path both still show the first identity.
    bool unchanged() const;
    // The bytes [offset, offset + length), read as the client sends them. A
    // file that ends early throws CloudWriteError (changed during upload); so
    // does reaching the end when `check_at_end` is set and the file is no
    // longer unchanged(). The source must outlive the body.
    std::shared_ptr<s3::RequestBody> body(qint64 offset, qint64 length, bool check_at_end) const;

private:
    QString path_;
    platform::FileDescriptor fd_;
    platform::FileIdentity identity_;
};

}  // namespace cvn
