/*
 * Finds where a suffix starts by comparing the last dot with the run of leading dots, then cuts it
 * from the path's last component.
 */
#include "cvn/file_suffix.h"

namespace cvn {

qsizetype suffix_start(QStringView name)
{
    qsizetype leading_dots = 0;
    while (leading_dots < name.size() && name.at(leading_dots) == u'.')
        ++leading_dots;
    const qsizetype dot = name.lastIndexOf(u'.');
    // "..docx" has two leading dots and its last dot at 1, so the answer is -1.
    return dot < leading_dots ? -1 : dot;
}

QString file_suffix(const QString& path)
{
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = suffix_start(name);
    return dot < 0 ? QString() : name.mid(dot).toString().toLower();
}

}  // namespace cvn
