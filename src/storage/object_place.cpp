/*
 * Gives endpoints one spelling and compares places by text alone. The comparison normalises
 * nothing itself, so both places must already hold normalised endpoints.
 */
#include "storage/object_place.h"

#include <QUrl>

namespace cvn {

QString normalised_endpoint(const QString& endpoint)
{
    QString text = endpoint.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return text.toLower();
    const QString scheme = url.scheme().toLower();
    const int default_port = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    QString result = scheme + QLatin1String("://") + url.host().toLower();
    if (url.port() != -1 && url.port() != default_port)
        result += u':' + QString::number(url.port());
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return result + path;
}

bool is_at_or_below(const ObjectPlace& inner, const ObjectPlace& outer)
{
    if (inner.endpoint != outer.endpoint || inner.bucket != outer.bucket)
        return false;
    // The added "/" keeps "photos2" from counting as below "photos".
    return outer.key.isEmpty() || inner.key == outer.key || inner.key.startsWith(outer.key + u'/');
}

}  // namespace cvn
