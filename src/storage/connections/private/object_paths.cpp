/*
 * Cleans provider paths and takes their last segment, which is the whole path when it has no
 * slash. Slashes and blanks are trimmed together, so "/ a/b /" becomes "a/b".
 */
#include "storage/connections/private/object_paths.h"

namespace cvn {

QString bare_path(const QString& path)
{
    QString cleaned = path;
    cleaned.replace(u'\\', u'/');
    while (!cleaned.isEmpty() && (cleaned.front() == u'/' || cleaned.front().isSpace()))
        cleaned.remove(0, 1);
    while (!cleaned.isEmpty() && (cleaned.back() == u'/' || cleaned.back().isSpace()))
        cleaned.chop(1);
    return cleaned;
}

QString last_segment(const QString& path)
{
    const QString bare = bare_path(path);
    return bare.mid(bare.lastIndexOf(u'/') + 1);
}

}  // namespace cvn
