#include "cvn/platform/exclusive_publish.h"

#include "cvn/platform/file_descriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

QString staged_name(const QString& target)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray bytes(reinterpret_cast<const char*>(random), sizeof random);
    return target + '.' + QString::fromLatin1(bytes.toHex()) + QStringLiteral(".part");
}

int write_all(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// The new name must survive a crash as well as the content.
void sync_folder_of(const QString& path)
{
    const FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

}  // namespace

int publish_exclusive(const QString& target, const QByteArray& content, mode_t mode)
{
    const QByteArray staged = QFile::encodeName(staged_name(target));
    FileDescriptor file(::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!file.valid())
        return errno;

    int error = write_all(file.get(), content);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error == 0 && ::link(staged.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    ::unlink(staged.constData());
    if (error == 0)
        sync_folder_of(target);
    return error;
}

}  // namespace cvn::platform
