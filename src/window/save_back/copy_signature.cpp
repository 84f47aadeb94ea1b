/*
 * Reduces a stat result to a value that can be compared for equality. The path and handle variants
 * share one conversion, so both give equal signatures for the same unchanged file.
 */
#include "window/save_back/copy_signature.h"

#include <QFile>

namespace cvn {

CopySignature copy_signature_of(const struct stat& status)
{
    constexpr std::int64_t NS_PER_SECOND = 1000000000;
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return {platform::_file_identity(status),
            std::int64_t(status.st_ctim.tv_sec) * NS_PER_SECOND + status.st_ctim.tv_nsec};
}

std::optional<CopySignature> copy_signature(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return copy_signature_of(status);
}

std::optional<CopySignature> handle_signature(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return copy_signature_of(status);
}

}  // namespace cvn
