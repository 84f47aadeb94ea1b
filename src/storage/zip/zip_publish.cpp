/*
 * Hands a finished archive to a local destination by a rename that refuses an existing target.
 * When the two lie on different file systems, the bytes are copied into a staged file for the
 * target and that file is renamed instead. Both routes end in the same check of the rename's
 * error.
 */
#include "storage/zip/zip_publish.h"

#include "cvn/errors.h"
#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "storage/zip/zip_texts.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cvn {

namespace {

constexpr std::size_t PUBLISH_COPY_CHUNK = std::size_t(8) << 20;

void throw_unless_moved(int error, const QString& from, const QString& target)
{
    if (error == EEXIST)
        throw AlreadyExistsError(item_exists_text(target));
    if (error != 0)
        throw platform::SystemFailure::on_paths(error, from, target);
}

void copy_beside(const QString& archive, const QString& target)
{
    const platform::FileDescriptor source(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw platform::SystemFailure::on_path(errno, archive);
    platform::StagedFile staged(target, 0666);
    platform::FileChunkCopier copier(source.get(), staged.fd());
    qint64 copied = 0;
    while ((copied = copier.copy_next(PUBLISH_COPY_CHUNK)) > 0) {
    }
    // A failed copy comes back as the negated errno, so -28 is reported as error 28; zero means
    // the end of the source.
    if (copied < 0)
        throw platform::SystemFailure::on_path(int(-copied), target);
    // The bytes must be on disk before the rename gives them the target's name.
    if (::fsync(staged.fd()) != 0)
        throw platform::SystemFailure::on_path(errno, target);
    staged.close();
    throw_unless_moved(platform::rename_no_replace(staged.path(), target), staged.path(), target);
}

}  // namespace

void publish_archive(const QString& archive, const QString& target)
{
    const int error = platform::rename_no_replace(archive, target);
    if (error == EXDEV)
        copy_beside(archive, target);
    else
        throw_unless_moved(error, archive, target);
}

}  // namespace cvn
