// One output image, written beside its name and moved there only when
// complete, never in place of anything: "<name>.part" is created exclusively
// and the finished file is moved without replacing; a name another run or
// the user takes meanwhile (or a "<name>.part" of theirs) moves it on to the
// next free name.
#pragma once

#include "cvn/platform/file_descriptor.h"

#include <QString>

namespace cvn {

class ImageOutputFile {
public:
    // Creates "<first free name>.part" among the names of `stem` and
    // `suffix` in `folder` (see _available_destination). Throws SystemFailure.
    ImageOutputFile(const QString& folder, const QString& stem, const QString& suffix);
    // Removes the ".part" file unless it was published: only the one this
    // object created, never a file of someone else.
    ~ImageOutputFile();
    ImageOutputFile(const ImageOutputFile&) = delete;
    ImageOutputFile& operator=(const ImageOutputFile&) = delete;

    int fd() const { return file_.get(); }
    QString part_path() const { return part_; }

    // Closes the file (reporting delayed write errors) and moves it to the
    // first free name from the planned one on; returns that name. Throws
    // SystemFailure, after which the destructor still removes the ".part".
    QString publish();

private:
    const QString folder_;
    const QString stem_;
    const QString suffix_;
    QString part_;
    int number_ = 1;
    platform::FileDescriptor file_;
    bool published_ = false;
};

}  // namespace cvn
