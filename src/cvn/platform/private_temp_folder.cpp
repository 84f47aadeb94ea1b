/*
 * Derives the temporary folder's path from the cache home or the home folder, and on request makes
 * it private. The path alone can be computed without touching the disk.
 */
#include "cvn/platform/private_temp_folder.h"

#include "cvn/platform/private_folder.h"

#include <QDir>

#include <unistd.h>

namespace cvn::platform {

PrivateTempSource PrivateTempSource::current()
{
    return {qEnvironmentVariable("XDG_CACHE_HOME"), QDir::homePath(), ::getuid()};
}

QString private_temp_folder_path(const PrivateTempSource& source)
{
    // A relative $XDG_CACHE_HOME is invalid and ignored, as the XDG base
    // directory rules say.
    const QString cache = !source.cache_home.isEmpty() && QDir::isAbsolutePath(source.cache_home)
                              ? source.cache_home
                              : source.home + QStringLiteral("/.cache");
    // With home "/home/u" and a cache home of "cache", which is relative, this gives
    // "/home/u/.cache/Corvane/tmp".
    return QDir::cleanPath(cache + QStringLiteral("/Corvane/tmp"));
}

QString private_temp_folder(const PrivateTempSource& source)
{
    const QString folder = private_temp_folder_path(source);
    // Runs on each call, so a folder deleted since the last one is made again.
    make_private_folder(folder, source.user);
    return folder;
}

}  // namespace cvn::platform
