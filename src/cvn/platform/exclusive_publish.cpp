/*
 * Writes the content to a staged file in the target's folder, syncs it and only then gives it the
 * target's name: publish_exclusive by a hard link, write_new_file by a rename that does not
 * replace. Both carry one error value through their steps, so the first failure skips the later
 * ones and is what the caller gets.
 */
#include "cvn/platform/exclusive_publish.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/process_umask.h"
#include "cvn/platform/unique_sibling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace cvn::platform {
namespace {

// The new name must survive a crash as well as the content.
void sync_folder_of(const QString& path)
{
    const FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

const QString REDACTION_PREFIX = QStringLiteral(".cvn-redaction-");
const QString REDACTION_SUFFIX = QStringLiteral(".tmp");

QString staged_path(const QString& target, StagedName name)
{
    if (name == StagedName::sibling)
        return unique_sibling(target, "part");
    // Staying in the target's folder matters because a hard link cannot cross file systems.
    return QFileInfo(target).absoluteDir().filePath(REDACTION_PREFIX + QUuid::createUuid().toString(QUuid::Id128) +
                                                    REDACTION_SUFFIX);
}

}  // namespace

int write_new_file(const QString& target, const QByteArray& content, mode_t mode)
{
    const QByteArray path = QFile::encodeName(target);
    // Refused before the bytes are written: the rename below would refuse too.
    struct stat existing {};
    // lstat also counts a dangling link as taken. A target created after this check is still
    // caught by the rename.
    if (::lstat(path.constData(), &existing) == 0)
        return EEXIST;
    // Written under a private sibling name and renamed into place: a kill in
    // the middle leaves the sibling, never a partial file under the real name.
    const QByteArray staged = QFile::encodeName(unique_sibling(target, "part"));
    FileDescriptor file(::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.valid())
        return errno;
    int error = write_all(file.get(), content.constData(), std::size_t(content.size()));
    // fchmod ignores the umask, so it is taken off by hand: 0666 with a umask of 022 gives 0644.
    if (error == 0 && ::fchmod(file.get(), mode & ~process_umask()) != 0)
        error = errno;
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    // The file is closed even after a failure, but the result of close counts only when nothing
    // failed before.
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error == 0)
        error = rename_no_replace(QFile::decodeName(staged), target);
    // After a successful rename the staged name is gone, so only a failure has something to
    // remove.
    if (error != 0)
        ::unlink(staged.constData());
    else
        sync_folder_of(target);
    return error;
}

bool is_redaction_staged_name(const QString& name)
{
    // Must match what staged_path builds; the Id128 form of a UUID is 32 hex digits without
    // dashes.
    static const QRegularExpression pattern(QStringLiteral("^\\.cvn-redaction-[0-9a-f]{32}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

int publish_exclusive(const QString& target, const QByteArray& content, mode_t mode, StagedName staged_name,
                      LinkCall link_call)
{
    const QByteArray staged = QFile::encodeName(staged_path(target, staged_name));
    // Here open itself takes the umask off the mode.
    FileDescriptor file(::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!file.valid())
        return errno;

    int error = write_all(file.get(), content.constData(), std::size_t(content.size()));
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (const int closed = file.close(); error == 0)
        error = closed;
    // Once linked, both names refer to the same file, so unlinking the staged one leaves the
    // target complete.
    if (error == 0 && link_call(staged.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    ::unlink(staged.constData());
    if (error == 0)
        sync_folder_of(target);
    return error;
}

}  // namespace cvn::platform
