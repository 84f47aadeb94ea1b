/*
 * Creates a uniquely named file beside the target, then renames it or removes it. The constructor
 * opens it, the caller writes through fd(), and either commit closes and renames. The committed_
 * flag tells the destructor whether the staged name is still its own to remove.
 */
#include "cvn/platform/staged_file.h"

#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace cvn::platform {

StagedFile::StagedFile(const QString& target, mode_t mode)
    : StagedFile(AT_FDCWD, QFile::encodeName(target), target, mode)
{
}

// Members initialise in declaration order, so staged_ is ready when openat needs it.
StagedFile::StagedFile(int folder_fd, const QByteArray& name, const QString& shown, mode_t mode)
    : folder_fd_(folder_fd)
    , target_(name)
    , staged_(unique_sibling(name, "part"))
    , shown_(shown)
    , file_(::openat(folder_fd, staged_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode))
{
    if (!file_.valid())
        throw SystemFailure::on_path(errno, shown_);
}

StagedFile::~StagedFile()
{
    if (!committed_)
        ::unlinkat(folder_fd_, staged_.constData(), 0);
}

QString StagedFile::path() const
{
    return QFile::decodeName(staged_);
}

void StagedFile::close()
{
    if (const int error = file_.close(); error != 0)
        throw SystemFailure::on_path(error, shown_);
}

void StagedFile::commit()
{
    // Closing first lets a delayed write error stop the rename.
    close();
    if (::renameat(folder_fd_, staged_.constData(), folder_fd_, target_.constData()) != 0)
        throw SystemFailure::on_path(errno, shown_);
    committed_ = true;
}

void StagedFile::commit_no_replace()
{
    close();
    if (const int error = rename_file_no_replace_at(folder_fd_, staged_, target_); error != 0)
        throw SystemFailure::on_path(error, shown_);
    // Set only after the rename succeeded, so a failed one still gets cleaned up.
    committed_ = true;
}

}  // namespace cvn::platform
