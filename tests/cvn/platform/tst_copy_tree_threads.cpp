// Tree copies whose folders' files are written on file threads: the same
// finished copy as one thread gives, folder times set after their files, the
// first failure reported once every file in flight has finished, no part file
// left behind, links at the target replaced and never written through, and
// the same-file refusal.
#include "cvn/platform/copy_tree.h"

#include "cvn/errors.h"
#include "cvn/platform/system_failure.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDirIterator>
#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

using cvn::platform::CopyCheckpoint;
using cvn::platform::TreeCopyOptions;

namespace {

// Runs copy_tree with several file threads over a tree wide enough to keep them busy: 3 folders of
// 40 files, 120 in all. Each test builds that tree, prepares the source or the target, copies with
// the options from threaded(), and inspects the result on disk. Callbacks can run on several
// threads at once, so what they count is held in atomics. Several tests also look for "*.part"
// files, since a leftover one means a copy in flight was not cleaned up.
constexpr int FOLDERS = 3;
constexpr int FILES_PER_FOLDER = 40;
constexpr int THREADS = 4;

// FOLDERS folders of FILES_PER_FOLDER files, each file's content its own name,
// below "from/tree".
void make_tree(cvn::test::TempTree& tree)
{
    for (int folder = 0; folder < FOLDERS; ++folder) {
        for (int file = 0; file < FILES_PER_FOLDER; ++file) {
            const QString name = QStringLiteral("from/tree/d%1/f%2").arg(folder).arg(file);
            // The content is the whole relative path, such as "from/tree/d1/f7" with its 15 bytes,
            // so a file filled from the wrong source is noticed.
            tree.make_file(name, name.toUtf8());
        }
    }
}

// Without patterns it finds files of any name; with "*.part" only the unfinished ones. Hidden and
// System keep odd files from being missed.
QStringList files_below(const QString& folder, const QStringList& patterns = {})
{
    QStringList found;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(it.next());
    return found;
}

// Describes a link itself, not its target. If lstat fails the result stays all zero, which no time
// or mode expected here matches.
struct stat status_of(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Sets access and modification time alike, and on a link dates the link itself.
bool set_times(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

TreeCopyOptions threaded()
{
    TreeCopyOptions options;
    options.file_threads = THREADS;
    return options;
}

// A type that copy_tree cannot know. Catching it shows that what a callback throws reaches the
// caller unchanged, whichever thread it was thrown on.
struct Stop {};

}  // namespace

class TestCopyTreeThreads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copies_every_file_and_sets_folder_times_after_them()
    {
        cvn::test::TempTree tree;
        make_tree(tree);
        for (int folder = 0; folder < FOLDERS; ++folder) {
            const QString path = tree.path(QStringLiteral("from/tree/d%1").arg(folder));
            // Comes after make_tree(), since creating files changes a folder's time. Each folder
            // gets its own second, 1600000000 to 1600000002, so mixed-up times are seen.
            QVERIFY(set_times(path, 1600000000 + folder));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0750) == 0);
        }
        TreeCopyOptions options = threaded();
        // With 4 bytes a chunk, a 15-byte file takes four: 4 + 4 + 4 + 3.
        options.chunk_bytes = 4;  // several chunks a file
        std::atomic<qint64> reported{0};
        options.copied_bytes = [&](qint64 bytes) { reported += bytes; };

