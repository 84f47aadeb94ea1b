// Listings of each OAuth drive's root (three pages) with one page refused,
// failed or stalled: a 401 where a refresh token is held must list whole
// after exactly one refresh; a 401 without one, a 503 and a stall past the
// idle limit must fail with their fixed texts and status words, in time,
// never as a partial listing.
#include "oauth_cases.h"

#include "storage/connections/connection_store.h"
#include "support/fixtures/provider_calls.h"

namespace cvn::reliability {
namespace {

using namespace std::chrono_literals;

constexpr int SEEDED_PAGES = 4;
// Each stall waits out the idle limit: fewer of them.
constexpr int SEEDED_STALLS = 2;
// Far past the idle limit: the client must give up first.
constexpr auto STALL = 15000ms;
// curl's speed check, which the idle limit is, averages the last five
// seconds: a stall after some bytes ends the call up to that much later.
constexpr double STALL_SLACK_SECONDS = 6.5;
constexpr std::chrono::seconds CALL_LIMIT{10};

enum class Fault { refused_with_refresh, refused_without_refresh, unavailable, silent, body_stalled };
constexpr std::array FAULTS{Fault::refused_with_refresh, Fault::refused_without_refresh, Fault::unavailable,
                            Fault::silent, Fault::body_stalled};

const char* fault_name(Fault fault)
{
    switch (fault) {
    case Fault::refused_with_refresh: return "401 with a refresh token";
    case Fault::refused_without_refresh: return "401 without a refresh token";
    case Fault::unavailable: return "503";
    case Fault::silent: return "no answer past the idle limit";
    case Fault::body_stalled: return "the body stalled past the idle limit";
    }
    return "?";
}

bool stalls(Fault fault)
{
    return fault == Fault::silent || fault == Fault::body_stalled;
}

struct PageFault {
    OAuthKind kind;
    Fault fault;
    int page;
    std::size_t stalled_after;  // bytes of the body sent before a body stall
};

void run_page_fault(OAuthStage& stage, const PageFault& spec, Findings& found)
{
    test::OAuthTestServers& servers = stage.servers(spec.kind);
    const QStringList& whole = stage.root_names(spec.kind);
    servers.clear_faults();
    const test::OAuthSelector page{.kind = spec.kind, .api = test::OAuthApi::listing, .nth = spec.page};
    switch (spec.fault) {
    case Fault::refused_with_refresh:
    case Fault::refused_without_refresh:
        servers.fail(page, 401, "{\"error\": {\"code\": \"InvalidAuthenticationToken\"}}");
        break;
    case Fault::unavailable: servers.fail(page, 503, "{\"error\": {\"code\": \"serviceNotAvailable\"}}"); break;
    case Fault::silent: servers.delay(page, STALL); break;
    case Fault::body_stalled: servers.stall_body(page, spec.stalled_after, STALL); break;
    }
    const std::unique_ptr<StorageProvider> provider = spec.fault == Fault::refused_without_refresh
        ? stage.provider_without_refresh(spec.kind)
        : stage.provider(spec.kind);
    const int refreshes = servers.refreshes();
    test::OAuthDrive& drive = stage.drive(spec.kind);
    const QString stored_token = drive.store().secrets(drive.id()).value(QStringLiteral("access_token"));

    QList<ProviderItem> rows;
    const CallEnd end = call_end([&](const OperationContext& context) { rows = provider->list({}, context); }, CALL_LIMIT);
    servers.clear_faults();

    if (spec.fault == Fault::refused_with_refresh) {
        found.ending = end.describe();
        if (!end.succeeded)
            found.fail(QStringLiteral("ended ") + end.describe() + QStringLiteral(" instead of listing after a refresh"));
        else if (test::names_of(rows) != whole)
            found.fail(QStringLiteral("listed %1 rows, not the %2 of the folder").arg(rows.size()).arg(whole.size()));
        if (servers.refreshes() - refreshes != 1)
            found.fail(QStringLiteral("%1 refreshes, not one").arg(servers.refreshes() - refreshes));
        if (drive.store().secrets(drive.id()).value(QStringLiteral("access_token")) == stored_token)
            found.fail(QStringLiteral("the refreshed token was not saved in the store"));
    } else {
        const QString message = spec.fault == Fault::refused_without_refresh ? ACCESS_DENIED
            : spec.fault == Fault::unavailable                               ? SERVICE_FAILED
                                                                             : UNREACHABLE;
        expect_failure(end, message, spec.fault == Fault::refused_without_refresh ? SIGN_IN : OFFLINE, found);
        if (servers.refreshes() != refreshes)
            found.fail(QStringLiteral("a refresh where none was due"));
    }
    const double limit = stalls(spec.fault)
        ? std::chrono::duration<double>(IDLE_LIMIT).count() + STALL_SLACK_SECONDS
        : std::chrono::duration<double>(CALL_LIMIT).count();
    if (end.seconds > limit)
        found.fail(QStringLiteral("took %1 s (at most %2 s)").arg(end.seconds, 0, 'f', 2).arg(limit));
}

}  // namespace

std::vector<Case> listing_fault_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (const OAuthKind kind : OAUTH_KINDS) {
        for (const Fault fault : FAULTS) {
            for (int i = 0; i < (stalls(fault) ? SEEDED_STALLS : SEEDED_PAGES); ++i) {
                const PageFault spec{kind, fault, 1 + int(random.bounded(ROOT_PAGES)),
                                     std::size_t(random.bounded(512))};
                QString name = QStringLiteral("%1 listing, %2 at page %3")
                                   .arg(QLatin1String(kind_label(kind)), QLatin1String(fault_name(fault)))
                                   .arg(spec.page);
                if (fault == Fault::body_stalled)
                    name += QStringLiteral(" after %1 B").arg(spec.stalled_after);
                // A stall waits out the idle limit: full runs only.
                cases.push_back(
                    {name, [stage, spec](Findings& found) { run_page_fault(*stage, spec, found); }, stalls(fault)});
            }
        }
    }
    return cases;
}

}  // namespace cvn::reliability
