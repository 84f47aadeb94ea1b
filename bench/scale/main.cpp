// How cost grows with size: listing a local folder, searching a tree, listing
// a built-in-cloud folder and filling the window's table, each at 10×, 100×
// and 1,000× a base, side by side with the standard tool in one run. The time
// per entry must stay flat and the memory per entry bounded.
//
//   cvn_scale_bench <empty work folder> <size factor> [local] [cloud] [window]
// Without a part named, all run; the factor scales every size (0.01 for a quick try).
#include "bench_tools.h"
#include "object_seeding.h"
#include "generated_trees.h"
#include "stall_watch.h"
#include "cvn/s3/s3_client.h"
#include "cvn/ui/draggable_table_widget.h"
#include "storage/local/local_provider.h"
#include "support/fakes/listing_gate.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/s3/s3rver_process.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <functional>

using cvn::bench::fail;
using cvn::bench::measure_ours;
using cvn::bench::run_tool_measured;
using cvn::bench::seconds_of;

namespace {

// Multipliers for the bases below: at factor 1 the local listing runs with 10,000, 100,000 and
// 1,000,000 files, the cloud one with 1,000 to 100,000 objects.
constexpr int STEPS[] = {10, 100, 1000};
constexpr int LIST_BASE = 1000;
constexpr int SEARCH_BASE = 2000;
constexpr int CLOUD_BASE = 100;
constexpr int WINDOW_BASE = 100;
// Flat: the largest size costs at most this many times the smallest, per entry.
constexpr double FLAT_GOAL = 2.0;
constexpr double STALL_GOAL_MS = 100;
constexpr char BUCKET[] = "bench";

// The fastest of a warm-up and three rounds, with the highest peak among them
// (later rounds reuse memory the first one took): the page cache and the
// server's own caches are warm for every tool alike.
cvn::bench::ToolRun best_of(const std::function<cvn::bench::ToolRun()>& run)
{
    // This run is the warm-up, but it counts: it can still be the fastest, and its peak is often
    // the one that matters.
    cvn::bench::ToolRun best = run();
    long peak = best.peak_kib;
    for (int round = 0; round < 3; ++round) {
        const cvn::bench::ToolRun next = run();
        peak = std::max(peak, next.peak_kib);
        // The quicker run replaces the whole record, its peak included, so the highest peak is
        // kept apart and put back after the loop.
        if (next.seconds < best.seconds)
            best = next;
    }
    best.peak_kib = peak;
    return best;
}

// Microseconds for one entry: 2 seconds over 1,000,000 entries give 2. The lower bound of 1 keeps
// an empty run from dividing by zero.
double micros_per(double seconds, int entries)
{
    return seconds * 1e6 / std::max(1, entries);
}

// Per entry: the largest size against the smallest.
struct Growth {
    double first = 0;
    double last = 0;
    // Values must be added from the smallest size to the largest, since only the first and the
    // last are kept. Adding 2.0, 2.4 and 3.0 gives a ratio of 1.5; the middle one has no say.
    void add(double value)
    {
        // Zero stands for "nothing added yet", which is also how print_verdict tells that no
        // memory was measured.
        if (first == 0)
            first = value;
        last = value;
    }
    double ratio() const { return first > 0 ? last / first : 0; }
};

// Prints one closing line for a part. A caller without memory figures passes an empty Growth, and
// the memory half is then left out.
void print_verdict(const char* what, const Growth& time, const Growth& memory)
{
    std::printf("  %s: time per entry x%.2f from 10x to 1,000x (goal <= %.1f: %s)", what, time.ratio(), FLAT_GOAL,
                time.ratio() <= FLAT_GOAL ? "met" : "missed");
    if (memory.first > 0)
        std::printf(", memory per entry x%.2f (goal <= %.1f: %s)", memory.ratio(), FLAT_GOAL,
                    memory.ratio() <= FLAT_GOAL ? "met" : "missed");
    std::printf("\n");
}

// The size for one step, cut down to a whole number and at least 1. A base of 1000 at step 10 with
// factor 0.01 gives 100; a base of 100 with factor 0.0001 would give 0 and becomes 1.
int scaled(int base, int step, double factor)
{
    return std::max(1, int(base * step * factor));
}

// For each size, generates a flat folder, times the provider and both forms of ls on it, and
// deletes it before the next size is made, so only one folder takes up disk space at a time.
void local_listing(const QByteArray& work, double factor)
{
    std::printf("list a local folder: LocalProvider::list against ls -f and ls -l (us per entry; peak memory)\n");
    Growth time;
    Growth memory;
    for (const int step : STEPS) {
        const int count = scaled(LIST_BASE, step, factor);
        const QByteArray folder = work + "/flat-" + QByteArray::number(count);
        cvn::bench::generate_flat(folder, count);
        cvn::LocalProvider provider(QString::fromUtf8(folder));
        qsizetype listed = 0;
        // The count is taken from the last of the four runs and checked after the timing, so a
        // listing that drops entries cannot pass as a fast one.
        const cvn::bench::ToolRun ours = best_of([&] { return measure_ours([&] { listed = provider.list().size(); }); });
        if (listed != count)
            fail(QStringLiteral("LocalProvider::list gave %1 of %2").arg(listed).arg(count));
        // The two forms bracket the work: ls -f neither sorts nor needs the files' details, while
        // ls -l looks up each file's size, owner and time.
        const auto plain = best_of([&] { return run_tool_measured({"ls", "-f", folder.constData()}); });
        const auto full = best_of([&] { return run_tool_measured({"ls", "-l", folder.constData()}); });
        std::printf("  %9d files  ours %6.2f  ls -f %6.2f  ls -l %6.2f   ours %8ld KiB (%5.0f B/entry)  ls -l %7ld KiB\n",
                    count, micros_per(ours.seconds, count), micros_per(plain.seconds, count),
                    micros_per(full.seconds, count), ours.peak_kib, ours.peak_kib * 1024.0 / count, full.peak_kib);
        time.add(micros_per(ours.seconds, count));
        // KiB turned into bytes per entry: a peak of 300,000 KiB for 1,000,000 files is about 307
        // bytes each.
        memory.add(ours.peak_kib * 1024.0 / count);
        ::system(("rm -rf '" + folder + "'").constData());
    }
    print_verdict("LocalProvider::list", time, memory);
}

void local_search(const QByteArray& work, double factor)
{
    std::printf("search a tree for \"*.pdf\": iter_search against find -name (us per entry)\n");
    Growth time;
    Growth memory;
    for (const int step : STEPS) {
        // The tree never has fewer than 2000 entries. With factor 0.01 the three steps would be
        // 200, 2000 and 20,000, so the first two both run with 2000 and the growth is then
        // measured over a tenfold range.
        const int entries = std::max(SEARCH_BASE, scaled(SEARCH_BASE, step, factor));
        const QByteArray root = work + "/tree-" + QByteArray::number(entries);
        cvn::bench::generate_tree(root, entries);
        cvn::LocalProvider provider(QString::fromUtf8(root));
        int hits = 0;
        const cvn::bench::ToolRun ours = best_of([&] {
            return measure_ours([&] {
                // Reset inside the measured call because best_of runs it four times; otherwise the
                // hits of all the runs would add up and the check below would fail.
                hits = 0;
                provider.iter_search(QStringLiteral("*.pdf"), [&](const cvn::ProviderItem&) {
                    ++hits;
                    return true;
                });
            });
        });
        // The generator's side knows how many names match for this number of entries, so the
        // search is checked against that and not against find.
        if (hits != cvn::bench::tree_pdf_hits(entries))
            fail("iter_search gave the wrong number of hits");
        const auto find = best_of([&] { return run_tool_measured({"find", root.constData(), "-name", "*.pdf"}); });
        std::printf("  %9d entries  ours %6.2f  find %6.2f   ours %8ld KiB  find %7ld KiB\n", entries,
                    micros_per(ours.seconds, entries), micros_per(find.seconds, entries), ours.peak_kib, find.peak_kib);
        time.add(micros_per(ours.seconds, entries));
        memory.add(ours.peak_kib * 1024.0 / entries);
        ::system(("rm -rf '" + root + "'").constData());
    }
    print_verdict("iter_search", time, memory);
}

void seed_objects(const cvn::s3::S3Client& client, const std::string& prefix, int count)
{
    cvn::bench::put_objects(
        client, count,
        [&prefix](int i) {
            // One byte of content is enough, as only the listing of the objects is measured.
            return cvn::s3::PutObjectArgs{BUCKET, prefix + "/object-" + std::to_string(i),
                                          std::make_shared<cvn::s3::BytesBody>("x")};
        },
        "seeding the cloud folder failed");
}

// Two routes lead to the same server: the plain client only seeds the objects, and the provider,
// built from the account settings, is what gets timed. Seeding stays outside the measurement.
void cloud_listing(const QString& work, double factor)
{
    std::printf("list a built-in-cloud folder on s3rver: the provider's list against rclone lsf (us per entry)\n");
    const cvn::test::S3rverProcess s3rver({BUCKET});
    cvn::cloud::AccountSettings account;
    account.endpoint = QString::fromStdString(s3rver.endpoint());
    account.key_id = QString::fromStdString(s3rver.key_id());
    account.app_key = QString::fromStdString(s3rver.secret());
    const auto client = cvn::s3::S3Client::create(
        cvn::s3::S3ClientSettings::built_in_account(s3rver.endpoint(), s3rver.key_id(), s3rver.secret()));
    // The rclone call in the loop passes only the name of the remote, so where that leads must be
    // settled before it.
    cvn::bench::point_rclone_at(account.endpoint, account.key_id, account.app_key, work);

    const auto provider = cvn::test::side_provider(cvn::test::TransferSide::cloud, account);
    Growth time;
    for (const int step : STEPS) {
        const int count = scaled(CLOUD_BASE, step, factor);
        // Objects of the smaller sizes stay on the server, so each size gets its own prefix and
        // its listing finds just its own objects.
        const std::string prefix = "many-" + std::to_string(count);
        seed_objects(*client, prefix, count);
        const QString folder = QStringLiteral("%1/%2").arg(BUCKET, QString::fromStdString(prefix));
        qsizetype listed = 0;
        // One round each: a large folder takes minutes, and s3rver keeps no cache to warm.
        const cvn::bench::ToolRun ours = measure_ours([&] { listed = provider->list(folder).size(); });
        if (listed != count)
            fail(QStringLiteral("the cloud listing gave %1 of %2").arg(listed).arg(count));
        // Reads as remote, bucket, folder: "bench:bench/many-1000/". The bytes are held in a
        // variable because the tool is given a bare pointer into them.
        const QByteArray remote = QStringLiteral("bench:%1/").arg(folder).toUtf8();
        const auto theirs = run_tool_measured({"rclone", "lsf", remote.constData()});
        std::printf("  %9d objects  ours %8.1f  rclone lsf %8.1f   ratio %.2f   ours %8ld KiB  rclone %7ld KiB\n",
                    count, micros_per(ours.seconds, count), micros_per(theirs.seconds, count),
                    ours.seconds / theirs.seconds, ours.peak_kib, theirs.peak_kib);
        time.add(micros_per(ours.seconds, count));
    }
    provider->close();
    // The empty Growth leaves memory out of the verdict; the peaks are only printed in the rows
    // above.
    print_verdict("built-in cloud list", time, {});
}

// In the listing order, as every provider gives its rows.
QList<cvn::ProviderItem> listing_rows(int count)
{
    // The number is padded to seven digits so that text order equals number order: Report-0000009
    // comes before Report-0000010, where unpadded names would put 10 before 9.
    QList<cvn::ProviderItem> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        cvn::ProviderItem row;
        row.name = QStringLiteral("Report-%1.txt").arg(i, 7, 10, QLatin1Char('0'));
        row.path = row.name;
        row.size = 1000 + i;
        row.modified = QStringLiteral("2026-12-16 10:00:00");
        rows.append(row);
    }
    return rows;
}

