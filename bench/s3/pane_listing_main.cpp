// A pane opening a built-in-cloud folder of many objects, as the user sees it:
// the first rows, every row, and every preserved time filled in, against
// `rclone lsf` and a plain paged listing of the same prefix, on s3rver and on
// our own S3 test server; then a local folder of many files filling the table.
// Each prints the longest stall of the window's event loop while it ran.
//
//   cvn_pane_listing_bench <work folder> <objects> <table rows> [rounds]
#include "bench_tools.h"
#include "object_seeding.h"
#include "rclone_remote.h"
#include "cvn/s3/s3_client.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using cvn::bench::fail;
using cvn::bench::median;
using cvn::bench::run_rclone;
using cvn::bench::seconds_of;

namespace {

constexpr char BUCKET[] = "bench";
constexpr char FOLDER[] = "many";
constexpr double FIRST_ROWS_GOAL_S = 0.5;
constexpr double ALL_ROWS_GOAL = 1.5;
constexpr double TIMES_GOAL = 2.0;
constexpr double STALL_GOAL_MS = 100.0;

// Every object carries preserved times, as an upload from the local disk leaves them.
void seed_folder(const cvn::s3::S3Client& client, int count)
{
    cvn::bench::put_objects(
        client, count,
        [](int i) {
            cvn::s3::PutObjectArgs args{BUCKET, std::string(FOLDER) + "/object-" + std::to_string(i),
                                        std::make_shared<cvn::s3::BytesBody>("x")};
            args.metadata = {{"created", "2024-03-01 08:00:00"}, {"modified", "2024-03-02 09:30:00"}};
            return args;
        },
        "seeding the folder failed");
}

void make_files(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        fail("cannot make " + folder);
    for (int index = 0; index < count; ++index) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/Report-%1.txt").arg(index, 7, 10, QChar('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0)
            fail("cannot make " + QString::fromLocal8Bit(path));
    }
}

// What the user saw of one pane listing, in seconds from its start.
struct Opening {
    double first_rows = 0;
    double all_rows = 0;
    double done = 0;
    double longest_stall_ms = 0;
};

// Lists the pane's current folder again and watches it on a 1 ms timer until
// its listing has ended with `rows` rows.
Opening watch_listing(cvn::test::TestWindow& window, cvn::PaneId pane, int rows)
{
    Opening seen;
    QElapsedTimer clock;
    qint64 last_tick = 0;
    bool first = false;
    bool all = false;
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        seen.longest_stall_ms = std::max(seen.longest_stall_ms, double(now - last_tick) / 1e6);
        last_tick = now;
        const int shown = window->table(pane)->rowCount();
        if (!first && shown > 0) {
            first = true;
            seen.first_rows = double(now) / 1e9;
        }
        if (!all && shown == rows) {
            all = true;
            seen.all_rows = double(now) / 1e9;
        }
        if (all && window->listings().workers().isEmpty()) {
            seen.done = double(now) / 1e9;
            loop.quit();
        }
    });
    clock.start();
    window->refresh_pane(pane);
    last_tick = clock.nsecsElapsed();
    ticks.start();
    loop.exec();
    return seen;
}

void print_row(const char* what, double ours, const char* theirs_name, double theirs, double goal)
{
    const double ratio = ours / theirs;
    std::printf("%-40s %8.3f s   %-16s %8.3f s   ratio %5.2f  (goal <= %.1f: %s)\n", what, ours, theirs_name, theirs,
                ratio, goal, ratio <= goal ? "met" : "MISSED");
}

void print_limit(const char* what, double value, const char* unit, double goal)
{
    std::printf("%-40s %8.3f %-2s  (goal <= %.1f %s: %s)\n", what, value, unit, goal, unit,
                value <= goal ? "met" : "MISSED");
}

double median_of(const std::vector<Opening>& runs, double Opening::*field)
{
    std::vector<double> values;
    for (const Opening& run : runs)
        values.push_back(run.*field);
    return median(values);
}

