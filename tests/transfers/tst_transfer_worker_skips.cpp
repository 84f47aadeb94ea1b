// Folder copies that meet entries they cannot copy: a broken link, a pipe, a
// link back into the folder, a name that is not text, an object key with a
// "..". The rest is copied, the job still ends failed and names them, and a
// moved folder holding them is kept.
#include "transfers/transfer_worker.h"

#include "storage/local/local_provider.h"
#include "support/fixtures/part_files.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"
#include "support/s3/cloud_account_server.h"
#include "transfers/transfer_job.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

using cvn::TransferOperation;
using cvn::TransferWorker;
using cvn::test::CloudAccountServer;
using cvn::test::NOT_TEXT_NAME;
using cvn::test::REPLACEMENT_NAME;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::TransferRecorder;
using cvn::test::TransferSide;
using cvn::test::cloud_transfer;
using cvn::test::part_files;
using cvn::test::transfer_item;

namespace {

const QString BUCKET = QStringLiteral("photos");
const QString EVERYTHING_ELSE = QStringLiteral(". Everything else was copied.");

bool make_link(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// The folder "from/album": two plain files, a folder link out of it, a
// broken link, a pipe, a link back up, and the two names that show alike.
void make_album(TempTree& tree)
{
    tree.make_file("from/album/real.txt", "r");
    tree.make_file("from/album/sub/deep.txt", "d");
    tree.make_file("outside/o.txt", "o");
    const QString album = tree.path("from/album");
    QVERIFY(make_link(tree.path("outside"), album + "/linked"));
    QVERIFY(make_link(QStringLiteral("missing-target"), album + "/broken"));
    QVERIFY(make_link(QStringLiteral(".."), album + "/sub/up"));
    QVERIFY(cvn::test::make_pipe(album, "pipe"));
    QVERIFY(cvn::test::make_raw_file(album, NOT_TEXT_NAME, "raw"));
    QVERIFY(cvn::test::make_raw_file(album, REPLACEMENT_NAME, "valid"));
}

bool reports_completed(const TransferRecorder& recorded)
{
    return std::any_of(recorded.progress.begin(), recorded.progress.end(),
                       [](const auto& step) { return step.second == QLatin1String("Completed"); });
}

}  // namespace

Q_DECLARE_METATYPE(TransferSide)

class TestTransferWorkerSkips : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_upload_copies_all_but_the_entries_it_cannot()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        TempTree tree;
        make_album(tree);
        auto worker = cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("album", true)},
                                     tree.path("from"), BUCKET + "/up");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());

        QVERIFY(recorded.end.failed());
        QCOMPARE(cvn::transfer_end_status(recorded.end), cvn::TransferStatus::failed);
        QVERIFY(!reports_completed(recorded));
        // The order of the named ones is the folder's; four were left out.
        QVERIFY2(recorded.message.startsWith(QStringLiteral("Skipped 4 items that could not be copied: “album/")),
                 qPrintable(recorded.message));
        QVERIFY2(recorded.message.endsWith(QStringLiteral(" and 1 more") + EVERYTHING_ELSE), qPrintable(recorded.message));
        QCOMPARE(recorded.message.count(QStringLiteral("“album/")), cvn::SkippedEntries::NAMED_AT_MOST);

        // A folder link is followed as the local copy follows it; the link
        // back up is not.
        QStringList keys = server.keys(BUCKET);
        keys.sort();
        const QString shown = QString::fromUtf8(REPLACEMENT_NAME);
        QStringList expected{"up/album/", "up/album/real.txt", "up/album/sub/", "up/album/sub/deep.txt",
                             "up/album/linked/", "up/album/linked/o.txt", "up/album/" + shown};
        expected.sort();
        QCOMPARE(keys, expected);
        // The one key of the two names that show alike holds the file truly so named.
        QCOMPARE(server.get(BUCKET, "up/album/" + shown), QByteArray("valid"));
    }

    void each_reason_is_named_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a broken link") << "broken" << "broken link";
        QTest::newRow("a pipe") << "pipe" << "not a file or folder";
        QTest::newRow("a link back up") << "sub/up" << "link into its own folder";
        QTest::newRow("a name that is not text") << "bad" << "name is not valid text";
    }

    void each_reason_is_named()
    {
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        tree.make_file("from/one/sub/kept.txt", "k");
        const QString folder = tree.path("from/one");
        if (entry == QLatin1String("broken"))
            QVERIFY(make_link(QStringLiteral("nowhere"), folder + "/broken"));
        else if (entry == QLatin1String("pipe"))
            QVERIFY(cvn::test::make_pipe(folder, "pipe"));
        else if (entry == QLatin1String("sub/up"))
            QVERIFY(make_link(QStringLiteral(".."), folder + "/sub/up"));
        else
            QVERIFY(cvn::test::make_raw_file(folder, "bad\xfe", "x"));
        const QString shown = entry == QLatin1String("bad") ? QString::fromUtf8("bad\xef\xbf\xbd") : entry;

        auto worker = cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("one", true)},
                                     tree.path("from"), BUCKET + "/up");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QCOMPARE(recorded.message, QStringLiteral("Skipped 1 item that could not be copied: “one/") + shown
                                       + QStringLiteral("” (") + reason + ')' + EVERYTHING_ELSE);
        QCOMPARE(server.get(BUCKET, "up/one/sub/kept.txt"), QByteArray("k"));
    }

    void a_local_copy_keeps_names_that_are_not_text()
    {
        TempTree tree;
        const QString folder = tree.make_folder("from/mixed");
        QVERIFY(cvn::test::make_raw_file(folder, NOT_TEXT_NAME, "raw"));
        QVERIFY(cvn::test::make_raw_file(folder, REPLACEMENT_NAME, "valid"));
        QVERIFY(cvn::test::make_pipe(folder, "pipe"));
        const auto root = std::make_shared<cvn::LocalProvider>(tree.path());
        TransferWorker worker(root, root, {transfer_item("mixed", true)}, "from", "to");
        TransferRecorder recorded(worker);
        QVERIFY(recorded.run());

        QCOMPARE(recorded.message,
                 QStringLiteral("Skipped 1 item that could not be copied: “mixed/pipe” (not a file or folder)")
                     + EVERYTHING_ELSE);
        QVERIFY(!reports_completed(recorded));
        const QString copied = tree.path("to/mixed");
        QCOMPARE(cvn::test::raw_entries(copied), (QList<QByteArray>{REPLACEMENT_NAME, NOT_TEXT_NAME}));
        QCOMPARE(cvn::test::read_raw(copied, NOT_TEXT_NAME), QByteArray("raw"));
        QCOMPARE(cvn::test::read_raw(copied, REPLACEMENT_NAME), QByteArray("valid"));
        QVERIFY(part_files(tree.path()).isEmpty());
    }

    void a_moved_folder_with_left_out_entries_is_kept_data()
    {
        QTest::addColumn<TransferSide>("target_side");
        QTest::newRow("to the local disk") << TransferSide::local;
        QTest::newRow("to the cloud") << TransferSide::cloud;
    }

    void a_moved_folder_with_left_out_entries_is_kept()
    {
        QFETCH(TransferSide, target_side);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        tree.make_file("from/clean.txt", "c");
        tree.make_file("from/held/file.txt", "f");
        QVERIFY(make_link(QStringLiteral("nowhere"), tree.path("from/held/broken")));
        QVERIFY(cvn::test::make_pipe(tree.path("from/held"), "pipe"));
        const QString target = target_side == TransferSide::cloud ? BUCKET + "/moved" : tree.path("moved");
        auto worker = cloud_transfer(server, TransferSide::local, target_side,
                                     {transfer_item("held", true), transfer_item("clean.txt")}, tree.path("from"),
                                     target, TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());

        QVERIFY(recorded.end.failed());
        QVERIFY2(recorded.message.endsWith(
                     QStringLiteral(". Everything else was copied, and the folders holding them were kept.")),
                 qPrintable(recorded.message));
        // The local copy keeps a broken link as a link; only the pipe is left out there.
        QVERIFY2(recorded.message.startsWith(target_side == TransferSide::cloud ? QStringLiteral("Skipped 2 items")
                                                                                 : QStringLiteral("Skipped 1 item ")),
                 qPrintable(recorded.message));
        QCOMPARE(tree.read("from/held/file.txt"), QByteArray("f"));
        QVERIFY(!tree.exists("from/clean.txt"));
        if (target_side == TransferSide::cloud) {
            QCOMPARE(server.get(BUCKET, "moved/held/file.txt"), QByteArray("f"));
            QCOMPARE(server.get(BUCKET, "moved/clean.txt"), QByteArray("c"));
        } else {
            QCOMPARE(tree.read("moved/held/file.txt"), QByteArray("f"));
            QCOMPARE(tree.read("moved/clean.txt"), QByteArray("c"));
        }
    }
};

CVN_TEST_MAIN(TestTransferWorkerSkips)
#include "tst_transfer_worker_skips.moc"
