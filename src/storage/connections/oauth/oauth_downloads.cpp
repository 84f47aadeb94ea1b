// A drive file's version and its download, per kind.
#include "storage/connections/oauth/oauth_provider.h"

#include "cvn/platform/ascii_json.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/private/drive_urls.h"
#include "storage/connections/oauth/private/json_fields.h"
#include "storage/connections/oauth/private/streamed_download.h"

#include <QUrl>

namespace cvn {
namespace {

// The JSON of the Dropbox-API-Arg header: every character past printable
// ASCII escaped, so a name with line breaks or "ü" arrives whole in a header
// that carries ASCII only, and adds no header of its own.
QString dropbox_argument(const QString& path)
{
    return QStringLiteral("{\"path\": ") + QString::fromLatin1(platform::ascii_json_string(u'/' + path)) + u'}';
}

QString safe_download_url(const QJsonObject& item)
{
    const QString link = text_field(item, QStringLiteral("@microsoft.graph.downloadUrl")).value_or(QString());
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
        throw ConnectionError(QString::fromLatin1(UNSAFE_DOWNLOAD_URL));
    return QString::fromLatin1(url.toEncoded());
}

QString graph_tag(const QJsonObject& item)
{
    return text_field(item, QStringLiteral("eTag")).value_or(QString());
}

}  // namespace

FileVersion OAuthProvider::do_file_version(const QString& path, const OperationContext& context)
{
    const QString relative = checked_path(path);
    if (relative.isEmpty())
        throw ConnectionError(QString::fromLatin1(AMBIGUOUS_DRIVE_FILE));
    if (kind() != u"onedrive")
        return {listed_file(relative, context).size, {}};
    const QJsonObject item = api(graph_item_url(options_.endpoints.graph, relative), {}, {}, context);
    return {size_field(item, QStringLiteral("size")).value_or(0), graph_tag(item)};
}

bool OAuthProvider::do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                     const DownloadTerms& terms)
{
    const QString relative = checked_path(path);
    if (relative.isEmpty())
        throw ConnectionError(QString::fromLatin1(AMBIGUOUS_DRIVE_FILE));
    DownloadHooks hooks;
    hooks.before_chunk = [this] { check_connected(); };
    hooks.idle_limit = options_.idle_timeout;
    if (kind() == u"onedrive") {
        const QJsonObject item = api(graph_item_url(options_.endpoints.graph, relative), {}, {}, context);
        if (!terms.expected_tag.isEmpty() && graph_tag(item) != terms.expected_tag)
            throw ConnectionError(QStringLiteral("Cloud file changed during download."),
                                  QString::fromLatin1(STATUS_OFFLINE), ServiceFault::precondition_failed);
        // The address is pre-authorised: the token must not go to its host.
        stream_download(*transport_, {"GET", safe_download_url(item), {}}, local_file, context, terms, hooks);
        return true;
    }
    DownloadRequest request;
    if (kind() == u"google") {
        request.url = options_.endpoints.google_apis + QStringLiteral("/drive/v3/files/")
            + QString::fromLatin1(QUrl::toPercentEncoding(listed_file(relative, context).remote_id))
            + QStringLiteral("?alt=media");
    } else {
        request.method = "POST";
        request.url = options_.endpoints.dropbox_content + QStringLiteral("/2/files/download");
        request.headers.append({QStringLiteral("Dropbox-API-Arg"), dropbox_argument(relative)});
    }
    // No byte is written before the answer's status: a refused token is
    // refreshed and the request sent once more like any other call.
    authorized(
        [&](const HeaderFields& authorization) {
            DownloadRequest sent = request;
            sent.headers = authorization + request.headers;
            stream_download(*transport_, sent, local_file, context, terms, hooks);
            return QJsonObject();
        },
        context);
    return true;
}

}  // namespace cvn
