// Microsoft Graph's drive calls: children by path, paged with @odata.nextLink,
// item metadata with its pre-authorised download URL, and that URL's host.
#include "support/oauth/oauth_test_routes.h"

#include "support/s3/s3_test_wire.h"

#include <QJsonArray>

#include <cstdlib>

namespace cvn::test::oauth {
namespace {

// Inclusive: a $top of 999 is accepted and 1000 is refused.
constexpr int GRAPH_MAX_TOP = 999;
constexpr std::size_t DOWNLOAD_SIGNATURE_BYTES = 24;
constexpr std::string_view ROOT_PREFIX = "/v1.0/me/drive/root";

OAuthAnswer graph_error(int status, const char* code, const char* message)
{
    return OAuthAnswer::json({{"error", QJsonObject{{"code", QString::fromLatin1(code)},
                                                    {"message", QString::fromLatin1(message)}}}},
                             status);
}

OAuthAnswer graph_unauthorized()
{
    return graph_error(401, "InvalidAuthenticationToken", "Access token has expired or is not yet valid.");
}

OAuthAnswer not_found()
{
    return graph_error(404, "itemNotFound", "The resource could not be found.");
}

// The decoded drive path of "/root:/<path>:" or "/root:/<path>:/children"; "" for "/root/children".
QString item_path(const std::string& raw_path)
{
    // The path must begin with ROOT_PREFIX. Only its length is used here, and substr throws if the
    // path is shorter.
    const std::string rest = raw_path.substr(ROOT_PREFIX.size());
    if (rest == "/children")
        return {};
    // The last colon closes the path, so an earlier one may belong to a name. For
    // ":/a/b:/children" it sits at 5, and the four characters from 1 on are "/a/b". Decoding
    // happens after the cut, so an encoded colon in a name cannot be taken for the closing one.
    const std::size_t end = rest.rfind(':');
    return QString::fromStdString(s3::percent_decode(rest.substr(1, end - 1)));
}

// Used for listing entries and for single items alike. The download URL is not part of it;
// graph_item adds that itself.
QJsonObject item_json(const OAuthTestContent& content, int index)
{
    const ContentItem& item = content.at(index);
    QJsonObject json{{"id", QString::fromStdString(item.id)},
                     {"name", item.name},
                     {"createdDateTime", service_time(OAuthKind::onedrive, item.created)},
                     {"lastModifiedDateTime", service_time(OAuthKind::onedrive, item.modified)}};
    if (item.is_dir) {
        json.insert("size", 0);
        // Counts direct children only. The presence of "folder" or "file" is what tells the two
        // kinds of item apart.
        json.insert("folder", QJsonObject{{"childCount", static_cast<qint64>(item.children.size())}});
    } else {
        json.insert("size", static_cast<qint64>(item.bytes.size));
        json.insert("file", QJsonObject{{"mimeType", item.mime}});
    }
    return json;
}

}  // namespace

// Lists one page of a folder. The folder comes from the URL on a first call and from the stored
// position when a skip token is given, in which case the path in the URL is not resolved again.
OAuthAnswer graph_children(ServerState& state, const OAuthRequest& request, const NextChoice& next)
{
    if (!state.accounts.authorized(OAuthKind::onedrive, request.header("authorization")))
        return graph_unauthorized();
    const std::string top_text = request.param("$top");
    int top = state.options.graph_default_page_size;
    if (!top_text.empty()) {
        top = std::atoi(top_text.c_str());
        // atoi stops at the first character that is not a digit, so the number is written back and
        // compared: "20abc" reads as 20 and "020" does too, but neither equals "20", and both are
        // refused.
        if (top < 1 || top > GRAPH_MAX_TOP || std::to_string(top) != top_text)
            return graph_error(400, "invalidRequest", "Invalid page size specified.");
    }
    const OAuthTestContent& content = state.content(OAuthKind::onedrive);
    const std::string skip_token = request.param("$skiptoken");
    PagePosition position{OAuthKind::onedrive, 0, std::nullopt, 0};
    if (!skip_token.empty()) {
        const auto found = state.page(skip_token);
        // A token of another service holds a folder index into other content, so it is refused
        // before that index is used.
        if (!found || found->kind != OAuthKind::onedrive)
            return graph_error(400, "invalidRequest", "Invalid skip token.");
        position = *found;
    } else {
        position.folder = content.find(item_path(request.raw_path));
        if (position.folder < 0)
            return not_found();
        if (!content.at(position.folder).is_dir)
            return graph_error(400, "invalidRequest", "The item is not a folder.");
    }
    const auto& children = content.at(position.folder).children;
    const std::size_t page_size = static_cast<std::size_t>(top);
    QJsonArray value;
    // With offset 0, a page size of 2 and three children, this takes places 0 and 1 and leaves
    // place 2 for the next page.
    for (std::size_t i = position.offset; i < children.size() && i < position.offset + page_size; ++i)
        value.append(item_json(content, children[i]));
    QJsonObject body{{"value", value}};
    const auto token = state.next_token(position, page_size, children.size(), skip_token, next);
    // On the last page there is no token and the link is left out altogether, which is how a
    // client learns to stop.
    if (token) {
        // A raw override stands for the whole link.
        const std::string link = next.raw ? *token
                                          : state.endpoints.graph.toStdString() + request.raw_path + "?$top="
                + std::to_string(top) + "&$skiptoken=" + *token;
        // The built link reuses the request path still encoded, and repeats $top so that following
        // it keeps the page size, even when that came from the default.
        body.insert("@odata.nextLink", QString::fromStdString(link));
    }
    return OAuthAnswer::json(body);
}

OAuthAnswer graph_item(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    if (!state.accounts.authorized(OAuthKind::onedrive, request.header("authorization")))
        return graph_unauthorized();
    const OAuthTestContent& content = state.content(OAuthKind::onedrive);
    const int index = content.find(item_path(request.raw_path));
    if (index < 0)
        return not_found();
    QJsonObject json = item_json(content, index);
    // Folders have no bytes to fetch, so only files get a download URL.
    if (!content.at(index).is_dir) {
        const std::string signature = random_token(DOWNLOAD_SIGNATURE_BYTES);
        // Each metadata call makes a new signature and remembers which item it stands for.
        // graph_download looks it up and does not remove it, so the same URL can be fetched more
        // than once.
        state.download_links[signature] = {OAuthKind::onedrive, index};
        json.insert("@microsoft.graph.downloadUrl",
                    QString::fromStdString(state.graph_download_base + "/download/" + content.at(index).id
                                           + "?tempauth=" + signature));
    }
    return OAuthAnswer::json(json);
}

OAuthAnswer graph_download(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    // Pre-authorised: the signature in the URL is the permission, whatever the headers say.
    const auto link = state.download_links.find(request.param("tempauth"));
    if (link == state.download_links.end())
        return OAuthAnswer::text(401, "Unauthorized");
    // The link holds a kind and an item index; the index is the second part.
    const ContentItem& item = state.content(OAuthKind::onedrive).at(link->second.second);
    // The signature belongs to one item, so the id in the URL must be that item's. Otherwise a
    // signature made for one file would open any path.
    if (request.raw_path != "/download/" + item.id)
        return OAuthAnswer::text(401, "Unauthorized");
    return file_answer(item.bytes, "application/octet-stream");
}

}  // namespace cvn::test::oauth
