/*
 * Maps a request's host, method and path to a RouteTarget, which names the service, the call and
 * the handler to run. The service and call are also what faults are matched on, so they are
 * settled before the handler runs. ServerState holds what the handlers share: accounts, one
 * content tree per service, and the page tokens that link one listing answer to the next request.
 * Its methods take no lock themselves; the caller holds the state's mutex around the handler.
 */
#include "support/oauth/oauth_test_routes.h"

#include <string_view>

namespace cvn::test::oauth {
namespace {

constexpr std::size_t PAGE_TOKEN_BYTES = 12;

// The sign-in calls are the accounts' own; each service only names itself.
template <OAuthKind kind>
OAuthAnswer authorize_call(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    return state.accounts.authorize(kind, request);
}

// RouteTarget::handle is a plain function pointer and cannot carry a captured kind, so the kind is
// a template argument and each service gets its own instantiation.
template <OAuthKind kind>
OAuthAnswer token_call(ServerState& state, const OAuthRequest& request, const NextChoice&)
{
    return state.accounts.token(kind, request);
}

// "/<tenant>/oauth2/v2.0/<call>", any tenant segment.
bool microsoft_call(const std::string& path, std::string_view call)
{
    // The search starts after the leading slash, and slash > 1 demands a non-empty tenant. For
    // "/common/oauth2/v2.0/token" slash is 7 and the rest from there must match exactly.
    const std::size_t slash = path.find('/', 1);
    return path.size() > 1 && path[0] == '/' && slash != std::string::npos && slash > 1
        && path.substr(slash) == "/oauth2/v2.0/" + std::string(call);
}

std::optional<RouteTarget> microsoft_route(const OAuthRequest& request)
{
    if (request.method == "GET" && microsoft_call(request.raw_path, "authorize"))
        return RouteTarget{OAuthKind::onedrive, OAuthApi::authorize, authorize_call<OAuthKind::onedrive>};
    if (request.method == "POST" && microsoft_call(request.raw_path, "token"))
        return RouteTarget{OAuthKind::onedrive, OAuthApi::token, token_call<OAuthKind::onedrive>};
    return std::nullopt;
}

std::optional<RouteTarget> graph_route(const OAuthRequest& request)
{
    if (request.method != "GET" || !request.raw_path.starts_with("/v1.0/me/drive/root"))
        return std::nullopt;
    const std::string rest = request.raw_path.substr(std::string_view("/v1.0/me/drive/root").size());
    // Either the root's own children or ":/<path>:/children". The size check keeps prefix and
    // suffix from sharing characters: ":/children" alone, 10 long, would pass both tests.
    if (rest == "/children" || (rest.starts_with(":/") && rest.size() > 11 && rest.ends_with(":/children")))
        return RouteTarget{OAuthKind::onedrive, OAuthApi::listing, graph_children};
    // At least one character must stand between ":/" and ":", so ":/a:" matches and ":/:" does
    // not.
    if (rest.starts_with(":/") && rest.size() > 3 && rest.ends_with(":"))
        return RouteTarget{OAuthKind::onedrive, OAuthApi::metadata, graph_item};
    return std::nullopt;
}

std::optional<RouteTarget> drive_route(const OAuthRequest& request)
{
    if (request.method != "GET")
        return std::nullopt;
    if (request.raw_path == "/drive/v3/files")
        return RouteTarget{OAuthKind::google, OAuthApi::listing, drive_files};
    // The prefix is 16 characters long, so this asks for a non-empty id with no further slash
    // after it.
    if (request.raw_path.starts_with("/drive/v3/files/") && request.raw_path.size() > 16
        && request.raw_path.find('/', 16) == std::string::npos)
        return RouteTarget{OAuthKind::google,
                           request.param("alt") == "media" ? OAuthApi::download : OAuthApi::metadata, drive_file};
    return std::nullopt;
}

std::optional<RouteTarget> dropbox_api_route(const OAuthRequest& request)
{
    if (request.method != "POST")
        return std::nullopt;
    if (request.raw_path == "/oauth2/token")
        return RouteTarget{OAuthKind::dropbox, OAuthApi::token, token_call<OAuthKind::dropbox>};
    if (request.raw_path == "/2/files/list_folder" || request.raw_path == "/2/files/list_folder/continue")
        return RouteTarget{OAuthKind::dropbox, OAuthApi::listing, dropbox_list_folder};
    return std::nullopt;
}

}  // namespace

// content() indexes the array by the kind's numeric value, so the three trees must stand in the
// enum's order. Only the second one accepts several items of the same name in a folder.
ServerState::ServerState(const OAuthTestServersOptions& given)
    : options(given)
    , accounts(given)
    , contents{OAuthTestContent("01CVNGRAPH", false), OAuthTestContent("1cvnDrive", true),
               OAuthTestContent("id:cvn", false)}
{
    for (const OAuthKind kind : {OAuthKind::onedrive, OAuthKind::google, OAuthKind::dropbox})
        accounts.register_client(kind, OAuthTestServers::client_id(kind), {});
}

std::string ServerState::new_page_token(PagePosition position)
{
    std::string token = random_token(PAGE_TOKEN_BYTES);
    page_tokens[token] = std::move(position);
    return token;
}

std::optional<PagePosition> ServerState::page(const std::string& token) const
{
    // The entry stays in the map after a look-up, so asking again with the same token gives the
    // same position.
    const auto found = page_tokens.find(token);
    if (found == page_tokens.end())
        return std::nullopt;
    return found->second;
}

// A raw override wins over a mode, and both are applied before the end check, so even the last
// page can be made to continue.
std::optional<std::string> ServerState::next_token(const PagePosition& position, std::size_t page_size,
                                                   std::size_t total, const std::string& request_token,
                                                   const NextChoice& choice)
{
    if (choice.raw)
        return *choice.raw;
    // The first page has no request token to repeat, so it gets a new one for the same position.
    if (choice.mode == NextOverride::same_again)
        return request_token.empty() ? new_page_token(position) : request_token;
    // The offset is not advanced: each token is new, yet leads back to this same page.
    if (choice.mode == NextOverride::endless_new)
        return new_page_token(position);
    // With 5 items and pages of 2, offsets 0 and 2 continue and offset 4 ends. With 4 items,
    // offset 2 already ends, so no empty page follows.
    if (position.offset + page_size >= total)
        return std::nullopt;
    PagePosition next = position;
    next.offset += page_size;
    return new_page_token(std::move(next));
}

std::optional<RouteTarget> route_of(const OAuthRequest& request)
{
    const std::string& host = request.host;
    if (host == "login.microsoftonline.com")
        return microsoft_route(request);
    if (host == "graph.microsoft.com")
        return graph_route(request);
    if (host == GRAPH_DOWNLOAD_HOST && request.method == "GET" && request.raw_path.starts_with("/download/"))
        return RouteTarget{OAuthKind::onedrive, OAuthApi::download, graph_download};
    if (host == "accounts.google.com" && request.method == "GET" && request.raw_path == "/o/oauth2/v2/auth")
        return RouteTarget{OAuthKind::google, OAuthApi::authorize, authorize_call<OAuthKind::google>};
    if (host == "oauth2.googleapis.com" && request.method == "POST" && request.raw_path == "/token")
        return RouteTarget{OAuthKind::google, OAuthApi::token, token_call<OAuthKind::google>};
    if (host == "www.googleapis.com")
        return drive_route(request);
    if (host == "www.dropbox.com" && request.method == "GET" && request.raw_path == "/oauth2/authorize")
        return RouteTarget{OAuthKind::dropbox, OAuthApi::authorize, authorize_call<OAuthKind::dropbox>};
    if (host == "api.dropboxapi.com")
        return dropbox_api_route(request);
    if (host == "content.dropboxapi.com" && request.method == "POST" && request.raw_path == "/2/files/download")
        return RouteTarget{OAuthKind::dropbox, OAuthApi::download, dropbox_download};
    return std::nullopt;
}

OAuthAnswer file_answer(const FileBytes& bytes, std::string content_type)
{
    OAuthAnswer answer;
    answer.headers.emplace_back("Content-Type", std::move(content_type));
    answer.length = bytes.size;
    // The lambda owns a copy of the FileBytes, because the body is read after the state's lock is
    // released, when a new item may have moved the stored ones.
    answer.read = [bytes](std::uint64_t offset, char* out, std::size_t size) { bytes.read(offset, out, size); };
    return answer;
}

}  // namespace cvn::test::oauth