// Opens a folder of `objects` objects on one server `rounds` times, each round
// beside a plain paged listing of it and, on s3rver, beside `rclone lsf`.
void measure_folder(cvn::test::S3Backend backend, const QString& work, int objects, int rounds)
{
    const bool on_s3rver = backend == cvn::test::S3Backend::s3rver;
    const cvn::test::CloudAccountServer server(backend, {BUCKET});
    const cvn::cloud::AccountSettings account = server.settings();
    const cvn::bench::S3Target target{"bench", account.endpoint.toStdString(), account.key_id.toStdString(),
                                      account.app_key.toStdString()};
    const auto client = cvn::s3::S3Client::create(
        cvn::s3::S3ClientSettings::built_in_account(target.endpoint, target.key_id, target.secret));
    seed_folder(*client, objects);

    cvn::test::WindowSetup setup;
    setup.account = account;
    const QString remote = QStringLiteral("bench:%1/%2/").arg(BUCKET, FOLDER);
    const auto plain_listing = [&] {
        qsizetype listed = 0;
        client->list_objects_v2_pages({BUCKET, std::string(FOLDER) + "/", "/"},
                                      [&](const cvn::s3::ListObjectsV2Page& page) { listed += qsizetype(page.objects.size()); });
        if (listed != objects)
            fail("the plain listing missed objects");
    };
    const auto rclone_listing = [&] { run_rclone(target, work, {"lsf", remote}); };
    // One warm-up of each, then rounds that alternate them. Each round opens
    // the folder in a new window, which has no answers kept yet, and then
    // once more in the same window.
    plain_listing();
    if (on_s3rver)
        rclone_listing();
    std::vector<Opening> openings;
    std::vector<Opening> reopenings;
    std::vector<double> rclone_times;
    std::vector<double> plain_times;
    for (int round = 0; round <= rounds; ++round) {
        cvn::test::TestWindow window(setup);
        if (!window.settle(60000))
            fail("the window did not start");
        window->pane(cvn::PaneId::Right).state().path = QStringLiteral("%1/%2").arg(BUCKET, FOLDER);
        const Opening first = watch_listing(window, cvn::PaneId::Right, objects);
        const Opening again = watch_listing(window, cvn::PaneId::Right, objects);
        if (round == 0)
            continue;
        openings.push_back(first);
        reopenings.push_back(again);
        plain_times.push_back(seconds_of(plain_listing));
        if (on_s3rver)
            rclone_times.push_back(seconds_of(rclone_listing));
    }

    std::printf("Built-in cloud folder of %d objects on %s; medians of %d rounds\n", objects,
                on_s3rver ? "s3rver" : "our own S3 test server", rounds);
    print_limit("first rows shown", median_of(openings, &Opening::first_rows), "s", FIRST_ROWS_GOAL_S);
    if (on_s3rver)
        print_row("all rows shown", median_of(openings, &Opening::all_rows), "rclone lsf", median(rclone_times),
                  ALL_ROWS_GOAL);
    const double plain = median(plain_times);
    print_row("every preserved time filled", median_of(openings, &Opening::done), "paged listing", plain, TIMES_GOAL);
    print_row("the same, opened again", median_of(reopenings, &Opening::done), "paged listing", plain, TIMES_GOAL);
    print_limit("longest event-loop stall (cloud)", median_of(openings, &Opening::longest_stall_ms), "ms", STALL_GOAL_MS);
}

// A local folder of `count` files filling the left pane's table `rounds` times.
void measure_fill(const QString& work, int count, int rounds)
{
    const QString rows_folder = work + QStringLiteral("/rows");
    make_files(rows_folder, count);
    cvn::test::WindowSetup setup;
    setup.manual_locations = {{"Rows", rows_folder}};
    cvn::test::TestWindow window(setup);
    if (!window.settle(60000))
        fail("the window did not start");
    window->switch_location(cvn::PaneId::Left, cvn::test::manual_id({"Rows", rows_folder}));
    if (!window.settle(120000))
        fail("the local rows were not listed");
    std::vector<Opening> fills;
    for (int round = 0; round < rounds; ++round)
        fills.push_back(watch_listing(window, cvn::PaneId::Left, count));
    std::printf("Local folder of %d files in the pane table\n", count);
    std::printf("%-40s %8.3f s\n", "table filled", median_of(fills, &Opening::done));
    print_limit("longest event-loop stall (fill)", median_of(fills, &Opening::longest_stall_ms), "ms", STALL_GOAL_MS);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    if (argc < 4)
        fail("usage: cvn_pane_listing_bench <work folder> <objects> <table rows> [rounds]");
    const QString work = QDir(QFile::decodeName(argv[1])).absolutePath();
    const int objects = std::atoi(argv[2]);
    const int table_rows = std::atoi(argv[3]);
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    if (!QDir().mkpath(work))
        fail("cannot create " + work);
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);

    // s3rver answers one request at a time; our own server answers several,
    // as a hosted service does, which shows what the client itself costs.
    measure_folder(cvn::test::S3Backend::s3rver, work, objects, rounds);
    measure_folder(cvn::test::S3Backend::own, work, objects, rounds);
    measure_fill(work, table_rows, rounds);
    return 0;
}
