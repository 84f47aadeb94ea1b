// Transfers within the local disk: per-item and byte progress, merging into
// existing folders, the subtree and same-file refusals, cancellation inside a
// large file and during a folder whose files are copied several at a time,
// links (loops, moves that contain links) and copied permissions.
#include "transfers/transfer_worker.h"

#include "support/fixtures/part_files.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::TransferWorker;
using cvn::test::TempTree;
using cvn::test::TransferRecorder;
using cvn::test::file_mtime;
using cvn::test::file_sha256_hex;
using cvn::test::part_files;
using cvn::test::set_file_mtime;
using cvn::test::transfer_item;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Enough files in one job that several are copied at once.
constexpr int MANY_FILES = 300;

// A job on one tree: both providers rooted at the tree's folder.
std::unique_ptr<TransferWorker> local_job(const TempTree& tree, QList<TransferItem> items, const QString& from,
                                          const QString& to, TransferOperation operation = TransferOperation::copy)
{
    const auto root = std::make_shared<cvn::LocalProvider>(tree.path());
    return std::make_unique<TransferWorker>(root, root, std::move(items), from, to, operation);
}

// A file of `size` bytes that differ from block to block, written in 1 MiB steps.
void make_big_file(const QString& path, qint64 size, char seed)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray block(MiB, '\0');
    for (qint64 written = 0; written < size; written += block.size()) {
        block.fill(char(seed + written / MiB));
        QCOMPARE(file.write(block), block.size());
    }
}

mode_t mode_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void make_link(const QString& target, const QString& link)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
             qPrintable(link));
}

// Cancels the job from whichever thread reports its first copied bytes,
// right after that report.
void cancel_at_first_bytes(TransferWorker& worker)
{
    TransferWorker* job = &worker;
    QObject::connect(
        job, &TransferWorker::bytes_progress, job,
        [job](const QString&, qint64 done, qint64) {
            if (done > 0)
                job->cancel();
        },
        Qt::DirectConnection);
}

}  // namespace

