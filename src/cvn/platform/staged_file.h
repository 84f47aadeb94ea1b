// A new file written beside its target and moved into place only when
// complete, so that a failed or cancelled write never leaves a half-written
// file under the target's name nor harms the file already there.
#pragma once

#include "cvn/platform/file_descriptor.h"

#include <QString>

#include <sys/types.h>

namespace cvn::platform {

class StagedFile {
public:
    // Creates "<target>.<32 hex>.part" exclusively (O_CREAT|O_EXCL, never
    // through a link), readable by the owner only until commit() gives it its
    // final mode. Throws SystemFailure naming the target.
    explicit StagedFile(const QString& target);
    // Removes the staged file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int fd() const { return file_.get(); }
    const QString& path() const { return path_; }

    // Closes the file, reporting delayed write errors. Throws SystemFailure.
    void close();
    // Renames the closed file over the target, replacing a file there in one
    // step (a link at the target is replaced, never written through). Throws
    // SystemFailure; the staged file is then still removed by the destructor.
    void commit();

private:
    QString target_;
    QString path_;
    FileDescriptor file_;
    bool committed_ = false;
};

}  // namespace cvn::platform
