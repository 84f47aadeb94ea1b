// The three drives' folder listings and the Drive folder and file lookups.
#include "storage/connections/oauth/oauth_provider.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/private/drive_urls.h"
#include "storage/connections/oauth/private/json_fields.h"
#include "storage/connections/oauth/private/listing_pages.h"

#include <QUrl>

namespace cvn {
namespace {

// The folder test compares the whole type, not a prefix, since Drive's own documents share the
// beginning of this string.
const QString DRIVE_FOLDER = QStringLiteral("application/vnd.google-apps.folder");
// Folders begin with this prefix too, so the test for it is only meaningful once folders have been
// dropped, as listed_file does.
const QString DRIVE_NATIVE = QStringLiteral("application/vnd.google-apps.");
// Drive returns just the fields named here. A field newly read in list_google must be added, and
// without nextPageToken every listing would end after its first page.
const QString DRIVE_FILE_FIELDS = QStringLiteral("nextPageToken,files(id,name,mimeType,size,modifiedTime,createdTime)");

// Values are percent-encoded, so a folder named "R&D" is sent as "R%26D" and does not start a new
// parameter. Names go in as they are and must already be fit for a URL.
QString drive_files_url(const QString& apis, const QList<QPair<QString, QString>>& query)
{
    QString url = apis + QStringLiteral("/drive/v3/files");
    QChar separator = u'?';
    for (const auto& [name, value] : query) {
        url += separator + name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = u'&';
    }
    return url;
}

// Turns an absent field into the same failure as one of the wrong type. An empty string is still
// returned, so callers that can't use one test for it themselves.
QString required_text(const QJsonObject& object, const QString& name)
{
    const std::optional<QString> text = text_field(object, name);
    if (!text)
        throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
    return *text;
}

// A missing size becomes 0 and a missing time "-", but a missing name fails the whole listing.
ProviderItem graph_row(const QJsonObject& item, bool is_dir)
{
    ProviderItem row;
    row.name = required_text(item, QStringLiteral("name"));
    row.is_dir = is_dir;
    row.size = size_field(item, QStringLiteral("size")).value_or(0);
    row.modified = time_field(item, QStringLiteral("lastModifiedDateTime"));
    row.created = time_field(item, QStringLiteral("createdDateTime"));
    return row;
}

// Presence alone answers the question, yet a facet that is there without being an object, null
// included, throws instead of counting as absent.
bool has_facet(const QJsonObject& item, const QString& facet)
{
    const auto value = item.constFind(facet);
    if (value == item.constEnd())
        return false;
    object_in(*value);
    return true;
}

}  // namespace

// Follows the next links page by page until a page has none. The first address is built here;
// later ones come from the service and are checked before use.
QList<ProviderItem> OAuthProvider::list_onedrive(const QString& folder, const OperationContext& context)
{
    const QString& graph = options_.endpoints.graph;
    QString url = graph_children_url(graph, folder);
    ListingPages pages(options_.listing_page_limit, options_.listing_row_limit);
    QList<ProviderItem> rows;
    while (true) {
        const QJsonObject page = api(url, {}, {}, context);
        // api tests the connection before it sends; this repeats the test because a disconnect may
        // have come while the request was running, and its rows must not be used then.
        check_connected();
        context.throw_if_cancelled();
        for (const QJsonValue& value : required_array(page, QStringLiteral("value"))) {
            const QJsonObject item = object_in(value);
            const bool is_dir = has_facet(item, QStringLiteral("folder"));
            // Items that carry neither facet are left out of the listing.
            if (is_dir || has_facet(item, QStringLiteral("file")))
                rows.append(graph_row(item, is_dir));
        }
        const std::optional<QString> next = text_field(page, QStringLiteral("@odata.nextLink"));
        if (!next)
            return rows;
        // The limits see the link and the rows gathered so far before another request is spent on
        // the next page.
        pages.next(*next, rows.size());
        // The next request carries the access token, so a link to any other origin has to fail
        // here.
        url = checked_next_link(*next, graph);
    }
}

// The first page and the later ones come from different addresses but have the same shape, so one
// loop reads both and fetches the next page at its end.
QList<ProviderItem> OAuthProvider::list_dropbox(const QString& folder, const OperationContext& context)
{
    const QString& host = options_.endpoints.dropbox_api;
    // Dropbox names its root by an empty path and everything else with a leading slash: "a/b" is
    // sent as "/a/b", the root as "".
    QJsonObject page = api(host + QStringLiteral("/2/files/list_folder"),
                           QJsonObject{{QStringLiteral("path"), folder.isEmpty() ? QString() : u'/' + folder},
                                       {QStringLiteral("recursive"), false}},
                           {}, context);
    ListingPages pages(options_.listing_page_limit, options_.listing_row_limit);
    QList<ProviderItem> rows;
    while (true) {
        check_connected();
        context.throw_if_cancelled();
        for (const QJsonValue& value : required_array(page, QStringLiteral("entries"))) {
            const QJsonObject entry = object_in(value);
            const QString tag = required_text(entry, QStringLiteral(".tag"));
            // Entries with other tags, such as deleted ones, are no rows.
            if (tag != u"folder" && tag != u"file")
                continue;
            ProviderItem row;
            row.name = required_text(entry, QStringLiteral("name"));
            row.is_dir = tag == u"folder";
            row.size = size_field(entry, QStringLiteral("size")).value_or(0);
            row.modified = time_field(entry, QStringLiteral("server_modified"));
            rows.append(std::move(row));
        }
        // A page without has_more counts as the last one.
        if (!flag_field(page, QStringLiteral("has_more")).value_or(false))
            return rows;
        // Once more rows are announced the cursor is required; returning without it would pass off
        // a partial listing as complete.
        const QString cursor = required_text(page, QStringLiteral("cursor"));
        pages.next(cursor, rows.size());
        page = api(host + QStringLiteral("/2/files/list_folder/continue"),
                   QJsonObject{{QStringLiteral("cursor"), cursor}}, {}, context);
    }
}

// Drive addresses folders by id, so the path is walked from the root with one request a segment:
// "a/b" looks for "a" in "root", then for "b" in the id that gave. An empty path returns "root"
// without a request.
QString OAuthProvider::google_folder_id(const QString& folder, const OperationContext& context)
{
    QString current = QStringLiteral("root");
    for (const QString& segment : folder.split(u'/', Qt::SkipEmptyParts)) {
        // Both the id and the name stand between single quotes and are escaped, so a folder called
        // "Bob's" can't end the text early.
        const QString query = u'\'' + drive_query_text(current) + QStringLiteral("' in parents and name = '")
            + drive_query_text(segment)
            + QStringLiteral("' and mimeType = 'application/vnd.google-apps.folder' and trashed = false");
        const QJsonObject answer = api(drive_files_url(options_.endpoints.google_apis,
                                                       {{QStringLiteral("q"), query},
                                                        {QStringLiteral("fields"), QStringLiteral("files(id,name)")},
                                                        {QStringLiteral("pageSize"), QStringLiteral("1000")}}),
                                       {}, {}, context);
        check_connected();
        const QJsonArray matches = required_array(answer, QStringLiteral("files"));
        // Drive allows siblings of the same name. None and several are both refused, because
        // picking one could list the wrong folder.
        if (matches.size() != 1)
            throw ConnectionError(QString::fromLatin1(AMBIGUOUS_DRIVE_FOLDER));
        current = required_text(object_in(matches.first()), QStringLiteral("id"));
        // An empty id would otherwise become the parent in the next query.
        if (current.isEmpty())
            throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
    }
    return current;
}

// Resolves the folder to its id first, then pages through its children with the same query and a
// changing page token.
QList<ProviderItem> OAuthProvider::list_google(const QString& folder, const OperationContext& context)
{
    const QString parent = google_folder_id(folder, context);
    const QString query = u'\'' + drive_query_text(parent) + QStringLiteral("' in parents and trashed = false");
    ListingPages pages(options_.listing_page_limit, options_.listing_row_limit);
    QString token;
    QList<ProviderItem> rows;
    while (true) {
        QList<QPair<QString, QString>> parameters{{QStringLiteral("q"), query},
                                                  {QStringLiteral("fields"), DRIVE_FILE_FIELDS},
                                                  {QStringLiteral("pageSize"), QStringLiteral("1000")}};
        // The first request has no token to send.
        if (!token.isEmpty())
            parameters.append({QStringLiteral("pageToken"), token});
        const QJsonObject page = api(drive_files_url(options_.endpoints.google_apis, parameters), {}, {}, context);
        check_connected();
        context.throw_if_cancelled();
        for (const QJsonValue& value : required_array(page, QStringLiteral("files"))) {
            const QJsonObject file = object_in(value);
            ProviderItem row;
            row.name = required_text(file, QStringLiteral("name"));
            row.mime = text_field(file, QStringLiteral("mimeType")).value_or(QString());
            row.is_dir = row.mime == DRIVE_FOLDER;
            // Drive sends sizes as strings of digits, hence the last argument. Files without a
            // size get 0.
            row.size = size_field(file, QStringLiteral("size"), true).value_or(0);
            row.modified = time_field(file, QStringLiteral("modifiedTime"));
            row.created = time_field(file, QStringLiteral("createdTime"));
            row.remote_id = required_text(file, QStringLiteral("id"));
            rows.append(std::move(row));
        }
        const std::optional<QString> next = text_field(page, QStringLiteral("nextPageToken"));
        // An empty token also ends the listing: sent on, it would be left out of the parameters
        // above and fetch the first page again.
        if (!next || next->isEmpty())
            return rows;
        pages.next(*next, rows.size());
        token = *next;
    }
}

// Finds a file by listing its parent: "a/b.txt" looks for "b.txt" in "a", while "b.txt" has no
// slash and is looked for in the root.
ProviderItem OAuthProvider::listed_file(const QString& path, const OperationContext& context)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const QList<ProviderItem> rows = do_list(slash < 0 ? QString() : path.left(slash), context);
    const ProviderItem* found = nullptr;
    for (const ProviderItem& row : rows) {
        // A folder of the same name is passed over and does not make the file ambiguous.
        if (row.is_dir || row.name != name)
            continue;
        // The scan goes on after a match so that a second one is noticed.
        if (found != nullptr)
            throw ConnectionError(QString::fromLatin1(AMBIGUOUS_DRIVE_FILE));
        // Points into rows, which stays unchanged until the copy is returned.
        found = &row;
    }
    // Only a missing file carries the not_found fault, which lets callers tell it from duplicates
    // despite the shared text.
    if (found == nullptr)
        throw ConnectionError(QString::fromLatin1(AMBIGUOUS_DRIVE_FILE), QString::fromLatin1(STATUS_OFFLINE),
                              ServiceFault::not_found);
    // Only list_google fills in the type, so rows of the other drives have an empty one and pass.
    if (found->mime.startsWith(DRIVE_NATIVE))
        throw ConnectionError(QString::fromLatin1(NATIVE_DRIVE_DOCUMENT));
    return *found;
}

}  // namespace cvn