class TestTransferWorkerLocal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_job_completes()
    {
        TempTree tree;
        auto worker = local_job(tree, {}, QString(), QStringLiteral("to"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QCOMPARE(recorded.progress, (QList<std::pair<int, QString>>{{100, QStringLiteral("Completed")}}));
        QVERIFY(recorded.bytes.isEmpty());
        QCOMPARE(recorded.completions, 1);
        QVERIFY(recorded.ok);
        QVERIFY(recorded.end.succeeded());
    }

    void merges_a_nested_tree_into_an_existing_folder()
    {
        TempTree tree;
        tree.make_file("from/docs/a.txt", "new a");
        tree.make_file("from/docs/sub/b.txt", "new b, longer");
        tree.make_file("from/docs/sub/deep/c.txt", QByteArray(3 * MiB, 'c'));
        tree.make_file("from/top.txt", "top");
        tree.make_file("to/docs/a.txt", "old a");
        tree.make_file("to/docs/keep.txt", "kept");
        tree.make_file("to/docs/sub/b.txt", "old b");
        tree.make_file("to/docs/sub/other.txt", "other");
        auto worker = local_job(tree, {transfer_item("docs", true), transfer_item("top.txt")}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));

        QCOMPARE(tree.read("to/docs/a.txt"), QByteArray("new a"));
        QCOMPARE(tree.read("to/docs/sub/b.txt"), QByteArray("new b, longer"));
        QCOMPARE(tree.read("to/docs/sub/deep/c.txt"), QByteArray(3 * MiB, 'c'));
        QCOMPARE(tree.read("to/top.txt"), QByteArray("top"));
        QCOMPARE(tree.read("to/docs/keep.txt"), QByteArray("kept"));
        QCOMPARE(tree.read("to/docs/sub/other.txt"), QByteArray("other"));
        QVERIFY(tree.exists("from/docs/sub/deep/c.txt"));
        QCOMPARE(part_files(tree.path()), QStringList());

        const QList<std::pair<int, QString>> expected{
            {0, "Processing 1/2: docs"}, {50, "Processed 1/2: docs"}, {50, "Processing 2/2: top.txt"},
            {100, "Processed 2/2: top.txt"}, {100, "Completed"}};
        QCOMPARE(recorded.progress, expected);
        const qint64 total = 5 + 13 + 3 * MiB + 3;
        QVERIFY(recorded.bytes.size() >= 2);
        QCOMPARE(recorded.bytes.first(), (std::pair<qint64, qint64>{0, total}));
        QCOMPARE(recorded.bytes.last(), (std::pair<qint64, qint64>{total, total}));
        for (qsizetype i = 1; i < recorded.bytes.size(); ++i)
            QVERIFY(recorded.bytes[i].first >= recorded.bytes[i - 1].first);
        QCOMPARE(recorded.byte_labels.first(), QStringLiteral("Copying local files"));
        QVERIFY(worker->reports_bytes());
    }

    void copies_times_and_masked_permission_bits()
    {
        TempTree tree;
        const QString script = tree.make_file("from/tool/run.sh", "#!/bin/sh\n");
        const QString shared = tree.path("from/tool");
        QVERIFY(::chmod(QFile::encodeName(script).constData(), 06755) == 0);
        QVERIFY(set_file_mtime(script, 1714577400));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 02750) == 0);
        QVERIFY(set_file_mtime(shared, 1700000000));
        auto worker = local_job(tree, {transfer_item("tool", true)}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(mode_of(tree.path("to/tool/run.sh")), mode_t(0755));
        QCOMPARE(mode_of(tree.path("to/tool")), mode_t(0750));
        QCOMPARE(file_mtime(tree.path("to/tool/run.sh")), qint64(1714577400));
        QCOMPARE(file_mtime(tree.path("to/tool")), qint64(1700000000));
    }

    void refuses_a_folder_into_its_own_subtree_data()
    {
        QTest::addColumn<QString>("source_folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target_folder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("own subfolder") << "data" << "a" << "data/a/sub" << true;
        QTest::newRow("own folder deeper") << "data" << "a" << "data/a/sub/x" << true;
        QTest::newRow("other letter case is another folder") << "data" << "Photos" << "data/photos/x" << false;
        QTest::newRow("a longer sibling name") << "data" << "a" << "data/ab" << false;
        QTest::newRow("through a link into the source") << "data" << "a" << "link-to-a/sub" << true;
    }

    void refuses_a_folder_into_its_own_subtree()
    {
        QFETCH(QString, source_folder);
        QFETCH(QString, name);
        QFETCH(QString, target_folder);
        QFETCH(bool, refused);
        TempTree tree;
        tree.make_file("data/a/file.txt", "a");
        tree.make_folder("data/a/sub/x");
        tree.make_file("data/Photos/p.jpg", "p");
        tree.make_folder("data/photos/x");
        tree.make_folder("data/ab");
        make_link(tree.path("data/a"), tree.path("link-to-a"));
        auto worker = local_job(tree, {transfer_item(name, true)}, source_folder, target_folder);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        if (refused) {
            QVERIFY(!recorded.ok);
            QCOMPARE(recorded.message, QStringLiteral("Choose a destination outside the source folder."));
            QVERIFY(!tree.exists(target_folder + '/' + name));
        } else {
            QVERIFY2(recorded.ok, qPrintable(recorded.message));
            QVERIFY(QFileInfo(tree.path(target_folder + '/' + name)).isDir());
        }
    }

    void refuses_a_file_onto_itself()
    {
        TempTree tree;
        const QString file = tree.make_file("f/a.txt", "content");
        // A search result pasted into the folder that holds it.
        auto worker = local_job(tree, {transfer_item("a.txt", false, "f/a.txt")}, "elsewhere", "f");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("Source and destination are the same file: ") + file);
        QCOMPARE(tree.read("f/a.txt"), QByteArray("content"));
        QCOMPARE(part_files(tree.path()), QStringList());
    }

    void reports_the_file_systems_message_for_a_file_onto_a_folder()
    {
        TempTree tree;
        tree.make_file("from/x", "file");
        tree.make_file("to/x/inside.txt", "kept");
        auto worker = local_job(tree, {transfer_item("x")}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("Is a directory: '") + tree.path("to/x") + '\'');
        QCOMPARE(tree.read("to/x/inside.txt"), QByteArray("kept"));
        QCOMPARE(part_files(tree.path()), QStringList());
    }

    void refuses_a_destination_name_that_leaves_the_target_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("parent step") << "..";
        QTest::newRow("parent step inside") << "x/../../escaped";
        QTest::newRow("backslash parent step") << "..\\escaped";
    }

    void refuses_a_destination_name_that_leaves_the_target()
    {
        QFETCH(QString, destination);
        TempTree tree;
        tree.make_file("from/a.txt", "a");
        tree.make_folder("to/inner");
        TransferItem entry = transfer_item("a.txt");
        entry.destination_name = destination;
        auto worker = local_job(tree, {entry}, "from", "to/inner");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QVERIFY2(recorded.message.contains(QStringLiteral("would leave the destination folder")),
                 qPrintable(recorded.message));
        QVERIFY(!tree.exists("to/escaped"));
        QVERIFY(!tree.exists("escaped"));
        QVERIFY(!tree.exists("to/a.txt"));
    }

    void cancel_inside_a_large_file_keeps_the_existing_target()
    {
        TempTree tree;
        tree.make_folder("from");
        make_big_file(tree.path("from/big.bin"), 64 * MiB, 'a');
        tree.make_file("to/big.bin", "the old content");
        const QByteArray before = file_sha256_hex(tree.path("to/big.bin"));
        auto worker = local_job(tree, {transfer_item("big.bin")}, "from", "to");
        cancel_at_first_bytes(*worker);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QVERIFY(recorded.end.cancelled());
        QCOMPARE(recorded.message, cvn::TransferWorker::CANCELLED_INSIDE_LOCAL_FILE);
        QCOMPARE(recorded.message, QStringLiteral("Cancelled. Source retained; incomplete local copy removed."));
        QCOMPARE(recorded.bytes.last().first, TransferWorker::LOCAL_COPY_CHUNK_SIZE);
        QCOMPARE(file_sha256_hex(tree.path("to/big.bin")), before);
        QCOMPARE(part_files(tree.path()), QStringList());
        QVERIFY(tree.exists("from/big.bin"));
    }

    void cancel_between_items_stops_before_the_next()
    {
        TempTree tree;
        tree.make_file("from/one.txt", "1");
        tree.make_file("from/two.txt", "2");
        auto worker = local_job(tree, {transfer_item("one.txt"), transfer_item("two.txt")}, "from", "to");
        TransferWorker* job = worker.get();
        QObject::connect(
            job, &TransferWorker::progress_changed, job,
            [job](int, const QString& text) {
                if (text.startsWith(QStringLiteral("Processed 1/")))
                    job->cancel();
            },
            Qt::DirectConnection);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("Cancelled"));
        QCOMPARE(recorded.completions, 1);
        QVERIFY(tree.exists("to/one.txt"));
        QVERIFY(!tree.exists("to/two.txt"));
    }

    void a_move_deletes_the_source_after_its_copy()
    {
        TempTree tree;
        tree.make_file("from/album/1.jpg", "one");
        tree.make_file("from/album/sub/2.jpg", "two");
        tree.make_file("from/note.txt", "note");
        auto worker = local_job(tree, {transfer_item("album", true), transfer_item("note.txt")}, "from", "to", TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("to/album/sub/2.jpg"), QByteArray("two"));
        QCOMPARE(tree.read("to/note.txt"), QByteArray("note"));
        QVERIFY(!tree.exists("from/album"));
        QVERIFY(!tree.exists("from/note.txt"));
        QVERIFY(tree.exists("from"));
    }

    void a_failed_move_keeps_its_source()
    {
        TempTree tree;
        tree.make_file("from/album/1.jpg", "one");
        tree.make_file("to/album/1.jpg/blocker", "a folder where the file goes");
        auto worker = local_job(tree, {transfer_item("album", true)}, "from", "to", TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(tree.read("from/album/1.jpg"), QByteArray("one"));
    }

    void a_link_loop_is_copied_as_a_link()
    {
        TempTree tree;
        tree.make_file("from/a/file.txt", "f");
        tree.make_file("from/a/sub/deep.txt", "d");
        make_link(QStringLiteral(".."), tree.path("from/a/sub/up"));
        make_link(QStringLiteral("."), tree.path("from/a/self"));
        auto worker = local_job(tree, {transfer_item("a", true)}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("to/a/sub/deep.txt"), QByteArray("d"));
        QCOMPARE(QFileInfo(tree.path("to/a/sub/up")).symLinkTarget(), tree.path("to/a"));
        QCOMPARE(QFileInfo(tree.path("to/a/self")).symLinkTarget(), tree.path("to/a"));
        // A link to a folder makes the size unknowable in one walk: no byte progress.
        QVERIFY(recorded.bytes.isEmpty());
        QCOMPARE(recorded.progress.last(), (std::pair<int, QString>{100, QStringLiteral("Completed")}));
    }

    void a_link_out_of_the_tree_is_followed_and_never_deleted()
    {
        TempTree tree;
        tree.make_file("outside/precious.txt", "keep me");
        tree.make_file("from/m/f.txt", "f");
        make_link(tree.path("outside"), tree.path("from/m/link"));
        auto worker = local_job(tree, {transfer_item("m", true)}, "from", "to", TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("to/m/link/precious.txt"), QByteArray("keep me"));
        QVERIFY(!QFileInfo(tree.path("to/m/link")).isSymLink());
        QVERIFY(!tree.exists("from/m"));
        QCOMPARE(tree.read("outside/precious.txt"), QByteArray("keep me"));
    }

    void a_dangling_link_is_copied_as_a_link()
    {
        TempTree tree;
        tree.make_file("from/d/real.txt", "r");
        make_link(QStringLiteral("missing-target"), tree.path("from/d/dangling"));
        auto worker = local_job(tree, {transfer_item("d", true)}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(QFile::symLinkTarget(tree.path("to/d/dangling")), tree.path("to/d/missing-target"));
        QCOMPARE(recorded.bytes.last(), (std::pair<qint64, qint64>{1, 1}));
    }

    void empty_files_give_no_byte_progress()
    {
        TempTree tree;
        tree.make_file("from/e/empty1");
        tree.make_file("from/e/empty2");
        auto worker = local_job(tree, {transfer_item("e", true)}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QVERIFY(recorded.bytes.isEmpty());
        QVERIFY(tree.exists("to/e/empty2"));
        QCOMPARE(recorded.progress.size(), 3);
    }

    void a_folder_of_many_files_reports_in_item_order()
    {
        TempTree tree;
        qint64 total = 0;
        for (int i = 0; i < MANY_FILES; ++i) {
            const QByteArray content(100 + i, char('a' + i % 26));
            tree.make_file(QStringLiteral("from/many/d%1/f%2").arg(i % 3).arg(i), content);
            total += content.size();
        }
        tree.make_file("from/after.txt", "after");
        total += 5;
        auto worker = local_job(tree, {transfer_item("many", true), transfer_item("after.txt")}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));

        const QList<std::pair<int, QString>> expected{
            {0, "Processing 1/2: many"}, {50, "Processed 1/2: many"}, {50, "Processing 2/2: after.txt"},
            {100, "Processed 2/2: after.txt"}, {100, "Completed"}};
        QCOMPARE(recorded.progress, expected);
        QCOMPARE(recorded.bytes.first(), (std::pair<qint64, qint64>{0, total}));
        QCOMPARE(recorded.bytes.last(), (std::pair<qint64, qint64>{total, total}));
        for (qsizetype i = 1; i < recorded.bytes.size(); ++i)
            QVERIFY(recorded.bytes[i].first >= recorded.bytes[i - 1].first);
        for (int i = 0; i < MANY_FILES; ++i)
            QCOMPARE(tree.read(QStringLiteral("to/many/d%1/f%2").arg(i % 3).arg(i)), QByteArray(100 + i, char('a' + i % 26)));
    }

    void cancel_during_a_folder_copy_reports_once_and_leaves_no_part_file_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move keeps its whole source") << true;
    }

    void cancel_during_a_folder_copy_reports_once_and_leaves_no_part_file()
    {
        QFETCH(bool, move);
        const TransferOperation operation = move ? TransferOperation::cut : TransferOperation::copy;
        TempTree tree;
        for (int i = 0; i < MANY_FILES; ++i)
            tree.make_file(QStringLiteral("from/many/d%1/f%2").arg(i % 3).arg(i), QByteArray(4096, 'x'));
        tree.make_file("from/after.txt", "after");
        auto worker = local_job(tree, {transfer_item("many", true), transfer_item("after.txt")}, "from", "to", operation);
        cancel_at_first_bytes(*worker);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.completions, 1);
        QVERIFY2(recorded.message == cvn::TransferWorker::CANCELLED_BETWEEN_STEPS
                     || recorded.message == cvn::TransferWorker::CANCELLED_INSIDE_LOCAL_FILE,
                 qPrintable(recorded.message));
        QCOMPARE(part_files(tree.path()), QStringList());
        QCOMPARE(recorded.progress, (QList<std::pair<int, QString>>{{0, "Processing 1/2: many"}}));
        QVERIFY(!tree.exists("to/after.txt"));
        QDirIterator copied(tree.path("to"), QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        for (; copied.hasNext(); ++count)
            QCOMPARE(QFileInfo(copied.next()).size(), qint64(4096));
        QVERIFY(count < MANY_FILES);
        QDirIterator kept(tree.path("from/many"), QDir::Files, QDirIterator::Subdirectories);
        int sources = 0;
        for (; kept.hasNext(); kept.next())
            ++sources;
        QCOMPARE(sources, MANY_FILES);
    }

    void a_missing_source_fails_before_anything_is_copied()
    {
        TempTree tree;
        tree.make_file("from/here.txt", "h");
        auto worker = local_job(tree, {transfer_item("here.txt"), transfer_item("gone.txt")}, "from", "to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("No such file or directory: '") + tree.path("from/gone.txt") + '\'');
        QVERIFY(!tree.exists("to/here.txt"));
        QVERIFY(recorded.progress.isEmpty());
    }
};

CVN_TEST_MAIN(TestTransferWorkerLocal)
#include "tst_transfer_worker_local.moc"
