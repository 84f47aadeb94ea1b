#include "cvn/platform/staged_file.h"

#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

constexpr mode_t STAGED_MODE = 0600;

}  // namespace

StagedFile::StagedFile(const QString& target)
    : target_(target)
    , path_(unique_sibling(target, "part"))
    , file_(::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   STAGED_MODE))
{
    if (!file_.valid())
        throw SystemFailure::on_path(errno, target_);
}

StagedFile::~StagedFile()
{
    if (!committed_)
        ::unlink(QFile::encodeName(path_).constData());
}

void StagedFile::close()
{
    if (const int error = file_.close(); error != 0)
        throw SystemFailure::on_path(error, target_);
}

void StagedFile::commit()
{
    close();
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
        throw SystemFailure::on_path(errno, target_);
    committed_ = true;
}

}  // namespace cvn::platform
