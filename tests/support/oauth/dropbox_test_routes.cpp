// Dropbox API v2: list_folder and its continue with cursors on the API host,
// and the download on the content host, its argument in the Dropbox-API-Arg header.
#include "support/oauth/oauth_test_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace cvn::test::oauth {
namespace {

// Both routes try this answer first, so a call with a dead token and a malformed argument gets
// 401, not 400.
OAuthAnswer dropbox_unauthorized()
{
    return OAuthAnswer::json({{"error_summary", "invalid_access_token/"},
                              {"error", QJsonObject{{".tag", "invalid_access_token"}}}},
                             401);
}

// Dropbox words a malformed call as plain text with status 400.
OAuthAnswer bad_request(const std::string& call, const std::string& problem)
{
    return OAuthAnswer::text(400, "Error in call to API function \"" + call + "\": " + problem);
}

// 409 with a route error: "path/not_found" and the like.
OAuthAnswer path_error(const char* tag)
{
    // The tag appears twice, in the summary and nested under "path": "not_found" gives the summary
    // "path/not_found/..".
    return OAuthAnswer::json({{"error_summary", QStringLiteral("path/%1/..").arg(QString::fromLatin1(tag))},
                              {"error", QJsonObject{{".tag", "path"}, {"path", QJsonObject{{".tag", QString::fromLatin1(tag)}}}}}},
                             409);
}

// Yields nothing for empty text, broken JSON and valid JSON whose top level is an array, so
// callers may read fields without checking the shape again. A missing field then reads as an
// undefined value, which isString() rejects.
std::optional<QJsonObject> json_object(const std::string& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Shared by the listing and the download's result header, so both describe an item identically.
// The index must be a valid item index; it is not checked here.
QJsonObject entry_json(const OAuthTestContent& content, int index)
{
    const ContentItem& item = content.at(index);
    const QString path = content.path_of(index);
    QJsonObject json{{".tag", item.is_dir ? "folder" : "file"},
                     {"name", item.name},
                     {"id", QString::fromStdString(item.id)},
                     {"path_lower", path.toLower()},
                     {"path_display", path}};
    if (!item.is_dir) {
        const QString modified = service_time(OAuthKind::dropbox, item.modified);
        json.insert("client_modified", modified);
        json.insert("server_modified", modified);
        // The item index ends the revision, so it differs between items and stays the same over
        // repeated calls.
        json.insert("rev", QStringLiteral("a1c10ce0dd78%1").arg(index));
        // QJsonValue has no unsigned 64-bit constructor, hence the cast to qint64.
        json.insert("size", static_cast<qint64>(item.bytes.size));
        json.insert("is_downloadable", true);
    }
    return json;
}

}  // namespace

// Serves both the first call and its continue. The two differ only in how they obtain the
// position; from there on they share the same paging code.
OAuthAnswer dropbox_list_folder(ServerState& state, const OAuthRequest& request, const NextChoice& next)
{
    const bool resumed = request.raw_path.ends_with("/continue");
    const std::string call = resumed ? "files/list_folder/continue" : "files/list_folder";
    if (!state.accounts.authorized(OAuthKind::dropbox, request.header("authorization")))
        return dropbox_unauthorized();
    if (request.header("content-type") != "application/json")
        return bad_request(call, "Bad HTTP \"Content-Type\" header: \"" + request.header("content-type")
                                     + "\". Expecting one of \"application/json\".");
    const auto arguments = json_object(request.body);
    if (!arguments)
        return bad_request(call, "request body: could not decode input as JSON");
    const OAuthTestContent& content = state.content(OAuthKind::dropbox);
    // Starts at the root, item 0, with offset 0. A first call replaces only the folder, while a
    // continue replaces the whole position with the stored one.
    PagePosition position{OAuthKind::dropbox, 0, std::nullopt, 0};
    std::string cursor;
    if (resumed) {
        cursor = arguments->value("cursor").toString().toStdString();
        const auto found = state.page(cursor);
        // The stored folder is an index into one service's content, so the kind must match before
        // it is used to look up an item here.
        if (!found || found->kind != OAuthKind::dropbox)
            return OAuthAnswer::json({{"error_summary", "reset/.."}, {"error", QJsonObject{{".tag", "reset"}}}}, 409);
        position = *found;
    } else {
        // Tests the type and not emptiness, because an empty string is a valid path that names the
        // root.
        if (!arguments->value("path").isString())
            return bad_request(call, "request body: missing required field 'path'");
        const QString path = arguments->value("path").toString();
        // Must come before the pattern check, which would also refuse "/" for its trailing slash
        // but with a less precise message.
        if (path == QLatin1String("/"))
            return bad_request(call, "request body: path: Specify the root folder as an empty string rather than as \"/\".");
        // "/a/b" passes, while "a/b" and "/a/" are refused. The check is needed because find()
        // skips empty segments and would resolve all three to the same item.
        if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))))
            return bad_request(call, "request body: path: '" + path.toStdString() + "' did not match pattern");
        if (arguments->value("recursive").toBool())
            return bad_request(call, "request body: recursive: these servers list one level only");
        position.folder = content.find(path);
        if (position.folder < 0)
            return path_error("not_found");
        if (!content.at(position.folder).is_dir)
            return path_error("not_folder");
    }
    const auto& children = content.at(position.folder).children;
    const std::size_t page_size = static_cast<std::size_t>(state.options.dropbox_page_size);
    QJsonArray entries;
    // children holds item indices, and i is a place in that list. With offset 2, a page size of 2
    // and five children, this lists places 2 and 3. An offset at the end gives an empty page.
    for (std::size_t i = position.offset; i < children.size() && i < position.offset + page_size; ++i)
        entries.append(entry_json(content, children[i]));
    // An empty token means that no further page follows; its presence alone decides has_more
    // below.
    const auto token = state.next_token(position, page_size, children.size(), cursor, next);
    // The last page still carries a cursor, for a later continue to see changes.
    const std::string answer_cursor = token ? *token : state.new_page_token({OAuthKind::dropbox, position.folder,
                                                                              std::nullopt, children.size()});
    // has_more must come from token and not from answer_cursor, which is filled in on the last
    // page as well.
    return OAuthAnswer::json({{"entries", entries},
                              {"cursor", QString::fromStdString(answer_cursor)},
                              {"has_more", token.has_value()}});
}

