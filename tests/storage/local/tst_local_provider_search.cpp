// The local search's walk: each folder once whatever path leads to it,
// nothing opened but folders, trees of any depth and width.
#include "storage/local/local_provider.h"

#include "cvn/platform/file_descriptor.h"
#include "storage/local/private/folder_walk.h"
#include "storage/local/private/scan_ahead.h"
#include "support/fixtures/local_search.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using cvn::LocalProvider;
using cvn::ProviderItem;
using cvn::test::paths_of;
using cvn::test::ScopedWorkingFolder;
using cvn::platform::FileDescriptor;
using cvn::test::search_all;

namespace {

// A bind mount for one test, taken away when it ends.
class ScopedBindMount {
public:
    // A failed mount is recorded rather than thrown, so the test can tell a missing privilege
    // (EPERM, a skip) from a real failure. On success error() is 0.
    ScopedBindMount(const QString& source, const QString& target)
        : target_(QFile::encodeName(target))
    {
        error_ = ::mount(QFile::encodeName(source).constData(), target_.constData(), nullptr, MS_BIND, nullptr) == 0
                     ? 0
                     : errno;
    }
    // A copy would unmount the same target a second time.
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;
    ~ScopedBindMount()
    {
        // A mount that failed left nothing to take away. MNT_DETACH detaches the mount even while
        // something below it is still in use, where a plain unmount would fail with EBUSY.
        if (error_ == 0)
            ::umount2(target_.constData(), MNT_DETACH);
    }
    int error() const { return error_; }

private:
    // Encoded once, so that the unmount names exactly the bytes that were mounted.
    QByteArray target_;
    // 0 while the mount stands, else the errno that mount() left.
    int error_ = 0;
};

// Binding a Unix socket is what creates its file, so no listen or connect is needed for the walk
// to meet an entry of that kind.
bool make_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The address starts zeroed and the path must be shorter than sun_path, so the copied bytes
    // end in a null.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (fd < 0 || std::size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);  // the socket file stays
    return bound;
}

// Far past PATH_MAX: the deepest path is 10,000 characters.
constexpr int DEEP_LEVELS = 5000;

// O_EXCL makes an existing name a failure, so true means a new empty file. The name is taken
// relative to an open folder, which works at depths where a full path would be refused as too
// long.
bool make_file_at(int folder_fd, const char* name)
{
    return FileDescriptor(::openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)).valid();
}