        cvn::platform::copy_tree(tree.path("from/tree"), tree.path("to/tree"), options);
        qint64 total = 0;
        for (int folder = 0; folder < FOLDERS; ++folder) {
            const QString path = QStringLiteral("to/tree/d%1").arg(folder);
            for (int file = 0; file < FILES_PER_FOLDER; ++file) {
                const QString name = QStringLiteral("from/tree/d%1/f%2").arg(folder).arg(file);
                QCOMPARE(tree.read(path + QStringLiteral("/f%1").arg(file)), name.toUtf8());
                total += name.size();
            }
            // Every file created in the target folder moves its time to now. The old time survives
            // only if it is set after the last file of the folder is in place.
            QCOMPARE(status_of(tree.path(path)).st_mtim.tv_sec, 1600000000 + folder);
            QCOMPARE(status_of(tree.path(path)).st_mode & 07777, mode_t(0750));
        }
        // Checks that no chunk is reported twice or lost between threads. Per folder, 10 names of
        // 15 bytes and 30 of 16 make 630, so the total is 1890.
        QCOMPARE(reported.load(), total);
        QCOMPARE(files_below(tree.path("to")).size(), FOLDERS * FILES_PER_FOLDER);
    }

    void a_stop_ends_the_copy_once_and_leaves_no_part_file_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("after");
        // The number is how often the chosen checkpoint must be passed before the stop; passes of
        // the other checkpoint are not counted.
        QTest::newRow("between files") << int(CopyCheckpoint::entering_entry) << 30;
        QTest::newRow("inside a file") << int(CopyCheckpoint::inside_file) << 30;
        QTest::newRow("at the first file") << int(CopyCheckpoint::entering_entry) << 3;
    }

    void a_stop_ends_the_copy_once_and_leaves_no_part_file()
    {
        QFETCH(int, point);
        QFETCH(int, after);
        cvn::test::TempTree tree;
        make_tree(tree);
        TreeCopyOptions options = threaded();
        options.chunk_bytes = 4;
        std::atomic<int> passed{0};
        std::atomic<bool> stopped{false};
        std::atomic<int> checks_after_stop{0};
        options.check_cancel = [&](CopyCheckpoint at) {
            // Like a cancel flag: once set, every later check stops too.
            if (stopped || (int(at) == point && ++passed == after)) {
                // exchange() gives false to the first thread that stops and true to those after
                // it, so the first stop is not counted. The condition above tests the flag first,
                // so later checks throw at either checkpoint.
                if (stopped.exchange(true))
                    ++checks_after_stop;
                throw Stop{};
            }
        };

        QVERIFY_THROWS_EXCEPTION(Stop, cvn::platform::copy_tree(tree.path("from/tree"), tree.path("to/tree"), options));
        QCOMPARE(files_below(tree.path("to"), {QStringLiteral("*.part")}), QStringList());
        // Some of the 120 files must be missing, or the stop would have come too late to prove
        // anything.
        QVERIFY(files_below(tree.path("to")).size() < FOLDERS * FILES_PER_FOLDER);
        // Nothing starts after the stop but the files already in flight.
        QVERIFY2(checks_after_stop.load() <= THREADS + 1, qPrintable(QString::number(checks_after_stop.load())));
        // Whatever did arrive under its final name must be complete: its size is compared with
        // that of its source.
        for (const QString& copied : files_below(tree.path("to")))
            QCOMPARE(QFileInfo(copied).size(), QFileInfo(QString(copied).replace("/to/", "/from/")).size());
    }

    void the_first_failure_of_a_batch_is_reported_after_the_rest_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("message_part");
        // The blocker's parent folders are made with it, so "f7" becomes a folder that is not
        // empty and cannot be replaced by a file.
        QTest::newRow("a folder where a file goes") << "to/tree/d1/f7/inside" << "to/tree/d1/f7";
        QTest::newRow("a file where a folder goes") << "to/tree/d2" << "to/tree/d2";
    }

    void the_first_failure_of_a_batch_is_reported_after_the_rest()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, message_part);
        cvn::test::TempTree tree;
        make_tree(tree);
        tree.make_file(blocker, "blocker");
        try {
            cvn::platform::copy_tree(tree.path("from/tree"), tree.path("to/tree"), threaded());
            // Reached only if no exception came. QFAIL returns from the test, so the checks after
            // the try block are skipped.
            QFAIL("the copy went through the blocker");
        } catch (const cvn::platform::SystemFailure& failure) {
            QVERIFY2(failure.message().contains(tree.path(message_part)), qPrintable(failure.message()));
        }
        // The copy may fail at the blocker but must not remove or overwrite it.
        QCOMPARE(tree.read(blocker), QByteArray("blocker"));
        QCOMPARE(files_below(tree.path("to"), {QStringLiteral("*.part")}), QStringList());
    }

    void links_at_the_target_are_replaced_never_written_through_data()
    {
        QTest::addColumn<int>("links");
        QTest::newRow("links followed") << int(TreeCopyOptions::Links::follow);
        QTest::newRow("links kept") << int(TreeCopyOptions::Links::keep);
    }

    void links_at_the_target_are_replaced_never_written_through()
    {
        QFETCH(int, links);
        cvn::test::TempTree tree;
        make_tree(tree);
        tree.make_file("outside/precious", "keep me");
        tree.make_folder("to/tree/d0");
        // Opening this target for writing would follow the link and overwrite the file outside the
        // tree.
        QVERIFY(QFile::link(tree.path("outside/precious"), tree.path("to/tree/d0/f5")));
        tree.make_file("outside/note", "a linked file");
        // A second link, this time in the source, on which the two modes differ.
        QVERIFY(QFile::link(tree.path("outside/note"), tree.path("from/tree/d0/linked")));
        TreeCopyOptions options = threaded();
        options.links = TreeCopyOptions::Links(links);

        cvn::platform::copy_tree(tree.path("from/tree"), tree.path("to/tree"), options);
        QCOMPARE(tree.read("outside/precious"), QByteArray("keep me"));
        QVERIFY(!QFileInfo(tree.path("to/tree/d0/f5")).isSymLink());
        QCOMPARE(tree.read("to/tree/d0/f5"), QByteArray("from/tree/d0/f5"));
        // Kept, it arrives as a link; followed, it arrives as a plain file. The content read below
        // is the same either way, because the link's absolute target still exists.
        QCOMPARE(QFileInfo(tree.path("to/tree/d0/linked")).isSymLink(), links == int(TreeCopyOptions::Links::keep));
        QCOMPARE(tree.read("to/tree/d0/linked"), QByteArray("a linked file"));
    }

    void a_folder_onto_itself_is_refused_file_by_file()
    {
        cvn::test::TempTree tree;
        make_tree(tree);
        // The two paths differ as text but lead to the same files, so comparing names is not
        // enough to notice it.
        QVERIFY(QFile::link(tree.path("from/tree"), tree.path("alias")));
        QVERIFY_THROWS_EXCEPTION(cvn::OperationError,
                                 cvn::platform::copy_tree(tree.path("from/tree"), tree.path("alias"), threaded()));
        // Had a file been opened for writing before the check, its content would be gone by now.
        QCOMPARE(tree.read("from/tree/d1/f3"), QByteArray("from/tree/d1/f3"));
        QCOMPARE(files_below(tree.path("from"), {QStringLiteral("*.part")}), QStringList());
        QCOMPARE(files_below(tree.path("from")).size(), FOLDERS * FILES_PER_FOLDER);
    }
};

CVN_TEST_MAIN(TestCopyTreeThreads)
#include "tst_copy_tree_threads.moc"
