/*
 * Builds the Graph addresses, vets the next-page links Graph returns and escapes text for Drive
 * queries. The base address is a parameter throughout, so the builders and the link check work
 * from the same configured host.
 */
#include "storage/connections/oauth/private/drive_urls.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/oauth_provider.h"

#include <QUrl>

namespace cvn {
namespace {

int port_of(const QUrl& url)
{
    // Fills in the scheme's default, so a link that spells out 443 matches an https base without a
    // port. Other schemes give -1, which checked_next_link refuses.
    return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
}

}  // namespace

QString encoded_drive_path(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString graph_children_url(const QString& graph, const QString& path)
{
    if (path.isEmpty())
        return graph + QStringLiteral("/v1.0/me/drive/root/children?$top=200");
    return graph + QStringLiteral("/v1.0/me/drive/root:/") + encoded_drive_path(path)
        + QStringLiteral(":/children?$top=200");
}

QString graph_item_url(const QString& graph, const QString& path)
{
    // The closing colon ends the path, so a further segment can be appended.
    return graph + QStringLiteral("/v1.0/me/drive/root:/") + encoded_drive_path(path) + u':';
}

QString checked_next_link(const QString& link, const QString& graph)
{
    const QUrl next(link, QUrl::StrictMode);
    const QUrl home(graph);
    const bool same_origin = next.isValid() && next.userInfo().isEmpty()
        && next.scheme().toLower() == home.scheme().toLower() && next.host().toLower() == home.host().toLower()
        && port_of(next) == port_of(home) && port_of(home) > 0;
    if (!same_origin)
        throw ConnectionError(QString::fromLatin1(UNEXPECTED_PAGINATION));
    return QString::fromLatin1(next.toEncoded());
}

QString drive_query_text(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // "Bob's" becomes "Bob\'s"; an unescaped backslash could swallow the closing quote.
        if (c == u'\\' || c == u'\'')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace cvn