// The pane shows an empty folder; each size is handed in as the result of a
// fresh listing of it while that listing is held, as a worker's result
// arrives: the table emptied and its sorting off.
void window_fill(const QString& work, double factor)
{
    std::printf("fill the window's table from a listing's result, offscreen (us per row; ms)\n");
    const QString empty = work + QStringLiteral("/empty");
    QDir().mkpath(empty);
    cvn::test::WindowSetup setup = cvn::test::fixture_setup(empty);
    // Holds the real listing of the empty folder, so its own result cannot arrive and compete with
    // the rows handed in below.
    setup.gate = cvn::test::ListingGate::holding_roots({empty}, {});
    cvn::test::TestWindow window(setup);
    constexpr cvn::PaneId PANE = cvn::PaneId::Left;
    window->switch_location(PANE, cvn::test::fixture_id(empty));
    cvn::ui::DraggableTableWidget* table = window->table(PANE);
    cvn::bench::StallWatch watch;
    Growth time;
    for (const int step : STEPS) {
        const int count = scaled(WINDOW_BASE, step, factor);
        // Built before the clock starts, so making the rows does not count as filling the table.
        const QVariant rows = QVariant::fromValue(listing_rows(count));
        // Starts the listing that the rows will answer. The check after it confirms the starting
        // state: rows left from the previous size, or sorting still on, would make the fill
        // measure something else.
        window->refresh_pane(PANE);
        if (table->rowCount() != 0 || table->sorting_on())
            fail("the table was not emptied for the listing");
        const QString path = window->pane(PANE).state().path;
        double fill_seconds = 0;
        const double stall = watch.longest_ms([&] {
            fill_seconds = seconds_of([&] {
                // The path and request number are read after the refresh, so the result carries
                // the marks of the listing now under way.
                window->listing_display().listing_done(PANE, path, window->pane(PANE).request_id(), true, rows);
                // The rows may go in over several turns of the event loop, so events are run until
                // the count is right. After 60 seconds the loop gives up, and the check below
                // reports how many rows are shown.
                QElapsedTimer limit;
                limit.start();
                while (table->rowCount() != count && limit.elapsed() < 60000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                // Paints at once instead of leaving it to a later event, so that the painting
                // falls inside both the fill time and the stall watch.
                table->viewport()->repaint();
            });
        });
        if (table->rowCount() != count)
            fail(QStringLiteral("the table shows %1 of %2 rows").arg(table->rowCount()).arg(count));
        const double scroll = seconds_of([&] {
            table->scrollToBottom();
            table->viewport()->repaint();
            QCoreApplication::processEvents();
        });
        std::printf("  %9d rows  fill and paint %7.2f (%8.1f ms)  longest stall %8.1f ms (goal <= %.0f: %s)  "
                    "scroll to the end %6.1f ms\n",
                    count, micros_per(fill_seconds, count), fill_seconds * 1e3, stall, STALL_GOAL_MS,
                    stall <= STALL_GOAL_MS ? "met" : "missed", scroll * 1e3);
        time.add(micros_per(fill_seconds, count));
    }
    // The held listings end, stale, before the window goes.
    setup.gate->open();
    print_verdict("table fill", time, {});
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is made, which picks its platform then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    // Flushes at each line end, so finished rows show up during a long run even when the output
    // goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        fail("usage: cvn_scale_bench <empty work folder> <size factor> [local] [cloud] [window]");
    const QString work = arguments[1];
    const double factor = arguments[2].toDouble();
    // Text that is not a number converts to 0 and is refused here as well.
    if (factor <= 0)
        fail("the size factor must be above 0");
    // Whatever follows the factor names the parts to run. An empty list, as when only the two
    // required arguments are given, makes wanted say yes to each part.
    const QStringList parts = arguments.mid(3);
    const auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    // The search starts from the working folder when it lies in its root.
    if (::chdir(work.toUtf8().constData()) != 0)
        fail("cannot enter " + work);
    ::setenv("LC_ALL", "C", 1);
    if (wanted("local")) {
        local_listing(work.toUtf8(), factor);
        local_search(work.toUtf8(), factor);
    }
    if (wanted("cloud"))
        cloud_listing(work, factor);
    if (wanted("window"))
        window_fill(work, factor);
    return 0;
}
