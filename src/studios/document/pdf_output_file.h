// The job's PDF written beside its destination as "<destination>.part" and
// moved into place at the end, never over anything that is already there.
#pragma once

#include "cvn/platform/file_descriptor.h"

#include <QString>

namespace cvn::studios {

class PdfOutputFile {
public:
    // Creates the folder of `destination` when missing and the partial file
    // exclusively: "<destination>.part", or a "<destination>.<32 hex>.part"
    // when a file of that name (the user's own) is there. Throws SystemFailure.
    explicit PdfOutputFile(QString destination);
    // Removes the partial file unless it was published; never a file this
    // object did not create.
    ~PdfOutputFile();
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;

    QString part_path() const { return part_; }
    int fd() const { return file_.get(); }

    // Flushes and closes the partial file and moves it to the destination, or
    // when a file took that name meanwhile to the first free "<stem>_<n>.pdf".
    // Returns the path written. Throws SystemFailure.
    QString publish();

private:
    QString destination_;
    QString part_;
    platform::FileDescriptor file_;
    bool published_ = false;
};

}  // namespace cvn::studios
