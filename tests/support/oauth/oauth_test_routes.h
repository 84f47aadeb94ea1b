// Turns one request to the OAuth test servers into its answer: which service
// and call it is, and each service's handling of it.
#pragma once

#include "support/oauth/oauth_test_accounts.h"
#include "support/oauth/oauth_test_content.h"
#include "support/oauth/oauth_test_faults.h"
#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/oauth_test_wire.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cvn::test::oauth {

// Where a listing continues: a folder, and for Drive the name its folder
// look-up asked for, from this position.
struct PagePosition {
    OAuthKind kind;
    int folder = 0;
    std::optional<std::string> folder_name;
    std::size_t offset = 0;
};

// Everything the routes read and change, under one lock.
struct ServerState {
    explicit ServerState(const OAuthTestServersOptions& given);

    OAuthTestContent& content(OAuthKind kind) { return contents[static_cast<std::size_t>(kind)]; }
    // A new continuation naming this position.
    std::string new_page_token(PagePosition position);
    std::optional<PagePosition> page(const std::string& token) const;
    // The continuation a page answers: none when it is the last, unless a fault chose one.
    std::optional<std::string> next_token(const PagePosition& position, std::size_t page_size, std::size_t total,
                                          const std::string& request_token, const NextChoice& choice);

    OAuthTestServersOptions options;
    OAuthEndpoints endpoints;  // filled in once the port is known
    std::string graph_download_base;
    std::mutex mutex;
    OAuthTestAccounts accounts;
    std::array<OAuthTestContent, 3> contents;
    std::map<std::string, PagePosition> page_tokens;
    std::map<std::string, std::pair<OAuthKind, int>> download_links;  // Graph's pre-authorised URLs
};

struct RouteTarget {
    OAuthKind kind;
    OAuthApi api;
    OAuthAnswer (*handle)(ServerState&, const OAuthRequest&, const NextChoice&);
};

// The service and call a request is for; absent for an unknown host or path.
std::optional<RouteTarget> route_of(const OAuthRequest& request);

OAuthAnswer graph_children(ServerState& state, const OAuthRequest& request, const NextChoice& next);
OAuthAnswer graph_item(ServerState& state, const OAuthRequest& request, const NextChoice&);
OAuthAnswer graph_download(ServerState& state, const OAuthRequest& request, const NextChoice&);

OAuthAnswer dropbox_list_folder(ServerState& state, const OAuthRequest& request, const NextChoice& next);
OAuthAnswer dropbox_download(ServerState& state, const OAuthRequest& request, const NextChoice&);

OAuthAnswer drive_files(ServerState& state, const OAuthRequest& request, const NextChoice& next);
OAuthAnswer drive_file(ServerState& state, const OAuthRequest& request, const NextChoice&);

// A file's bytes as a 200 answer of this Content-Type.
OAuthAnswer file_answer(const FileBytes& bytes, std::string content_type);

}  // namespace cvn::test::oauth