// Makes the folder, then opens it for the next step down. An invalid descriptor stands for either
// failure, an existing name included, so callers need to test valid() alone.
FileDescriptor make_folder_at(int folder_fd, const char* name)
{
    if (::mkdirat(folder_fd, name, 0700) != 0)
        return FileDescriptor();
    return FileDescriptor(::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// "d/d/…/d" `levels` deep below `root`, each "d" beside a folder "s" that
// holds "hit-s", and "hit-bottom" at the end. Every level keeps a subfolder
// waiting while the walk goes deeper.
bool make_deep_comb(const QString& root, int levels)
{
    // The root is the one folder opened by path; below it everything is made relative to an open
    // descriptor.
    FileDescriptor folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // With two levels the tree is "s/hit-s", "d/s/hit-s" and "d/d/hit-bottom": the deepest "s"
    // lies one level above the bottom file.
    for (int level = 0; level < levels && folder.valid(); ++level) {
        const FileDescriptor side = make_folder_at(folder.get(), "s");
        if (!side.valid() || !make_file_at(side.get(), "hit-s"))
            return false;
        // The new folder is made through the old descriptor before the assignment replaces it. If
        // that fails, the loop condition ends the descent and the last line returns false.
        folder = make_folder_at(folder.get(), "d");
    }
    return folder.valid() && make_file_at(folder.get(), "hit-bottom");
}

// Removes the comb a level at a time, each "d" moved up into the root's
// place, so no more than three folders are open at once (a removal by
// recursion holds one per level).
void remove_deep_comb(const QString& root)
{
    const FileDescriptor top(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (;;) {
        // A round empties the current "d", lifts its child "d" out and puts the child in its
        // place; the loop ends when no "d" can be opened. The results of the unlinks are ignored
        // because "hit-bottom" exists at the last level alone. The root's own "s" stays.
        const FileDescriptor level(::openat(top.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!level.valid())
            break;
        ::unlinkat(level.get(), "hit-bottom", 0);
        const FileDescriptor side(::openat(level.get(), "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ::unlinkat(side.get(), "hit-s", 0);
        ::unlinkat(level.get(), "s", AT_REMOVEDIR);
        // The child needs the passing name "d.next" because "d" is still taken by its parent.
        // Moving it out also leaves that parent empty, which AT_REMOVEDIR requires. At the bottom
        // there is no child, the rename fails, and the loop ends once the last "d" is gone.
        const bool deeper = ::renameat(level.get(), "d", top.get(), "d.next") == 0;
        ::unlinkat(top.get(), "d", AT_REMOVEDIR);
        if (!deeper || ::renameat(top.get(), "d.next", top.get(), "d") != 0)
            break;
    }
}

// One mountinfo line of the kernel's form.
QByteArray mount_line(const QString& point, const QByteArray& type)
{
    // The mount point is the fifth field and the type follows the lone dash. The ids are the same
    // in every line, so lines differ just by point, type and their order. The point is written
    // unescaped, so it must hold no space, which the kernel would write as \040.
    return "41 25 0:51 / " + QFile::encodeName(point) + " rw,relatime shared:7 - " + type + " server:/x rw\n";
}

// QDir::System keeps descriptors of pipes, sockets and the like in the count. The listing itself
// needs a descriptor, which cancels out because callers take the difference of two counts.
int open_descriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// The kernel shows one folder here for every thread of the process.
int running_threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// `count` empty files named "<prefix><n>" in the open folder.
bool make_files_at(int folder_fd, const char* prefix, int count)
{
    // Numbers start at 0, so a count of 3 with "hit-" gives hit-0, hit-1 and hit-2. The first
    // failure ends the run and leaves the files already made.
    for (int i = 0; i < count; ++i) {
        if (!make_file_at(folder_fd, (prefix + QByteArray::number(i)).constData()))
            return false;
    }
    return true;
}

// For tests where the set of hits matters and not the walk's order. The sort goes by character
// code, so "hit-link" comes before "hit.fifo".
QStringList sorted_paths(const QList<ProviderItem>& hits)
{
    QStringList paths = paths_of(hits);
    paths.sort();
    return paths;
}

}  // namespace

// The tests lay out real files, folders, links and mounts, search them through a LocalProvider,
// and compare paths relative to its root. Cases that need mount rights or a second processor skip
// themselves where those are lacking.
class TestLocalProviderSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "expected" holds the path by which a folder is reached first. The start folder
    // home/Documents comes before the walk from the root, so its path wins over "data"; "data" in
    // turn comes before "mirror" by name. A second visit would add further paths and fail the
    // comparison.
    void each_folder_is_searched_once_data()
    {
        QTest::addColumn<QString>("second_way");
        QTest::addColumn<QStringList>("expected");
        // home/Documents is a start folder; reached again from the root.
        QTest::newRow("a start folder that is a link")
            << "link" << QStringList{"home/Documents/hit-a.txt", "home/Documents/sub/hit-b.txt"};
        QTest::newRow("a bind mount beside the folder")
            << "bind beside" << QStringList{"data/hit-a.txt", "data/sub/hit-b.txt"};
        // By path this loop is endless: data/loop/data/loop/…
        QTest::newRow("a bind mount of the root inside itself")
            << "bind loop" << QStringList{"data/hit-a.txt", "data/sub/hit-b.txt"};
    }

    void each_folder_is_searched_once()
    {
        QFETCH(QString, second_way);
        QFETCH(QStringList, expected);
        cvn::test::TempTree tree;
        tree.make_file("data/hit-a.txt");
        tree.make_file("data/sub/hit-b.txt");
        tree.make_folder("home");
        // HOME leads into the tree, so the start folder home/Documents is the link made below and
        // not one of the user's own.
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", tree.path("home"));
        // Filled for the bind rows alone. Declared after the tree, it is destroyed first, so the
        // mount is gone before the tree is.
        std::unique_ptr<ScopedBindMount> mount;
        if (second_way == QLatin1String("link")) {
            QVERIFY(QFile::link(tree.path("data"), tree.path("home/Documents")));
        } else {
            const bool loop = second_way == QLatin1String("bind loop");
            const QString target = tree.make_folder(loop ? "data/loop" : "mirror");
            // The loop row shows the whole tree again inside "data", so data/loop/data/hit-a.txt
            // is the same file as data/hit-a.txt.
            mount = std::make_unique<ScopedBindMount>(loop ? tree.path() : tree.path("data"), target);
            // Any other error is a failure of the test and is caught by the comparison below.
            if (mount->error() == EPERM)
                QSKIP("bind mounts need root here");
            QCOMPARE(mount->error(), 0);
            // Control: the second way really shows the same files.
            QVERIFY(QFile::exists(target + (loop ? "/data/hit-a.txt" : "/hit-a.txt")));
        }
        LocalProvider provider(tree.path());
        QCOMPARE(sorted_paths(search_all(provider, "hit-")), expected);
    }

    void pipes_sockets_and_links_are_hits_never_opened()
    {
        cvn::test::TempTree tree;
        tree.make_file("target/hit-inside");
        QVERIFY(cvn::test::make_pipe(tree.path(), "hit.fifo"));
        QVERIFY(make_socket(tree.path("hit.sock")));
        QVERIFY(QFile::link(tree.path("target"), tree.path("hit-link")));
        // The link's target is the folder that holds it, so following it would enter the tree
        // again from its root.
        QVERIFY(QFile::link(QStringLiteral("."), tree.path("hit-loop")));
        LocalProvider provider(tree.path());

        // Opening the pipe would wait for a writer forever; following a link
        // would find "hit-inside" twice, or without end through the loop.
        const QList<ProviderItem> hits = search_all(provider, "hit");
        QCOMPARE(sorted_paths(hits), (QStringList{"hit-link", "hit-loop", "hit.fifo", "hit.sock", "target/hit-inside"}));
        // Both links point at folders, yet their hits must not say so: a hit describes the entry
        // itself and not what it leads to.
        for (const ProviderItem& hit : hits)
            QVERIFY2(!hit.is_dir, qPrintable(hit.path));
    }
    void a_tree_past_path_max_is_searched_whole_with_few_open_folders()
    {
        cvn::test::TempTree tree;
        QVERIFY(make_deep_comb(tree.path(), DEEP_LEVELS));
        // Set up after the tree, so it runs before the tree's own removal, and also when a failed
        // check returns early.
        const auto removal = qScopeGuard([&] { remove_deep_comb(tree.path()); });
        LocalProvider provider(tree.path());

        // Taken before the search, so what is counted later is what the search itself holds open.
        const int before = open_descriptors();
        int most_open = 0;
        int side_hits = 0;
        QString bottom;
        provider.iter_search("hit-", [&](const ProviderItem& hit) {
            if (hit.name == QLatin1String("hit-s")) {
                // Deepest first, each "d/" times its level, then "s/hit-s".
                if (hit.path.size() != (DEEP_LEVELS - 1 - side_hits) * 2 + 7)
                    return false;
                ++side_hits;
            } else {
                bottom = hit.path;
            }
            // Listing the descriptors for every hit would be slow, so they are sampled at every
            // 250th side hit, and also at the bottom while side_hits is still 0.
            if (side_hits % 250 == 0)
                most_open = std::max(most_open, open_descriptors() - before);
            return true;
        });
        QCOMPARE(side_hits, DEEP_LEVELS);
        QCOMPARE(bottom, QString(QStringLiteral("d/").repeated(DEEP_LEVELS) + "hit-bottom"));
        // The side hits come back up the comb, through folders closed on the way down.
        QVERIFY2(most_open <= int(cvn::FolderWalk::MAX_OPEN_FOLDERS) + 4, qPrintable(QString::number(most_open)));
    }

    void a_folder_of_many_entries_gives_every_hit()
    {
        constexpr int ENTRIES = 200'000;
        constexpr int HIT_EVERY = 1000;
        cvn::test::TempTree tree;
        const FileDescriptor wide(::open(QFile::encodeName(tree.make_folder("wide")).constData(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < ENTRIES; ++i) {
            const QByteArray name = (i % HIT_EVERY == 0 ? "hit-" : "file-") + QByteArray::number(i);
            QVERIFY(make_file_at(wide.get(), name.constData()));
        }
        // "zz-after" is a subfolder of the wide folder and has no sibling folder, so its hit must
        // come after all those of "wide" itself.
        tree.make_file("wide/zz-after/hit-after");
        LocalProvider provider(tree.path());

        const QList<ProviderItem> hits = search_all(provider, "hit-");
        // The numbers 0, 1000, up to 199000 give 200 hits, and "hit-after" makes 201.
        QCOMPARE(hits.size(), ENTRIES / HIT_EVERY + 1);
        // The folder read after the wide one is still reached.
        QCOMPARE(hits.last().path, QStringLiteral("wide/zz-after/hit-after"));
    }
    // Folders read ahead on other threads still give their hits in the walk's
    // order, each once, and whole across the handovers of a large folder.
    void folders_read_ahead_keep_the_walks_order()
    {
        // Must not pass 10: the expected order is the order of making, and by name "t10" would
        // come before "t2".
        constexpr int BRANCHES = 8;
        constexpr int HITS_PER_LEAF = 700;  // past a few handovers between threads
        constexpr int OTHERS_PER_LEAF = 1400;  // and past a check between entries
        cvn::test::TempTree tree;
        // Eight upper folders, each followed by its eight leaves, make 72 entries: t0, t0/s0 to
        // t0/s7, t1 and so on. An upper folder comes first because its own hit is given before its
        // subfolders are entered.
        QStringList expected_folders;
        for (int top = 0; top < BRANCHES; ++top) {
            const QString upper = QStringLiteral("t%1").arg(top);
            expected_folders << upper;
            for (int sub = 0; sub < BRANCHES; ++sub) {
                const QString leaf = upper + QStringLiteral("/s%1").arg(sub);
                const FileDescriptor folder(::open(QFile::encodeName(tree.make_folder(leaf)).constData(),
                                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                QVERIFY(make_files_at(folder.get(), "hit-", HITS_PER_LEAF));
                QVERIFY(make_files_at(folder.get(), "other-", OTHERS_PER_LEAF));
                expected_folders << leaf;
            }
            // Made after the leaves, though its hit is expected before theirs, so the order of
            // making cannot pass for the walk's order.
            tree.make_file(upper + "/hit-upper");
        }
        LocalProvider provider(tree.path());

        const int before = open_descriptors();
        int most_open = 0;
        QStringList folders;
        QList<QSet<QString>> names;
        QStringList wrong_paths;
        provider.iter_search("hit-", [&](const ProviderItem& hit) {
            // A change of location starts a new group. A folder whose hits were split by another
            // folder's would appear twice and no longer match the expected list.
            if (folders.isEmpty() || folders.last() != hit.location) {
                folders << hit.location;
                names << QSet<QString>();
            }
            // A set, so that a hit given twice cannot make up for one that is missing.
            names.last().insert(hit.name);
            // The test macros leave with a plain return, which a receiver returning bool cannot
            // use, so wrong paths are gathered here and compared after the search.
            if (hit.path != hit.location + '/' + hit.name)
                wrong_paths << hit.path;
            most_open = std::max(most_open, open_descriptors() - before);
            return true;
        });
        // Each folder's hits together, the folders depth first in name order.
        QCOMPARE(folders, expected_folders);
        QCOMPARE(wrong_paths, QStringList());
        // "folders" and "names" grow together, so one index serves both. A location with a slash
        // is a leaf.
        for (int i = 0; i < folders.size(); ++i)
            QCOMPARE(names[i].size(), folders[i].contains('/') ? HITS_PER_LEAF : 1);
        QVERIFY2(most_open <= int(cvn::FolderWalk::MAX_OPEN_FOLDERS) + 4, qPrintable(QString::number(most_open)));
    }

    void a_stopped_search_ends_at_once_with_its_threads_data()
    {
        QTest::addColumn<bool>("by_cancel");  // else the receiver declines a hit
        QTest::newRow("cancelled") << true;
        QTest::newRow("a hit declined") << false;
    }

    // "a" holds the one hit; the thread reading "big" meanwhile must notice
    // the stop between its entries, not at the folder's end.
    void a_stopped_search_ends_at_once_with_its_threads()
    {
        QFETCH(bool, by_cancel);
        // With fewer than two threads "big" is not read ahead, so there would be no second thread
        // to stop.
        if (cvn::ScanAhead::threads_for_this_process() < 2)
            QSKIP("one processor: no thread reads ahead");
        constexpr int BIG = 120'000;
        cvn::test::TempTree tree;
        // "a" comes before "big" by name, so the hit arrives before the walk gets to "big".
        tree.make_file("a/hit-first");
        const FileDescriptor big(::open(QFile::encodeName(tree.make_folder("big")).constData(),
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(make_files_at(big.get(), "file-", BIG));
        LocalProvider provider(tree.path());
        // Counted before the first search, so a thread left behind by either search shows up in
        // the later comparison.
        const int threads_before = running_threads();

        // Control: read whole, "big" takes this long.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(search_all(provider, "hit-").size(), 1);
        const qint64 whole_ms = clock.elapsed();

        bool stopped = false;
        qint64 stop_ns = 0;
        cvn::OperationContext context;
        // The receiver sets the flag in both rows. In the declined row the search must still
        // return normally, although the context then reads as cancelled too.
        context.cancelled = [&] { return stopped; };
        const auto search = [&] {
            provider.iter_search("hit-", [&](const ProviderItem&) {
                stopped = true;
                stop_ns = clock.nsecsElapsed();
                // True asks for more hits, so in the cancelled row the context alone ends the
                // search; false is the refusal.
                return by_cancel;
            }, context);
        };
        // stop_ns and the reading after the search both count from this restart, so their
        // difference is the time from the hit to the return.
        clock.restart();
        if (by_cancel)
            QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled, search());
        else
            search();
        const double after_stop_ms = double(clock.nsecsElapsed() - stop_ns) / 1e6;
        QVERIFY(stopped);
        // The threads must already be gone when the search returns or throws, not some time later.
        QCOMPARE(running_threads(), threads_before);
        // Stopping may take less than a quarter of the full time: if the whole read took 80 ms,
        // under 20 ms.
        QVERIFY2(after_stop_ms * 4 < double(whole_ms),
                 qPrintable(QStringLiteral("%1 ms after the stop, %2 ms whole").arg(after_stop_ms).arg(whole_ms)));
    }

    // Network and fuse mounts are left out unless they hold the home or the working folder; a
    // pseudo file system stays out even then. With two mounts on one point the last line counts,
    // so "ext4" over "nfs" is entered.
    void mounts_a_search_does_not_enter_data()
    {
        QTest::addColumn<QByteArrayList>("types");  // mounted on "m" in this order
        QTest::addColumn<QString>("holds");          // "home", "working" or ""
        QTest::addColumn<bool>("entered");
        QTest::newRow("local disk") << QByteArrayList{"ext4"} << "" << true;
        QTest::newRow("network share") << QByteArrayList{"nfs4"} << "" << false;
        QTest::newRow("windows share") << QByteArrayList{"cifs"} << "" << false;
        QTest::newRow("fuse program") << QByteArrayList{"fuse.sshfs"} << "" << false;
        QTest::newRow("fuse block device") << QByteArrayList{"fuseblk"} << "" << false;
        QTest::newRow("pseudo file system") << QByteArrayList{"proc"} << "" << false;
        QTest::newRow("automount trigger") << QByteArrayList{"autofs"} << "" << false;
        QTest::newRow("network share holding the home") << QByteArrayList{"nfs"} << "home" << true;
        QTest::newRow("fuse mount holding the working folder") << QByteArrayList{"fuse.rclone"} << "working" << true;
        QTest::newRow("pseudo file system holding the working folder") << QByteArrayList{"sysfs"} << "working" << false;
        QTest::newRow("a later mount on the point decides") << QByteArrayList{"nfs", "ext4"} << "" << true;
    }

    // Nothing is mounted here. The provider reads a made-up mount table, while "m" is an ordinary
    // folder whose "hit-inside" is there to be found in every row, so the table alone decides.
    void mounts_a_search_does_not_enter()
    {
        QFETCH(QByteArrayList, types);
        QFETCH(QString, holds);
        QFETCH(bool, entered);
        cvn::test::TempTree tree;
        // The searched root is a folder within the tree, which keeps the mount table and
        // "elsewhere" out of the search.
        const QString root = tree.make_folder("root");
        tree.make_file("root/hit-control");
        tree.make_file("root/m/hit-inside");
        tree.make_folder("root/m/own");
        QByteArray table = mount_line(QStringLiteral("/"), "ext4");
        for (const QByteArray& type : types)
            table += mount_line(root + "/m", type);
        tree.make_file("mountinfo", table);
        cvn::test::ScopedEnvironment environment;
        // "own" lies inside the mount, which makes the mount hold the home. In the other rows HOME
        // is outside the root, so the user's real home has no say.
        environment.set("HOME", holds == QLatin1String("home") ? root + "/m/own" : tree.make_folder("elsewhere"));
        // The tree's own path lies above "m", so by default the mount does not hold the working
        // folder.
        const ScopedWorkingFolder working(holds == QLatin1String("working") ? root + "/m/own" : tree.path());
        LocalProvider provider(root, LocalProvider::system_rename, tree.path("mountinfo"));

        // "hit-control" is expected in every row, so a search that found nothing at all cannot
        // pass for a mount left out.
        const QStringList expected = entered ? QStringList{"hit-control", "m/hit-inside"} : QStringList{"hit-control"};
        QCOMPARE(sorted_paths(search_all(provider, "hit-")), expected);
    }
};

CVN_TEST_MAIN(TestLocalProviderSearch)
#include "tst_local_provider_search.moc"
