// Google Drive API v3: files.list by parent (and a folder look-up by name),
// answering only the fields asked for, and files.get with alt=media.
#include "support/oauth/oauth_test_routes.h"

#include "support/oauth/drive_query.h"
#include "support/s3/s3_test_wire.h"

#include <QJsonArray>
#include <QStringList>

#include <cstdlib>

namespace cvn::test::oauth {
namespace {

// Largest `pageSize` accepted; a greater one is refused, not cut down to this.
constexpr int DRIVE_MAX_PAGE_SIZE = 1000;
constexpr char NATIVE_PREFIX[] = "application/vnd.google-apps.";

const QStringList& known_file_fields()
{
    static const QStringList fields = {"kind", "id", "name", "mimeType", "size", "modifiedTime", "createdTime", "parents"};
    return fields;
}

const QStringList& default_file_fields()
{
    static const QStringList fields = {"kind", "id", "name", "mimeType"};
    return fields;
}

OAuthAnswer drive_error(int status, const QString& reason, const QString& message)
{
    return OAuthAnswer::json(
        {{"error", QJsonObject{{"code", status},
                               {"message", message},
                               {"errors", QJsonArray{QJsonObject{{"domain", "global"}, {"reason", reason}, {"message", message}}}}}}},
        status);
}

// Unlike `drive_error`, this body has a `status` text and no `errors` list.
OAuthAnswer drive_unauthorized()
{
    return OAuthAnswer::json({{"error", QJsonObject{{"code", 401},
                                                    {"message", "Request had invalid authentication credentials."},
                                                    {"status", "UNAUTHENTICATED"}}}},
                             401);
}

OAuthAnswer invalid(const QString& what)
{
    return drive_error(400, "invalid", QStringLiteral("Invalid Value: %1").arg(what));
}

// The fields of a list request: whether nextPageToken is asked for and which
// file fields; absent when the selection names anything Drive would refuse.
struct ListFields {
    // The defaults serve a request without a `fields` parameter: the page token is included and
    // each file has the four default fields.
    bool next_page_token = true;
    QStringList file_fields = default_file_fields();
};

// One unknown name refuses the whole list. An empty list is refused too, since splitting it gives
// one empty name, which is not a known field.
std::optional<QStringList> file_fields_of(const QString& list)
{
    QStringList fields;
    for (const QString& name : list.split(QLatin1Char(','))) {
        const QString trimmed = name.trimmed();
        if (!known_file_fields().contains(trimmed))
            return std::nullopt;
        fields.append(trimmed);
    }
    return fields;
}

// Cuts the selection at commas outside parentheses, then judges each part:
// "nextPageToken,files(id,name)" gives two parts, and the comma between id and name is left to
// `file_fields_of`.
std::optional<ListFields> list_fields_of(const std::string& text)
{
    if (text.empty())
        return ListFields{};
    // An explicit selection starts with nothing chosen, so "files(id)" alone switches the page
    // token off.
    ListFields fields{false, {}};
    const QString selection = QString::fromStdString(text);
    int depth = 0;
    qsizetype start = 0;
    QStringList parts;
    // Goes one step past the end so that the last part is added too; the size test comes first and
    // keeps that step from reading a character.
    for (qsizetype i = 0; i <= selection.size(); ++i) {
        if (i == selection.size() || (selection[i] == QLatin1Char(',') && depth == 0)) {
            parts.append(selection.mid(start, i - start).trimmed());
            start = i + 1;
        } else if (selection[i] == QLatin1Char('(')) {
            ++depth;
        } else if (selection[i] == QLatin1Char(')')) {
            --depth;
        }
    }
    for (const QString& part : parts) {
        if (part == QLatin1String("nextPageToken")) {
            fields.next_page_token = true;
        } else if (part == QLatin1String("files")) {
            fields.file_fields = default_file_fields();
        } else if (part.startsWith(QLatin1String("files(")) && part.endsWith(QLatin1Char(')'))) {
            // 6 skips "files(" and 7 also counts the closing parenthesis: "files(id)" has 9
            // characters, so 2 are taken, giving "id".
            const auto inner = file_fields_of(part.mid(6, part.size() - 7));
            if (!inner)
                return std::nullopt;
            fields.file_fields = *inner;
        } else if (part != QLatin1String("kind") && part != QLatin1String("incompleteSearch")) {
            return std::nullopt;
        }
    }
    return fields;
}

// Folders count as native too when their type is the Drive folder type, which begins with this
// prefix.
bool is_native(const ContentItem& item)
{
    return item.mime.startsWith(QLatin1String(NATIVE_PREFIX));
}

// Adds just the fields asked for. A native item gets no `size`, even when asked; other sizes are
// written as strings, as Drive does with 64-bit numbers.
QJsonObject file_json(const OAuthTestContent& content, int index, const QStringList& fields)
{
    const ContentItem& item = content.at(index);
    QJsonObject json;
    for (const QString& name : fields) {
        if (name == QLatin1String("kind"))
            json.insert(name, "drive#file");
        else if (name == QLatin1String("id"))
            json.insert(name, QString::fromStdString(item.id));
        else if (name == QLatin1String("name"))
            json.insert(name, item.name);
        else if (name == QLatin1String("mimeType"))
            json.insert(name, item.mime);
        else if (name == QLatin1String("size") && !is_native(item))
            json.insert(name, QString::number(item.bytes.size));
        else if (name == QLatin1String("modifiedTime"))
            json.insert(name, service_time(OAuthKind::google, item.modified));
        else if (name == QLatin1String("createdTime"))
            json.insert(name, service_time(OAuthKind::google, item.created));
        else if (name == QLatin1String("parents"))
            json.insert(name, QJsonArray{QString::fromStdString(content.at(item.parent).id)});
    }
    return json;
}

// The children a listing position shows: all of them, or the folders of one name.
std::vector<int> matching_children(const OAuthTestContent& content, const PagePosition& position)
{
    std::vector<int> matches;
    // Names need not be unique, so a look-up by name can return several folders.
    for (const int child : content.at(position.folder).children) {
        const ContentItem& item = content.at(child);
        if (!position.folder_name
            || (item.is_dir && item.name == QString::fromStdString(*position.folder_name)))
            matches.push_back(child);
    }
    return matches;
}

}  // namespace

OAuthAnswer drive_files(ServerState& state, const OAuthRequest& request, const NextChoice& next)
{
    // Checked before the parameters, so a request with a bad token gets 401 even if its query is
    // malformed too.
    if (!state.accounts.authorized(OAuthKind::google, request.header("authorization")))
        return drive_unauthorized();
    const auto fields = list_fields_of(request.param("fields"));
    if (!fields)
        return drive_error(400, "invalidParameter", "Invalid field selection");
    int page_size = state.options.drive_default_page_size;
    const std::string size_text = request.param("pageSize");
    if (!size_text.empty()) {
        // `atoi` ignores what follows the digits, so the number is turned back into text and
        // compared: "10x" reads as 10 and is refused, as is "007".
        page_size = std::atoi(size_text.c_str());
        if (page_size < 1 || page_size > DRIVE_MAX_PAGE_SIZE || std::to_string(page_size) != size_text)
            return invalid(QString::fromStdString(size_text));
    }
    // Parsed on later pages as well, so a request with a page token still needs a valid `q`.
    const auto query = parse_drive_query(request.param("q"));
    if (!query)
        return invalid(QString::fromStdString(request.param("q")));
    const OAuthTestContent& content = state.content(OAuthKind::google);
    const std::string page_token = request.param("pageToken");
    PagePosition position{OAuthKind::google, 0, query->folder_name, 0};
    if (!page_token.empty()) {
        const auto found = state.page(page_token);
        // Tokens carry the service they were made for; one from another service is refused because
        // its folder index belongs to other content.
        if (!found || found->kind != OAuthKind::google)
            return invalid(QString::fromStdString(page_token));
        // The token's position replaces the whole of the one built from the query: folder, name
        // filter and offset.
        position = *found;
    } else if (query->parent_id == "root") {
        // Index 0 is the root of the content, which a query can name by the alias "root".
        position.folder = 0;
    } else {
        position.folder = content.find_id(query->parent_id);
        // Drive answers an empty list for a parent that is not a folder.
        if (position.folder < 0 || !content.at(position.folder).is_dir)
            return OAuthAnswer::json({{"files", QJsonArray{}}});
    }
    // Filtered before paging, so the offset counts matches and not all children of the folder.
    const std::vector<int> children = matching_children(content, position);
    const std::size_t size = static_cast<std::size_t>(page_size);
    QJsonArray files;
    // With 5 matches, offset 4 and page size 2, only the match at index 4 is added; an offset past
    // the end gives an empty list.
    for (std::size_t i = position.offset; i < children.size() && i < position.offset + size; ++i)
        files.append(file_json(content, children[i], fields->file_fields));
    QJsonObject body{{"files", files}};
    const auto token = state.next_token(position, size, children.size(), page_token, next);
    // A request that did not select `nextPageToken` gets its page without a sign that more follow.
    if (token && fields->next_page_token)
        body.insert("nextPageToken", QString::fromStdString(*token));
    return OAuthAnswer::json(body);
}

OAuthAnswer drive_file(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    if (!state.accounts.authorized(OAuthKind::google, request.header("authorization")))
        return drive_unauthorized();
    const OAuthTestContent& content = state.content(OAuthKind::google);
    // The prefix is cut off before decoding, so an escaped character in the id cannot shift the
    // cut. The path must be at least as long as the prefix, as `substr` throws beyond the end.
    const std::string id = s3::percent_decode(request.raw_path.substr(std::string_view("/drive/v3/files/").size()));
    const int index = content.find_id(id);
    // Refuses the root at index 0 along with unknown ids, which are negative.
    if (index <= 0)
        return drive_error(404, "notFound", QStringLiteral("File not found: %1.").arg(QString::fromStdString(id)));
    const ContentItem& item = content.at(index);
    if (request.param("alt") != "media") {
        const std::string selection = request.param("fields");
        // Here the selection is a bare list such as "id,name", without the "files(...)" that a
        // listing uses.
        const auto fields = selection.empty() ? std::optional(default_file_fields())
                                              : file_fields_of(QString::fromStdString(selection));
        if (!fields)
            return drive_error(400, "invalidParameter", "Invalid field selection");
        return OAuthAnswer::json(file_json(content, index, *fields));
    }
    // Metadata was answered above for these items too; only their content is refused.
    if (item.is_dir || is_native(item))
        return drive_error(403, "fileNotDownloadable",
                           "Only files with binary content can be downloaded. Use Export with Docs Editors files.");
    return file_answer(item.bytes, item.mime.toStdString());
}

}  // namespace cvn::test::oauth
