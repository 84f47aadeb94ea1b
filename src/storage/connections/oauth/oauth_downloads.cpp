// A drive file's version and its download, per kind.
#include "storage/connections/oauth/oauth_provider.h"

#include "cvn/platform/ascii_json.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/private/drive_urls.h"
#include "storage/connections/oauth/private/google_file.h"
#include "storage/connections/oauth/private/json_fields.h"
#include "storage/connections/oauth/private/streamed_download.h"

#include <QJsonDocument>
#include <QUrl>

namespace cvn {
namespace {

const QString NO_FILE = QString::fromLatin1(AMBIGUOUS_DRIVE_FILE);

[[noreturn]] void changed_meanwhile()
{
    throw ConnectionError(QStringLiteral("Cloud file changed during download."), QString::fromLatin1(STATUS_OFFLINE),
                          ServiceFault::precondition_failed);
}

void require_tag(const DownloadTerms& terms, const QString& tag)
{
    if (!terms.expected_tag.isEmpty() && tag != terms.expected_tag)
        changed_meanwhile();
}

// The JSON of the Dropbox-API-Arg header: every character past printable
// ASCII escaped, so a name with line breaks or "ü" arrives whole in a header
// that carries ASCII only, and adds no header of its own.
QString dropbox_argument(const QString& path)
{
    return QStringLiteral("{\"path\": ") + QString::fromLatin1(platform::ascii_json_string(u'/' + path)) + u'}';
}

QString dropbox_revision(const s3::HttpResponse& response)
{
    const QJsonDocument result =
        QJsonDocument::fromJson(QByteArray::fromStdString(response.header("dropbox-api-result")));
    return result.object().value(QStringLiteral("rev")).toString();
}

QString safe_download_url(const QJsonObject& item)
{
    const QString link = text_field(item, QStringLiteral("@microsoft.graph.downloadUrl")).value_or(QString());
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
        throw ConnectionError(QString::fromLatin1(UNSAFE_DOWNLOAD_URL));
    return QString::fromLatin1(url.toEncoded());
}

}  // namespace

FileVersion OAuthProvider::do_file_version(const QString& path, const OperationContext& context)
{
    const QString relative = checked_path(path);
    if (relative.isEmpty())
        throw ConnectionError(NO_FILE);
    QJsonObject answer;
    QString tag_name;
    if (kind() == u"onedrive") {
        answer = api(graph_item_url(options_.endpoints.graph, relative), {}, {}, context);
        tag_name = QStringLiteral("eTag");
    } else if (kind() == u"google") {
        const GoogleFile file = google_file(relative, context);
        answer = api(options_.endpoints.google_apis + QStringLiteral("/drive/v3/files/") + encoded_drive_path(file.id)
                         + QStringLiteral("?fields=size,version"),
                     {}, {}, context);
        tag_name = QStringLiteral("version");
    } else {
        answer = api(options_.endpoints.dropbox_api + QStringLiteral("/2/files/get_metadata"),
                     QJsonObject{{QStringLiteral("path"), u'/' + relative}}, {}, context);
        tag_name = QStringLiteral("rev");
    }
    const bool google = kind() == u"google";
    return {size_field(answer, QStringLiteral("size"), google).value_or(0),
            google ? QString::number(size_field(answer, tag_name, true).value_or(0))
                   : text_field(answer, tag_name).value_or(QString())};
}

bool OAuthProvider::do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                     const DownloadTerms& terms)
{
    const QString relative = checked_path(path);
    if (relative.isEmpty())
        throw ConnectionError(NO_FILE);
    DownloadHooks hooks;
    hooks.before_chunk = [this] { check_connected(); };
    if (kind() == u"onedrive") {
        const QJsonObject item = api(graph_item_url(options_.endpoints.graph, relative), {}, {}, context);
        require_tag(terms, text_field(item, QStringLiteral("eTag")).value_or(QString()));
        // The address is pre-signed: the token must not go to its host.
        stream_download(*transport_, {"GET", safe_download_url(item), {}}, local_file, context, terms, hooks);
        return true;
    }
    DownloadRequest request;
    if (kind() == u"google") {
        const GoogleFile file = google_file(relative, context);
        if (!terms.expected_tag.isEmpty())
            require_tag(terms, do_file_version(relative, context).tag);
        request.url = options_.endpoints.google_apis + QStringLiteral("/drive/v3/files/") + encoded_drive_path(file.id)
            + QStringLiteral("?alt=media");
    } else {
        request.method = "POST";
        request.url = options_.endpoints.dropbox_content + QStringLiteral("/2/files/download");
        request.headers.append({QStringLiteral("Dropbox-API-Arg"), dropbox_argument(relative)});
        hooks.before_commit = [&](const s3::HttpResponse& response) { require_tag(terms, dropbox_revision(response)); };
    }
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
