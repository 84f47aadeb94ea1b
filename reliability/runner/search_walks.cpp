// Local searches under stress: a large search stopped by a keystroke at
// seeded moments (no completion, no row after the stop, the worker gone
// within STOP_LIMIT), and trees that change under the walk, loop through
// links, or hold names with control characters and bytes that are not
// UTF-8 (no crash, no hit from outside the root, every hit of the folders
// left alone). The built-in cloud's searches under server faults join them
// from cloud_searches.cpp.
#include "campaign_table.h"
#include "cloud_searches.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_window.h"
#include "window/search/search_worker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cvn::reliability {
namespace {

// Each stop case draws its own moment, so this many different points of the walk are tried in a
// full run.
constexpr int STOP_CASES = 100;
// Six cases for each of the four kinds of change, as the kind is the index modulo 4.
constexpr int CHANGE_CASES = 24;
constexpr int STOP_LIMIT_MS = 50;
// The large search: 400 folders of 1,000 files, one name in ten a hit.
constexpr int LARGE_FOLDERS = 400;
constexpr int FILES_PER_FOLDER = 1000;
// Together with the two sizes above this fixes the expected count: 400 * 1,000 / 10 = 40,000 hits.
constexpr int HIT_EVERY = 10;
constexpr PaneId LEFT = PaneId::Left;

// The large tree, made once for every stop case, and how long one whole
// search of it takes in the window.
struct LargeTree {
    test::TempTree tree;
    // Time from typing the pattern to the finished status, less the debounce; stop_at scales its
    // wait by it.
    qint64 search_ms = 0;
    // Rows the control search left in the table; stop_at checks them before it trusts the timing.
    int hits = 0;
};

// Makes an empty file from raw bytes relative to an open folder, so a name need not be valid UTF-8
// and only the last path component is looked up. False when the file could not be made.
bool make_file_at(int folder_fd, const QByteArray& name)
{
    const int fd = ::openat(folder_fd, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// File numbers run on across folders, so names are unique in the whole tree: file 20 of folder 3
// has the stem 3020 and, as 20 % 10 is 0, becomes d3/h3020.pdf. The root must not hold these
// folders yet, since a failed mkdir throws.
void make_large_tree(const QString& root)
{
    for (int folder = 0; folder < LARGE_FOLDERS; ++folder) {
        const QByteArray path = QFile::encodeName(root) + "/d" + QByteArray::number(folder);
        const int fd = ::mkdir(path.constData(), 0700) == 0 ? ::open(path.constData(), O_RDONLY | O_DIRECTORY) : -1;
        if (fd < 0)
            throw std::runtime_error("cannot make the large tree");
        for (int file = 0; file < FILES_PER_FOLDER; ++file) {
            const QByteArray stem = QByteArray::number(folder * FILES_PER_FOLDER + file);
            make_file_at(fd, file % HIT_EVERY == 0 ? "h" + stem + ".pdf" : "f" + stem + ".txt");
        }
        ::close(fd);
    }
}

// A window whose left pane shows the given root and has settled, so a search typed next starts
// from a finished listing.
struct SearchWindow {
    explicit SearchWindow(const QString& root) : window(test::fixture_setup(root))
    {
        window->switch_location(LEFT, test::fixture_id(root));
        window.settle();
    }
    QString status() const { return window->status_label->text(); }
    int rows() const { return window->pane(LEFT).table()->rowCount(); }
    test::TestWindow window;
};

std::shared_ptr<LargeTree> large_tree()
{
    // Weak, so the tree lives only while some caller holds it. A call after the last holder let go
    // builds and times a new one.
    static std::weak_ptr<LargeTree> made;
    if (auto tree = made.lock())
        return tree;
    auto tree = std::make_shared<LargeTree>();
    make_large_tree(tree->tree.path());
    SearchWindow w(tree->tree.path());
    QElapsedTimer clock;
    // Started before the text is set, so the reading includes the debounce, which is taken off
    // below.
    clock.start();
    w.window->search_box(LEFT)->setText(QStringLiteral("*.pdf"));
    if (!QTest::qWaitFor([&] { return w.status().contains(QStringLiteral("result(s) across")); }, 120000))
        throw std::runtime_error("the control search did not end");
    tree->search_ms = clock.elapsed() - SEARCH_DEBOUNCE.count();
    tree->hits = w.rows();
    // Stored only after the control search ended, so a throw above leaves no unmeasured tree for
    // the next caller.
    made = tree;
    return tree;
}

// Types a pattern, waits the given fraction of the control search's time, then changes the pattern
// and watches the worker go. With a control time of 2,000 ms and a fraction of 0.4 the stop comes
// about 800 ms into the walk.
void stop_at(double fraction, Findings& found)
{
    // Held for the whole case and declared before the window, so the window is destroyed before
    // this hold on the tree is released.
    const auto large = large_tree();
    if (large->hits != LARGE_FOLDERS * FILES_PER_FOLDER / HIT_EVERY)
        found.fail(QStringLiteral("the control search found %1 hits").arg(large->hits));
    SearchWindow w(large->tree.path());
    QLineEdit* box = w.window->search_box(LEFT);
    box->setText(QStringLiteral("*.pdf"));
    QTest::qWait(int(SEARCH_DEBOUNCE.count()));
    // Waiting for the worker itself, not just for the debounce, ties the fraction below to the
    // search's real start.
    if (!QTest::qWaitFor([&] { return !w.window->search(LEFT).workers().isEmpty(); }, 5000))
        throw std::runtime_error("the search did not start");
    // A QPointer turns null when the window deletes the worker, which the check before the stop
    // relies on.
    QPointer<SearchWorker> worker = w.window->search(LEFT).workers().first();
    // Shared with the handler, so the value outlives this function if the signal comes after an
    // early return. The direct connection stores it in the emitting thread; a queued one would not
    // be delivered while this thread blocks in wait().
    auto end = std::make_shared<std::atomic_int>(-1);  // -1 running, 0 succeeded, 1 cancelled, 2 failed
    QObject::connect(worker, &Job::ended, worker, [end](const JobEnd& how) {
        end->store(how.succeeded() ? 0 : how.cancelled() ? 1 : 2);
    }, Qt::DirectConnection);
    QTest::qWait(int(fraction * double(large->search_ms)));
    // A search faster than the control run leaves nothing to stop. The case notes that as its
    // ending and is not a failure.
    if (!worker || worker->isFinished() || end->load() >= 0) {
        found.ending = QStringLiteral("the search ended before the stop");
        return;
    }

    box->setText(QStringLiteral("*.pdfq"));  // the keystroke stops it at once
    // Read before any event loop runs again here, so rows delivered later show up as a difference.
    const int rows_at_stop = w.rows();
    QElapsedTimer clock;
    clock.start();
    // The deadline turns a hung worker into a failed case instead of a hung run. It is far above
    // the limit, so a slow stop is still measured.
    const bool gone = worker->wait(QDeadlineTimer(5000));
    const qint64 stop_ms = clock.elapsed();
    found.figure = QStringLiteral("stopped in %1 ms with %2 rows").arg(stop_ms).arg(rows_at_stop);
    if (!gone || stop_ms > STOP_LIMIT_MS) {
        ++found.crashes;
        found.fail(QStringLiteral("the worker took %1 ms to go").arg(stop_ms));
    }
    // 0 here would mean the search completed despite the stop, -1 that no end was reported at all.
    if (end->load() != 1)
        found.fail(QStringLiteral("the stopped search did not end cancelled (%1)").arg(end->load()));
    // Until the next search starts, the table and the status stay as the stop left them.
    QTest::qWait(int(SEARCH_DEBOUNCE.count()) / 2);
    if (w.rows() != rows_at_stop)
        found.fail(QStringLiteral("%1 rows came after the stop").arg(w.rows() - rows_at_stop));
    if (w.status() != QStringLiteral("Waiting to search…"))
        found.fail(QStringLiteral("the stopped search showed \"%1\"").arg(w.status()));
    box->clear();
    found.ending = QStringLiteral("stopped");
}

enum class Change { deleted, replaced_by_file, replaced_by_link, made_unreadable };

const char* change_name(Change change)
{
    switch (change) {
    case Change::deleted:
        return "folders deleted";
    case Change::replaced_by_file:
        return "folders replaced by files";
    case Change::replaced_by_link:
        return "folders replaced by links out of the root and to their ancestors";
    case Change::made_unreadable:
        return "folders made unreadable";
    }
    return "";
}

// "root/changing/<a>/<b>" folders of hits that change under the walk;
// "root/stable" whose hits must all be found; "outside", beside the root,
// whose hits must never be; links that loop; names a path cannot spell.
constexpr int CHANGING = 40;
// Spread over 30 folders, ten in each.
constexpr int STABLE_HITS = 300;

// Returns the folders that may change, relative to the tree: 40 * 40 inner ones and their 40
// parents, 1,640 in all. A parent may be picked before its children, whose paths then no longer
// lead where they did.
QStringList make_changing_tree(test::TempTree& tree)
{
    QStringList changing;
    for (int a = 0; a < CHANGING; ++a) {
        for (int b = 0; b < CHANGING; ++b) {
            const QString folder = QStringLiteral("root/changing/%1/%2").arg(a).arg(b);
            tree.make_file(folder + "/hit-" + QString::number(b));
            changing.push_back(folder);
        }
        changing.push_back(QStringLiteral("root/changing/%1").arg(a));
    }
    for (int i = 0; i < STABLE_HITS; ++i)
        tree.make_file(QStringLiteral("root/stable/%1/hit-stable-%2").arg(i % 30).arg(i));
    for (int i = 0; i < 50; ++i)
        tree.make_file(QStringLiteral("outside/%1/hit-outside-%2").arg(i % 5).arg(i));
    // A walk that followed this link would meet the stable hits again under stable/loop-up/stable
    // and push their count past 300.
    QFile::link(tree.path("root"), tree.path("root/stable/loop-up"));
    // These two point at each other, so resolving either one never reaches a file.
    QFile::link(QStringLiteral("loop-b"), tree.path("root/loop-a"));
    QFile::link(QStringLiteral("loop-a"), tree.path("root/loop-b"));
    const QByteArray stable = QFile::encodeName(tree.path("root/stable"));
    const int fd = ::open(stable.constData(), O_RDONLY | O_DIRECTORY);
    // The three names lie directly in "stable" and lack the "hit-stable-" prefix, which is how the
    // search's callback counts them apart.
    for (const QByteArray& name : {QByteArray("hit-\x01\x1b[31m\n"), QByteArray("hit-\xff\xfe"), QByteArray("hit-\t\r")})
        make_file_at(fd, name);
    ::close(fd);
    return changing;
}

// Runs on the changer thread while the search walks. Folder is a full path, and turn only picks
// the link's target.
void apply(Change change, const QString& folder, const test::TempTree& tree, int turn)
{
    const QByteArray path = QFile::encodeName(folder);
    if (change == Change::made_unreadable) {
        ::chmod(path.constData(), 0);
        return;
    }
    // The name must be free before a file or link can take it. The result is ignored because the
    // folder may already have gone with its parent. Even turns then link to "outside", odd ones to
    // "..", which for root/changing/3/7 is root/changing.
    [[maybe_unused]] const int removed = platform::remove_tree(folder);
    if (change == Change::replaced_by_file)
        QFile(folder).open(QIODevice::WriteOnly);
    else if (change == Change::replaced_by_link)
        QFile::link(turn % 2 == 0 ? tree.path("outside") : QStringLiteral(".."), folder);
}

// The seed fixes the order of the changes, not how they interleave with the walk, so the checks
// hold only what must be true for any timing.
void search_while_changing(Change change, quint32 seed, Findings& found)
{
    test::TempTree tree;
    QStringList changing = make_changing_tree(tree);
    // Belongs to the changer thread until the join; only then is it read here to give the folders
    // their rights back.
    QStringList changed;
    LocalProvider provider(tree.path("root"));
    std::atomic_bool done{false};
    std::thread changer([&] {
        QRandomGenerator random(seed);
        for (int turn = 0; !done.load() && !changing.isEmpty(); ++turn) {
            // Taking the folder out of the list means each is changed at most once, and the loop
            // ends by itself when none is left.
            changed.push_back(tree.path(changing.takeAt(int(random.bounded(quint32(changing.size()))))));
            apply(change, changed.back(), tree, turn);
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(200)));
        }
    });
    int stable = 0;
    int odd_names = 0;
    // An exception must not leave this function before the join: destroying a joinable std::thread
    // ends the whole process.
    try {
        provider.iter_search(QStringLiteral("hit-"), [&](const ProviderItem& hit) {
            // Paths are relative to the provider's root, so a leading slash or a ".." part gives
            // away a hit from elsewhere, even if its name looks harmless.
            if (hit.name.startsWith(QLatin1String("hit-outside")) || hit.path.startsWith('/')
                || hit.path.split('/').contains(QStringLiteral("..")))
                found.fail(QStringLiteral("a hit from outside the root: ") + hit.path);
            if (hit.path.startsWith(QLatin1String("stable/")))
                ++(hit.name.startsWith(QLatin1String("hit-stable-")) ? stable : odd_names);
            return true;
        });
    } catch (const std::exception& error) {
        ++found.crashes;
        found.fail(QStringLiteral("the search threw: ") + QString::fromUtf8(error.what()));
    }
    done = true;
    changer.join();
    // Exact on purpose: fewer means the changes elsewhere cost a stable hit, more means one was
    // reported twice.
    if (stable != STABLE_HITS || odd_names != 3)
        found.fail(QStringLiteral("%1 of %2 stable hits and %3 of 3 odd names found").arg(stable).arg(STABLE_HITS).arg(odd_names));
    // Unreadable folders are removed by their owner's rights.
    for (const QString& folder : changed)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
}

}  // namespace

