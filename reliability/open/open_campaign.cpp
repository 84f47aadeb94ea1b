// Preview downloads of one cloud file under faults drawn at random on our own
// S3 test server: not-found answers, refusals, connections dropped mid-body,
// stalls cancelled at a random moment, the object replaced between its size
// check and its bytes, a full drive. After every run the copy's folder must
// hold either the object's current bytes (a success) or what it held before
// (any other end), and nothing else: no part file, ever.
//
//   open_campaign [runs] [seed]
#include "cvn/locations.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/test_environment.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/open_cloud_file_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr char BUCKET[] = "alpha";
constexpr char KEY[] = "docs/report.bin";
const QString PATH = QStringLiteral("alpha/docs/report.bin");
constexpr qint64 MiB = 1024 * 1024;

enum class Fault { none, not_found_twice, not_found_always, refused, dropped, stalled_cancel, replaced, full };
// Kept by hand beside the enum, because main() draws its fault by an index into this array: an
// enumerator missing here is never run.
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
    // This permits a success and does not demand one: main() reports a success where the answer is
    // false, but accepts a failure with a message where it is true.
    return fault == Fault::none || fault == Fault::not_found_twice || fault == Fault::stalled_cancel
        || (fault == Fault::dropped && size == 0);
}

struct Tally {
    int runs = 0;
    int succeeded = 0;
    int failed = 0;
    int broken = 0;
};

}  // namespace

// Each run draws a fault and a size, puts a fresh object, takes one worker to its end and compares
// the copy's folder with what it held before. The copy is not cleared between runs, so later
// failures usually have an older copy to preserve. The exit code is 1 as soon as one run broke a
// rule.
int main(int argc, char** argv)
{
    cvn::test::isolate_environment();
    QCoreApplication app(argc, argv);
    // Text that is no number reads as 0 and is lifted to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : quint32(std::time(nullptr));
    // The fault, the size and the pause before a cancel all come from this generator, so passing
    // the printed seed back repeats those draws, though not the timing between the threads.
    QRandomGenerator random(seed);
    std::printf("%d runs, seed %u\n", runs, seed);

    cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {BUCKET});
    cvn::test::S3TestServer& own = *server.own();
    const cvn::cloud::AccountSettings account = server.settings();
    const cvn::Location cloud(cvn::CLOUD_ID, "Halvorn", cvn::CLOUD_BACKEND, account.username);
    const QString copy = cvn::test::preview_copy_path(PATH);

    std::map<Fault, Tally> tallies;
    for (int run = 0; run < runs; ++run) {
        const Fault fault = FAULTS[random.bounded(int(FAULTS.size()))];
        // Faults are set with counts up to 100, so some may be left over from the run before and
        // would strike this one.
        own.clear_faults();
        // Sizes across the one-request limit and the part size.
        const qint64 size = std::array{qint64(0), qint64(1000), 3 * MiB, 20 * MiB}[random.bounded(4)];
        // The fill letter moves on with each run, 'a' for run 0, 'b' for run 1 and 'a' again at
        // run 26, so a copy left from the previous run differs from the new object unless both are
        // empty.
        QByteArray object(size, char('a' + run % 26));
        own.put_object(BUCKET, KEY, object.toStdString());
        const QByteArray before = QFileInfo::exists(copy) ? cvn::test::file_bytes(copy) : QByteArray();
        // Kept apart from the bytes, since an empty copy and no copy at all both give an empty
        // `before`.
        const bool had_copy = QFileInfo::exists(copy);
        // 2^50 bytes, far more than the largest object of 20 MiB. The worker gets this number
        // through the callback below, so the real drive is never filled.
        qint64 free_space = qint64(1) << 50;
        switch (fault) {
        case Fault::none: break;
        // The count ends after two HEAD requests, so a worker that asks again can still succeed;
        // the next case sets ten.
        case Fault::not_found_twice: own.fail({.count = 2, .method = "HEAD"}, 404, "NoSuchKey"); break;
        case Fault::not_found_always: own.fail({.count = 10, .method = "HEAD"}, 404, "NoSuchKey"); break;
        case Fault::refused: own.fail({.count = 10}, 403, "AccessDenied"); break;
        case Fault::dropped: own.drop_connection({.count = 100, .method = "GET"}); break;
        // The cancel further down comes at most 399 ms after the start, well within these 5
        // seconds.
        case Fault::stalled_cancel: own.stall_body({.count = 100, .method = "GET"}, 64 * 1024, 5s); break;
        case Fault::replaced:
            // Swaps the object when a GET arrives, so a size learnt from an earlier HEAD no longer
            // fits the bytes that follow.
            own.before({.method = "GET"}, [&own] { own.put_object(BUCKET, KEY, "replaced"); });
            break;
        // Reports exactly as much room as the object needs, 1000 bytes free for 1000 bytes.
        // may_succeed() is false here, so the worker has to ask for more room than the bare size.
        case Fault::full: free_space = size; break;
        }
        bool ok = false;
        QString result;
        cvn::OpenCloudFileWorker worker(PATH, QStringLiteral("report.bin"), cloud, cvn::ProviderFactory(account),
                                        [free_space](const QString&) { return free_space; });
        // The direct connection runs the lambda in the emitting thread; main() runs no event loop
        // here, so a queued call would not arrive. `ok` and `result` are read after wait() has
        // returned, when the worker no longer writes them.
        QObject::connect(
            &worker, &cvn::OpenCloudFileWorker::completed, &worker,
            [&](bool done, const QString& text) {
                ok = done;
                result = text;
            },
            Qt::DirectConnection);
        worker.start();
        if (fault == Fault::stalled_cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(0, 400)));
            worker.cancel();
        }
        worker.wait();

        const QByteArray now = cvn::test::file_bytes(copy);
        // Hidden and system entries are listed too, so that a leftover with a dotted name is seen.
        const QStringList folder = QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Asked of the server after the run, because the replaced case changes the object while
        // the worker is at it.
        const QByteArray current = QByteArray::fromStdString(own.object(BUCKET, KEY)->data);
        QString broken;
        // The first test that matches wins, so a run gives at most one reason. An empty folder
        // passes this one: a failure with no older copy leaves nothing behind.
        if (!folder.isEmpty() && folder != QStringList{"report.bin"})
            broken = QStringLiteral("left behind: ") + folder.join(u", ");
        else if (ok && now != current)
            broken = QStringLiteral("a success with other bytes than the object's");
        else if (!ok && (now != before || QFileInfo::exists(copy) != had_copy))
            broken = QStringLiteral("a failure changed the older copy");
        else if (!ok && result.isEmpty())
            broken = QStringLiteral("a failure without a message");
        else if (ok && !may_succeed(fault, size))
            broken = QStringLiteral("reported success: ") + result;
        Tally& tally = tallies[fault];
        ++tally.runs;
        ++(ok ? tally.succeeded : tally.failed);
        if (!broken.isEmpty()) {
            ++tally.broken;
            std::printf("run %d (%s, %lld bytes): %s\n", run, name_of(fault), static_cast<long long>(size),
                        qPrintable(broken));
        }
    }

    int broken = 0;
    std::printf("%-20s %6s %10s %8s %8s\n", "fault", "runs", "succeeded", "failed", "broken");
    for (const auto& [fault, tally] : tallies) {
        std::printf("%-20s %6d %10d %8d %8d\n", name_of(fault), tally.runs, tally.succeeded, tally.failed, tally.broken);
        broken += tally.broken;
    }
    std::printf("%s\n", broken == 0 ? "every run kept its copy whole or as it was" : "INVARIANT BROKEN");
    return broken == 0 ? 0 : 1;
}
