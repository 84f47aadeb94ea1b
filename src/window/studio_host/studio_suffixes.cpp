/*
 * Takes the lower-cased suffix, dot included, from a file name.
 */
#include "window/studio_host/studio_suffixes.h"

namespace cvn {

QString name_suffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "README" and ".profile" have none; "a.tar.GZ" gives ".gz".
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

}  // namespace cvn
