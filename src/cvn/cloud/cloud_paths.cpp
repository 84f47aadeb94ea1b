#include "cvn/cloud/cloud_paths.h"

#include "cvn/errors.h"

namespace cvn::cloud {

QStringList cloud_path_parts(const QString& path, const QString& escape_message)
{
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    QStringList parts;
    for (const QString& part : normalized.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            throw ValueError(escape_message);
        if (part != u".")
            parts.append(part);
    }
    return parts;
}

QString trimmed_cloud_path(const QString& path)
{
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    qsizetype start = 0;
    qsizetype end = normalized.size();
    while (start < end && normalized.at(start) == u'/')
        ++start;
    while (end > start && normalized.at(end - 1) == u'/')
        --end;
    return normalized.mid(start, end - start);
}

}  // namespace cvn::cloud