// The argument comes from a header, and the request body is not read.
OAuthAnswer dropbox_download(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    const std::string call = "files/download";
    if (!state.accounts.authorized(OAuthKind::dropbox, request.header("authorization")))
        return dropbox_unauthorized();
    const std::string content_type = request.header("content-type");
    // An empty content type is accepted here, unlike in the listing, which insists on JSON.
    if (!content_type.empty() && content_type != "application/octet-stream"
        && content_type != "text/plain; charset=dropbox-cors-hack")
        return bad_request(call, "Bad HTTP \"Content-Type\" header: \"" + content_type
                                     + "\". Expecting one of \"application/octet-stream\", \"text/plain; "
                                       "charset=dropbox-cors-hack\".");
    const auto arguments = json_object(request.header("dropbox-api-arg"));
    if (!arguments || !arguments->value("path").isString())
        return bad_request(call, "HTTP header \"Dropbox-API-Arg\": could not decode input as JSON");
    const OAuthTestContent& content = state.content(OAuthKind::dropbox);
    const QString path = arguments->value("path").toString();
    // find() would take "" as the root and "a/b" as "/a/b", so a path without a leading slash is
    // turned into "not found" before the lookup. "/" does reach the root and is then refused as a
    // folder.
    const int index = path.startsWith(QLatin1Char('/')) ? content.find(path) : -1;
    if (index < 0)
        return path_error("not_found");
    if (content.at(index).is_dir)
        return path_error("not_file");
    OAuthAnswer answer = file_answer(content.at(index).bytes, "application/octet-stream");
    // The body is taken up by the file's bytes, so the metadata travels in a header, with the same
    // fields as a listing entry.
    answer.headers.emplace_back("Dropbox-API-Result", ascii_json(entry_json(content, index)));
    return answer;
}

}  // namespace cvn::test::oauth
