// The OAuth drives' services on loopback, in-process: Microsoft's sign-in and
// Graph, Google's accounts, token and Drive hosts, and Dropbox's web, API and
// content hosts, all on one HTTPS port and told apart by the Host header. The
// clients reach them through resolve overrides and trust the test CA.
//
// Sign-in follows the authorization code flow with PKCE (S256): codes are bound
// to the client, redirect URI and challenge, single-use and short-lived; access
// tokens expire and refresh tokens may rotate or be revoked. Every API call needs
// a valid Bearer token of its own kind, except Graph's pre-authorised download
// URLs. Seeded content per kind, a request log and injected faults.
//
// Thread-safe: requests are served on threads of their own while the test thread
// seeds, inspects and arms faults. Hooks run on a server thread with no server
// lock held.
#pragma once

#include "cvn/s3/s3_http.h"
#include "storage/connections/object_client_settings.h"
#include "storage/connections/oauth/oauth_endpoints.h"
#include "storage/connections/oauth/oauth_options.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::test {

enum class OAuthKind { onedrive, google, dropbox };
inline constexpr std::array OAUTH_KINDS{OAuthKind::onedrive, OAuthKind::google, OAuthKind::dropbox};

// "onedrive", "google", "dropbox": the connection kinds' names.
const char* kind_name(OAuthKind kind);

// The host Graph's download URLs point at; it needs no Authorization header.
inline constexpr char GRAPH_DOWNLOAD_HOST[] = "graph-downloads.corvane.test";

struct OAuthTestServersOptions {
    std::chrono::milliseconds code_lifetime{std::chrono::minutes(10)};
    std::chrono::milliseconds access_token_lifetime{std::chrono::hours(1)};
    // A refresh answers a new refresh token and the old one stops working;
    // off, a refresh answers none and the old one stays valid.
    bool rotate_refresh_tokens = false;
    // Graph pages hold $top items, this many without it.
    int graph_default_page_size = 200;
    // Drive pages hold pageSize files (at most 1000), this many without it.
    int drive_default_page_size = 100;
    // Dropbox chooses its page size itself.
    int dropbox_page_size = 100;
    // Authorization answers error=access_denied, as a user who declined.
    bool decline = false;
    // 0: a free port. 443 lets the program reach the servers under the
    // services' own names (the hosts file and the trust store pointed here).
    int port = 0;
};

struct OAuthTokens {
    std::string access;
    std::string refresh;
};

using OAuthHeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the servers received it.
struct OAuthLoggedRequest {
    int number = 0;         // 1 for the first request
    std::string method;     // "GET", "POST"
    std::string host;       // the Host header without its port
    std::string path;       // as sent (still percent-encoded), without the query
    std::string query;      // as sent, without the "?"
    OAuthHeaderList headers;  // names lower-case, values as sent, in arrival order
    std::string body;
    int status = 0;         // the status answered; 0 when dropped unanswered
    std::chrono::system_clock::time_point time;  // arrival

    // First value of a header (name in any case), "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

// One authorization request: its query parameters decoded, in the order sent.
struct OAuthAuthorization {
    OAuthKind kind = OAuthKind::onedrive;
    std::string path;  // as sent: OneDrive's holds the tenant
    std::vector<std::pair<std::string, std::string>> params;
    int status = 0;    // 302 when it redirected back, 400 when refused

    // First value of a parameter, "" when absent.
    std::string param(std::string_view name) const;
    std::vector<std::string> param_names() const;
};

// The calls a fault can pick.
enum class OAuthApi {
    any,
    authorize,
    token,
    listing,   // a listing page (also Drive's folder look-ups)
    metadata,  // Graph's item metadata, Drive's file metadata
    download,  // file bytes (Graph's download host, Dropbox content, Drive alt=media)
};

// Which requests a fault hits: counting only requests of this kind (any when
// unset) and call, from the moment the fault is armed, the nth one and the
// (count - 1) after it. {.kind = OAuthKind::onedrive, .api = OAuthApi::listing, .nth = 2}.
struct OAuthSelector {
    std::optional<OAuthKind> kind = std::nullopt;
    OAuthApi api = OAuthApi::any;
    int nth = 1;
    int count = 1;
};

// What a listing page's continuation (next link, cursor, page token) becomes.
enum class NextOverride {
    same_again,  // the request's own continuation again, so paging never moves on
    endless_new,  // a new continuation each time, always with more to come
};

// A seeded item as the services show it.
struct OAuthTestItem {
    std::string id;  // Drive file id, Graph item id, Dropbox "id:…"
    QString name;
    bool is_dir = false;
    qint64 size = 0;
    QString mime;  // Drive's MIME type
    QString created;   // the service's time texts
    QString modified;
};

class OAuthTestServers {
public:
    // Listens on 127.0.0.1 on a free port. Throws std::runtime_error when it cannot.
    explicit OAuthTestServers(OAuthTestServersOptions options = {});
    ~OAuthTestServers();
    OAuthTestServers(const OAuthTestServers&) = delete;
    OAuthTestServers& operator=(const OAuthTestServers&) = delete;

