/*
 * Makes output names in two steps: output_stem() derives a stem from the typed name, then
 * _available_destination() tries numbered paths on disk until one is free. Nothing is reserved or
 * created here.
 */
#include "studios/image/output_names.h"

#include <QFile>

#include <sys/stat.h>

namespace cvn {

namespace {

QString without_last_extension(const QString& name)
{
    // Leading dots belong to the name (".holiday" has no extension).
    qsizetype first = 0;
    while (first < name.size() && name[first] == u'.')
        ++first;
    const qsizetype dot = name.lastIndexOf(u'.');
    // For ".holiday" `first` is 1 and `dot` is 0, so the name stays whole; "a.b.png" becomes
    // "a.b".
    return dot > first ? name.left(dot) : name;
}

QString candidate_path(const QString& folder, const QString& stem, const QString& suffix, int number)
{
    const QString numbered = number == 1 ? stem : stem + u'_' + QString::number(number);
    return folder + u'/' + numbered + suffix;
}

bool anything_at(const QString& path)
{
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

QString output_stem(const QString& base_name, int index, int count)
{
    const QString stem = without_last_extension(base_name);
    return count > 1 ? stem + u'_' + QString::number(index + 1) : stem;
}

OutputName _available_destination(const QString& folder, const QString& stem, const QString& suffix, int from)
{
    int number = from;
    while (anything_at(candidate_path(folder, stem, suffix, number)))
        ++number;
    return {candidate_path(folder, stem, suffix, number), number};
}

}  // namespace cvn
