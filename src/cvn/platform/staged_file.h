// A new file written beside its target and moved into place only when
// complete, so that a failed or cancelled write never leaves a half-written
// file under the target's name nor harms the file already there.
#pragma once

#include "cvn/platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/types.h>

namespace cvn::platform {

class StagedFile {
public:
    // Until commit() the file is readable by its owner only.
    static constexpr mode_t PRIVATE_MODE = 0600;

    // Creates "<target>.<32 hex>.part" exclusively (O_CREAT|O_EXCL, never
    // through a link) with `mode` (less the umask). Throws SystemFailure
    // naming the target.
    explicit StagedFile(const QString& target, mode_t mode = PRIVATE_MODE);
    // The same for the entry `name` (its bytes, which need not be text) of
    // the folder open as `folder_fd`, which must stay open while this object
    // lives; `shown` names the target in messages.
    StagedFile(int folder_fd, const QByteArray& name, const QString& shown, mode_t mode = PRIVATE_MODE);
    // Removes the staged file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int fd() const { return file_.get(); }
    // The staged file's path, relative to the folder for the second form.
    QString path() const;

    // Closes the file, reporting delayed write errors. Throws SystemFailure.
    void close();
    // Renames the closed file over the target, replacing a file there in one
    // step (a link at the target is replaced, never written through). Throws
    // SystemFailure; the staged file is then still removed by the destructor.
    void commit();
    // Renames the closed file to the target only while nothing is there;
    // throws SystemFailure (EEXIST when something is), the staged file then
    // still removed by the destructor.
    void commit_no_replace();

private:
    int folder_fd_;
    QByteArray target_;
    QByteArray staged_;
    QString shown_;
    FileDescriptor file_;
    bool committed_ = false;
};

}  // namespace cvn::platform
