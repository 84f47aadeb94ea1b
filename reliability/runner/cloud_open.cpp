// Preview downloads of one cloud file (0 B, 1,000 B, 3 MiB, 20 MiB) under
// faults drawn at random: not-found answers, refusals, connections dropped
// mid-body, stalls cancelled at a random moment, the object replaced between
// its size check and its bytes, a full drive. The copy's folder must hold the
// object's current bytes after a success, what it held before after any
// other end, and nothing else.
#include "campaign_table.h"
#include "cvn/locations.h"
#include "support/fixtures/preview_copies.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/open/open_cloud_file_worker.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace cvn::reliability {
namespace {

// The cases all store and open this one object, so each run starts from whatever copy the run
// before it left.
constexpr char BUCKET[] = "alpha";
constexpr char KEY[] = "docs/report.bin";
// Must stay BUCKET, a slash and KEY, since the faults act on that object; its last part is also
// the one file name the folder check accepts.
const QString PATH = QStringLiteral("alpha/docs/report.bin");
constexpr qint64 MiB = 1024 * 1024;
constexpr int CASES = 60;

enum class Fault { none, not_found_twice, not_found_always, refused, dropped, stalled_cancel, replaced, full };
// Faults are drawn from this list, not from the enum: a new enumerator is never tried until it is
// added here.
constexpr std::array FAULTS{Fault::none,    Fault::not_found_twice, Fault::not_found_always, Fault::refused,
                            Fault::dropped, Fault::stalled_cancel,  Fault::replaced,         Fault::full};

const char* name_of(Fault fault)
{
    switch (fault) {
    case Fault::none: return "no fault";
    case Fault::not_found_twice: return "404 twice";
    case Fault::not_found_always: return "404 always";
    case Fault::refused: return "403";
    case Fault::dropped: return "dropped mid-body";
    case Fault::stalled_cancel: return "stall, cancel";
    case Fault::replaced: return "replaced meanwhile";
    case Fault::full: return "drive full";
    }
    return "?";
}

// A stall may end before the cancel comes; an empty body dropped after it
// was sent is a whole answer.
bool may_succeed(Fault fault, qint64 size)
{
    // True permits a success and does not demand one; open_once reports a success only where this
    // is false.
    return fault == Fault::none || fault == Fault::not_found_twice || fault == Fault::stalled_cancel
        || (fault == Fault::dropped && size == 0);
}

// Shared by the campaign's cases. The server must be the own backend, because open_once
// dereferences server.own() to plant faults.
struct Stage {
    test::CloudAccountServer server{test::S3Backend::own, {BUCKET}};
    QString copy = test::preview_copy_path(PATH);
};

void open_once(Stage& stage, Fault fault, qint64 size, int cancel_ms, int index, Findings& found)
{
    test::S3TestServer& own = *stage.server.own();
    // A fault's count may outlast its case, such as 100 drops of which few were met, and must not
    // reach the next one.
    own.clear_faults();
    // The fill letter moves on with the index, so an older copy of the same size differs from the
    // new object: case 0 writes 'a', case 1 'b', and case 26 'a' again.
    own.put_object(BUCKET, KEY, std::string(std::size_t(size), char('a' + index % 26)));
    // Existence is kept apart from the bytes, so that an empty copy appearing or vanishing also
    // counts as a change.
    const bool had_copy = QFileInfo::exists(stage.copy);
    const QByteArray before = test::file_bytes(stage.copy);
    // 2^50 bytes, far above the largest object; the cast comes before the shift because the value
    // does not fit a 32-bit int.
    qint64 free_space = qint64(1) << 50;
    switch (fault) {
    case Fault::none: break;
    case Fault::not_found_twice: own.fail({.count = 2, .method = "HEAD"}, 404, "NoSuchKey"); break;
    case Fault::not_found_always: own.fail({.count = 10, .method = "HEAD"}, 404, "NoSuchKey"); break;
    case Fault::refused: own.fail({.count = 10}, 403, "AccessDenied"); break;
    case Fault::dropped: own.drop_connection({.count = 100, .method = "GET"}); break;
    case Fault::stalled_cancel: own.stall_body({.count = 100, .method = "GET"}, 64 * 1024, 5s); break;
    // Swaps in an object of 8 bytes when the GET arrives, after the size was taken, so that size
    // no longer describes the body.
    case Fault::replaced: own.before({.method = "GET"}, [&own] { own.put_object(BUCKET, KEY, "replaced"); }); break;
    // Exactly the object's size is reported free, 1000 for 1,000 B, and a success still counts as
    // a finding.
    case Fault::full: free_space = size; break;
    }
    const cloud::AccountSettings account = stage.server.settings();
    const Location cloud(CLOUD_ID, "Halvorn", CLOUD_BACKEND, account.username);
    bool ok = false;
    QString result;
    OpenCloudFileWorker worker(PATH, QStringLiteral("report.bin"), cloud, ProviderFactory(account),
                               [free_space](const QString&) { return free_space; });
    // The direct connection runs the lambda in the thread that emits, so ok and result are set
    // without an event loop here; they are read only after wait().
    QObject::connect(
        &worker, &OpenCloudFileWorker::ended, &worker,
        [&](const JobEnd& end) {
            ok = end.succeeded();
            result = worker.result_text(end);
        },
        Qt::DirectConnection);
    worker.start();
    if (fault == Fault::stalled_cancel) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cancel_ms));
        worker.cancel();
    }
    worker.wait();
    own.clear_faults();

    const QByteArray now = test::file_bytes(stage.copy);
    const QStringList folder = QDir(QFileInfo(stage.copy).path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Read after the run, so for a replaced object these are the new bytes, not those stored at
    // the start.
    const QByteArray current = QByteArray::fromStdString(own.object(BUCKET, KEY)->data);
    // An empty folder is fine, as no copy may exist yet. Otherwise each name but report.bin counts
    // as a part file: report.bin and one stray give 2 - 1 = 1.
    if (!folder.isEmpty() && folder != QStringList{"report.bin"}) {
        found.part_files += int(folder.size()) - int(folder.contains(QStringLiteral("report.bin")));
        found.fail(QStringLiteral("left behind: ") + folder.join(u", "));
    }
    if (ok && now != current) {
        ++found.half_written;
        found.fail(QStringLiteral("a success with other bytes than the object's"));
    }
    if (!ok && (now != before || QFileInfo::exists(stage.copy) != had_copy)) {
        ++found.half_written;
        found.fail(QStringLiteral("a failure changed the older copy"));
    }
    // A cancelled run also needs a message, and so does one whose end was never signalled, since
    // ok and result then keep their initial values.
    if (!ok && result.isEmpty())
        found.fail(QStringLiteral("a failure without a message"));
    if (ok && !may_succeed(fault, size))
        found.fail(QStringLiteral("reported success: ") + result);
}

}  // namespace

Campaign cloud_open_campaign()
{
    return {QStringLiteral("open"), QStringLiteral("cloud file opens"), [](QRandomGenerator& random) {
                // Held by every case's lambda, because the cases run after this function has
                // returned.
                auto stage = std::make_shared<Stage>();
                std::vector<Case> cases;
                for (int index = 0; index < CASES; ++index) {
                    const Fault fault = FAULTS[std::size_t(random.bounded(int(FAULTS.size())))];
                    // Sizes across the one-request limit and the part size.
                    const qint64 size = std::array{qint64(0), qint64(1000), 3 * MiB, 20 * MiB}[random.bounded(4)];
                    // Drawn for every case, though only a stall uses it, so each case takes the
                    // same three draws in the same order whatever its fault.
                    const int cancel_ms = random.bounded(400);
                    cases.push_back({QStringLiteral("preview of %1 B, %2").arg(size).arg(name_of(fault)),
                                     [stage, fault, size, cancel_ms, index](Findings& found) {
                                         open_once(*stage, fault, size, cancel_ms, index, found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