    // Each service as "https://<its published host>:<port>".
    OAuthEndpoints endpoints() const;
    // Every host served, pinned to 127.0.0.1 on port().
    std::vector<cvn::s3::ResolveOverride> resolve() const;
    std::string ca_file() const;
    int port() const;
    // ca_file, resolve and the OAuth endpoints filled in, with this browser.
    ObjectClientOptions client_options(BrowserOpener browser = {}) const;

    // Sign-in. A client is registered for each kind from the start: client_id(kind).
    static std::string client_id(OAuthKind kind);
    // Registers another client; a Google client with a secret must send it.
    void register_client(OAuthKind kind, const std::string& client_id, const std::string& client_secret = {});
    void set_decline(bool decline);
    void set_rotate_refresh_tokens(bool rotate);
    // Tokens as a sign-in would give them, without a browser.
    OAuthTokens issue_tokens(OAuthKind kind, const std::string& client_id);
    OAuthTokens issue_tokens(OAuthKind kind) { return issue_tokens(kind, client_id(kind)); }
    // Every access token issued so far stops working.
    void expire_access_tokens();
    void revoke_refresh_token(const std::string& refresh_token);
    // Token requests with grant_type authorization_code, refresh_token, whatever their outcome.
    int code_exchanges() const;
    int refreshes() const;
    std::vector<OAuthAuthorization> authorizations() const;

    // Content. Paths are "/"-separated, relative to the drive's root; missing
    // parent folders are made. OneDrive and Dropbox keep one item per name: a
    // folder added again is the same folder, a file added again replaces the
    // old one. Drive allows duplicate names: every call adds a new item.
    // Each returns the item's id.
    std::string add_folder(OAuthKind kind, const QString& path);
    std::string add_file(OAuthKind kind, const QString& path, const QByteArray& data);
    // A file of `size` deterministic bytes, made as they are sent.
    std::string add_generated_file(OAuthKind kind, const QString& path, qint64 size);
    // A Google Docs document: listed with its MIME type, refused by alt=media.
    std::string add_native_document(const QString& path);
    // The item at a path (the first match on each level); absent when none.
    std::optional<OAuthTestItem> item(OAuthKind kind, const QString& path) const;
    // Lower-case hex SHA-256 of the file's bytes, as QCryptographicHash::hash(…).toHex().
    QByteArray sha256_of(OAuthKind kind, const QString& path) const;

    // The request log, in arrival order.
    std::vector<OAuthLoggedRequest> requests() const;

    // Faults. All that pick a request apply together, in the order: hook,
    // delay, then drop or status or replaced body, then pacing, stall and short body.
    // Answers this status with this body (JSON) and these headers ("Location" for a 3xx).
    void fail(const OAuthSelector& which, int status, std::string body = {}, OAuthHeaderList headers = {});
    void delay(const OAuthSelector& which, std::chrono::milliseconds pause);
    // Closes the connection without an answer.
    void drop_connection(const OAuthSelector& which);
    // Sends the first `after_bytes` of the body, pauses, then the rest.
    void stall_body(const OAuthSelector& which, std::size_t after_bytes, std::chrono::milliseconds pause);
    // Answers 200 with these bytes as the body, as they are (malformed JSON).
    void replace_body(const OAuthSelector& which, std::string raw);
    // A listing page's continuation replaced.
    void override_next(const OAuthSelector& which, NextOverride mode);
    // A listing page's continuation replaced by this text (a next link elsewhere).
    void override_next(const OAuthSelector& which, std::string raw);
    // Sends the body at this many bytes a second.
    void pace(const OAuthSelector& which, std::uint64_t bytes_per_second);
    // Declares the whole body's length but sends only `sent_bytes`, then closes.
    void short_body(const OAuthSelector& which, std::size_t sent_bytes);
    void before(const OAuthSelector& which, std::function<void()> hook);
    void clear_faults();

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::test
