// Listings of each OAuth drive's root with one seeded page malformed:
// truncated, over the 8 MiB ceiling, nested 100,000 deep, of the wrong
// types, not UTF-8, or with a continuation (next link, cursor, page token)
// that repeats, never ends or, for Graph, leads to another host. Each must
// fail with its fixed text, in bounded time, without a crash and never as
// a partial listing.
#include "oauth_cases.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

namespace cvn::reliability {
namespace {

constexpr int SEEDED_PAGES = 2;
// A runaway continuation is refused after the provider's page or row limit;
// the listing must fail within this, and any other malformed page at once.
// The sanitized build spends most of such a listing in its allocator (about
// 30 s for 250,000 rows on a quiet machine, twice that under load).
constexpr std::chrono::seconds RUNAWAY_LIMIT{120};
constexpr std::chrono::seconds CALL_LIMIT{10};

// What the row does to the page the servers would have sent.
struct Malformed {
    QString name;
    std::function<void(test::OAuthTestServers&, const test::OAuthSelector& page)> arm;
    QString message;
    bool slow = false;  // reads pages up to the provider's limit: full runs only
};

const char* rows_key(OAuthKind kind)
{
    return kind == OAuthKind::onedrive ? "value" : kind == OAuthKind::google ? "files" : "entries";
}

// A page of the given rows, with Dropbox's has_more when not among `extra`.
std::string page_of(OAuthKind kind, const std::string& rows, const std::string& extra = {})
{
    std::string page = std::string("{\"") + rows_key(kind) + "\": " + rows + extra;
    if (kind == OAuthKind::dropbox && extra.find("has_more") == std::string::npos)
        page += ", \"has_more\": false";
    return page + "}";
}

// One file row named `name` (JSON text, quoted), sized by `size` (JSON text).
std::string row_of(OAuthKind kind, const std::string& name, const std::string& size = "1")
{
    switch (kind) {
    case OAuthKind::onedrive: return "{\"name\": " + name + ", \"file\": {}, \"size\": " + size + "}";
    case OAuthKind::google:
        return "{\"id\": \"id-1\", \"name\": " + name + ", \"mimeType\": \"text/plain\", \"size\": " + size + "}";
    case OAuthKind::dropbox: return "{\".tag\": \"file\", \"name\": " + name + ", \"size\": " + size + "}";
    }
    return {};
}

Malformed replaced(const char* name, std::string body, const QString& message = UNREACHABLE)
{
    return {QLatin1String(name),
            [body = std::move(body)](test::OAuthTestServers& servers, const test::OAuthSelector& page) {
                servers.replace_body(page, body);
            },
            message};
}

Malformed continued(const char* name, test::NextOverride mode, bool slow = false)
{
    return {QLatin1String(name),
            [mode](test::OAuthTestServers& servers, test::OAuthSelector page) {
                page.count = 1000000;
                servers.override_next(page, mode);
            },
            WITHOUT_END, slow};
}

std::vector<Malformed> table(OAuthKind kind)
{
    const std::string key = rows_key(kind);
    std::vector<Malformed> rows{
        replaced("truncated", "{\"" + key + "\": [" + row_of(kind, "\"f1.txt\"").substr(0, 20)),
        replaced("over 8 MiB", page_of(kind, "[]", ", \"pad\": \"" + std::string(9 * 1024 * 1024, 'x') + "\"")),
        replaced("nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']')),
        replaced("not an object", "[" + row_of(kind, "\"f1.txt\"") + "]"),
        replaced("rows not an array", page_of(kind, "{\"f1.txt\": 1}")),
        replaced("a name that is a number", page_of(kind, "[" + row_of(kind, "5") + "]")),
        replaced("invalid UTF-8 in a name", page_of(kind, "[" + row_of(kind, "\"f\xff\xfe.txt\"") + "]")),
        continued("a continuation that repeats", test::NextOverride::same_again),
        continued("a continuation that never ends", test::NextOverride::endless_new, true),
    };
    switch (kind) {
    case OAuthKind::onedrive:
        rows.push_back(replaced("a size as text", page_of(kind, "[" + row_of(kind, "\"a\"", "\"12\"") + "]")));
        rows.push_back(replaced("a facet that is a number", page_of(kind, "[{\"name\": \"a\", \"folder\": 1}]")));
        rows.push_back(replaced("a next link that is a number", page_of(kind, "[]", ", \"@odata.nextLink\": 7")));
        rows.push_back({QStringLiteral("a next link to another host"),
                        [](test::OAuthTestServers& servers, const test::OAuthSelector& page) {
                            servers.override_next(
                                page, "https://graph.microsoft.com.evil.test:" + std::to_string(servers.port())
                                          + "/v1.0/me/drive/root/children");
                        },
                        ELSEWHERE});
        break;
    case OAuthKind::google:
        rows.push_back(replaced("a size that is not digits", page_of(kind, "[" + row_of(kind, "\"a\"", "\"12kB\"") + "]")));
        rows.push_back(replaced("a row without an id", page_of(kind, "[{\"name\": \"a\"}]")));
        rows.push_back(replaced("a page token that is a number", page_of(kind, "[]", ", \"nextPageToken\": 7")));
        break;
    case OAuthKind::dropbox:
        rows.push_back(replaced("a negative size", page_of(kind, "[" + row_of(kind, "\"a\"", "-1") + "]")));
        rows.push_back(replaced("has_more as text", page_of(kind, "[]", ", \"has_more\": \"yes\"")));
        rows.push_back(replaced("more without a cursor", page_of(kind, "[]", ", \"has_more\": true")));
        rows.push_back(replaced("a cursor that is a number", page_of(kind, "[]", ", \"has_more\": true, \"cursor\": 7")));
        break;
    }
    return rows;
}

void run_malformed(OAuthStage& stage, OAuthKind kind, const Malformed& row, int page, Findings& found)
{
    test::OAuthTestServers& servers = stage.servers(kind);
    stage.root_names(kind);
    servers.clear_faults();
    row.arm(servers, {.kind = kind, .api = test::OAuthApi::listing, .nth = page});
    const std::unique_ptr<StorageProvider> provider = stage.provider(kind);
    const bool runaway = row.message == WITHOUT_END;
    const CallEnd end =
        call_end([&](const OperationContext& context) { provider->list({}, context); }, runaway ? RUNAWAY_LIMIT : CALL_LIMIT);
    servers.clear_faults();
    expect_failure(end, row.message, OFFLINE, found);
    // How long a runaway continuation held the listing.
    if (runaway)
        found.figure = QStringLiteral("%1 s").arg(end.seconds, 0, 'f', 2);
}

}  // namespace

std::vector<Case> malformed_page_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (const OAuthKind kind : OAUTH_KINDS) {
        for (const Malformed& row : table(kind)) {
            for (int i = 0; i < SEEDED_PAGES; ++i) {
                const int page = 1 + int(random.bounded(ROOT_PAGES));
                cases.push_back({QStringLiteral("%1 listing, page %2 %3")
                                     .arg(QLatin1String(kind_label(kind)))
                                     .arg(page)
                                     .arg(row.name),
                                 [stage, kind, row, page](Findings& found) {
                                     run_malformed(*stage, kind, row, page, found);
                                 },
                                 row.slow});
            }
        }
    }
    return cases;
}

}  // namespace cvn::reliability