Campaign search_campaign()
{
    // Every random value is drawn while the list is built, not when a case runs, so running only
    // some cases leaves the others' values as they were.
    return {QStringLiteral("search"), QStringLiteral("searches"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                for (int index = 0; index < STOP_CASES; ++index) {
                    // Kept below 0.8 so that a search somewhat faster than the control one is
                    // still running at the stop. A draw of 0.5 gives 0.4, titled 40 %.
                    const double fraction = 0.8 * random.generateDouble();
                    // Each builds and walks a full-size tree: full runs only.
                    cases.push_back({QStringLiteral("a search of 400,000 entries stopped %1 % into it")
                                         .arg(int(fraction * 100)),
                                     [fraction](Findings& found) { stop_at(fraction, found); }, true});
                }
                for (int index = 0; index < CHANGE_CASES; ++index) {
                    // Relies on Change having exactly four values, numbered from 0.
                    const Change change = Change(index % 4);
                    const quint32 seed = random.generate();
                    cases.push_back({QStringLiteral("a search while %1").arg(change_name(change)),
                                     [change, seed](Findings& found) { search_while_changing(change, seed, found); }});
                }
                // These draw from the same generator after the cases above, so an added draw up
                // there changes their values too.
                for (Case& cloud : cloud_search_cases(random))
                    cases.push_back(std::move(cloud));
                return cases;
            }};
}

}  // namespace cvn::reliability
