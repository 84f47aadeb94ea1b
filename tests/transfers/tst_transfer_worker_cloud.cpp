// Transfers to, from and within the built-in cloud on s3rver: moves that
// delete their sources only after the whole copy, prefixes that stay apart,
// markers and their times, folders made from file paths, times that cross
// the Singapore zone, a multipart file that round-trips unchanged, and names
// of 255 bytes, whose part files must still fit beside them.
#include "transfers/transfer_worker.h"

#include "cvn/cloud/cloud_times.h"
#include "cvn/platform/time_text.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/fixtures/part_files.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"
#include "support/s3/cloud_account_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::test::TransferSide;
using cvn::TransferWorker;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::TransferRecorder;
using cvn::test::cloud_transfer;
using cvn::test::file_mtime;
using cvn::test::file_sha256_hex;
using cvn::test::set_file_mtime;
using cvn::test::transfer_item;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString BUCKET = QStringLiteral("photos");

// The two ways of finding nothing come back as different texts, so a failed comparison shows
// whether the object is missing or only its entry.
QString metadata_of(const CloudAccountServer& server, const QString& key, const char* name)
{
    const auto object = server.head(BUCKET, key);
    if (!object)
        return QStringLiteral("<no object>");
    const auto found = object->metadata.find(name);
    return found == object->metadata.end() ? QStringLiteral("<none>") : QString::fromStdString(found->second);
}

// 2024-05-01T15:30:00Z, which is 23:30 in Singapore.
const QDateTime HALF_PAST_THREE_UTC(QDate(2024, 5, 1), QTime(15, 30), Qt::UTC);

}  // namespace

// Lets the data tables carry the side as a column, which goes through Qt's meta-type system.
Q_DECLARE_METATYPE(TransferSide)

class TestTransferWorkerCloud : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_moved_folder_leaves_its_prefix_siblings_data()
    {
        QTest::addColumn<TransferSide>("target_side");
        QTest::newRow("within the cloud") << TransferSide::cloud;
        QTest::newRow("to the local disk") << TransferSide::local;
    }

    // Moves the folder photos/a/b, once within the cloud and once to the disk, and then compares
    // the bucket's whole list of keys. That shows in one step that the sources are gone, that the
    // neighbours stayed and that no stray key was left.
    void a_moved_folder_leaves_its_prefix_siblings()
    {
        QFETCH(TransferSide, target_side);
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        // A key that ends in a slash is a marker, an object that stands for the folder itself. It
        // has to move along with the files.
        server.put(BUCKET, "a/b/");
        server.put(BUCKET, "a/b/1.jpg", "one");
        server.put(BUCKET, "a/b/sub/2.jpg", "two");
        // This key and a/b.txt begin with "a/b" but do not lie below "a/b/". A listing or a delete
        // that left out the final slash would take them along with the folder.
        server.put(BUCKET, "a/bc/keep.jpg", "keep");
        server.put(BUCKET, "a/b.txt", "keep too");
        TempTree tree;
        const QString target = target_side == TransferSide::cloud ? BUCKET + "/moved" : tree.path("moved");
        auto worker = cloud_transfer(server, TransferSide::cloud, target_side, {transfer_item("b", true)}, BUCKET + "/a", target,
                                TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        // What must be left in the bucket in both rows. A move within the cloud adds its three new
        // keys, the marker among them.
        QStringList expected{"a/b.txt", "a/bc/keep.jpg"};
        if (target_side == TransferSide::cloud)
            expected << "moved/b/" << "moved/b/1.jpg" << "moved/b/sub/2.jpg";
        else {
            QCOMPARE(tree.read("moved/b/1.jpg"), QByteArray("one"));
            QCOMPARE(tree.read("moved/b/sub/2.jpg"), QByteArray("two"));
        }
        QStringList keys = server.keys(BUCKET);
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
    }

    void uploaded_markers_carry_the_local_times()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        TempTree tree;
        tree.make_file("album/sub/2.jpg", "two");
        tree.make_file("album/1.jpg", "one");
        tree.make_folder("album/empty");
        // The times are set once the whole tree exists, because making an entry in a folder
        // changes that folder's own modification time.
        QVERIFY(set_file_mtime(tree.path("album/1.jpg"), 1714577400));
        QVERIFY(set_file_mtime(tree.path("album/sub"), 1700000000));
        QVERIFY(set_file_mtime(tree.path("album/empty"), 1600000000));
        QVERIFY(set_file_mtime(tree.path("album"), 1650000000));
        // An old marker is rewritten with the local folder's times.
        server.put(BUCKET, "up/album/", {}, {{"modified", "2001-01-01 00:00:00"}, {"created", "2001-01-01 00:00:00"}});

        auto worker = cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("album", true)}, tree.path(),
                                BUCKET + "/up");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));

        QStringList keys = server.keys(BUCKET);
        keys.sort();
        // The sub and empty folders get markers of their own, though the bucket had none for them.
        // Without its marker the empty folder would leave no trace in the cloud, as no file's key
        // implies it.
        QCOMPARE(keys, (QStringList{"up/album/", "up/album/1.jpg", "up/album/empty/", "up/album/sub/",
                                    "up/album/sub/2.jpg"}));
        const auto text = [](qint64 seconds) {
            return cvn::platform::time_text(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        };
        QCOMPARE(metadata_of(server, "up/album/", "modified"), text(1650000000));
        QCOMPARE(metadata_of(server, "up/album/sub/", "modified"), text(1700000000));
        QCOMPARE(metadata_of(server, "up/album/empty/", "modified"), text(1600000000));
        // Written out rather than built with text(), so that a wrong zone in the shared helper
        // cannot cancel itself out: 1714577400 is 15:30 UTC, and eight hours more make 23:30 in
        // Singapore.
        QCOMPARE(metadata_of(server, "up/album/1.jpg", "modified"), QStringLiteral("2024-05-01 23:30:00"));
        // The disk sets the creation time, so the test cannot know the right value. It checks that
        // the old marker's value is gone.
        QVERIFY(metadata_of(server, "up/album/", "created") != QStringLiteral("2001-01-01 00:00:00"));
        QVERIFY(metadata_of(server, "up/album/sub/2.jpg", "created") != QStringLiteral("<none>"));
        QCOMPARE(server.get(BUCKET, "up/album/sub/2.jpg"), QByteArray("two"));
    }

    void a_folder_without_markers_downloads_its_file_paths()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        // Neither dl/f nor the a and a/b below it has a marker. The folders f, f/a and f/a/b have
        // to be worked out from this key alone.
        server.put(BUCKET, "dl/f/a/b/c.txt", "c");
        server.put(BUCKET, "dl/f/top.txt", "top");
        // The opposite case, a marker with no files below it. It has to become an empty folder on
        // the disk.
        server.put(BUCKET, "dl/f/marked/");
        const QDateTime marker_time(QDate(2023, 7, 4), QTime(6, 0), Qt::UTC);
        // The marker was put without a "modified" entry, so the folder's time can only come from
        // the object's own last-modified time.
        server.set_last_modified(BUCKET, "dl/f/marked/", marker_time);
        TempTree tree;
        auto worker =
            cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("f", true)}, BUCKET + "/dl", tree.path());
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("f/a/b/c.txt"), QByteArray("c"));
        QCOMPARE(tree.read("f/top.txt"), QByteArray("top"));
        QVERIFY(QFileInfo(tree.path("f/a/b")).isDir());
        QVERIFY(QFileInfo(tree.path("f/marked")).isDir());
        QCOMPARE(file_mtime(tree.path("f/marked")), marker_time.toSecsSinceEpoch());
    }

    // A name of NAME_MAX bytes is legal; the copy's part file beside it must fit too.
    void a_name_of_255_bytes_is_copied_data()
    {
        QTest::addColumn<TransferSide>("from");
        QTest::addColumn<QString>("name");
        const QString ascii = QString(251, u'n') + QStringLiteral(".txt");
        // 83 three-byte characters: a shortened name cut by bytes would end inside one.
        const QString multibyte = QString(83, QChar(0x20ac)) + QStringLiteral("ab.txt");
        QTest::newRow("ASCII, local to local") << TransferSide::local << ascii;
        QTest::newRow("multibyte, local to local") << TransferSide::local << multibyte;
        QTest::newRow("ASCII, cloud to local") << TransferSide::cloud << ascii;
        QTest::newRow("multibyte, cloud to local") << TransferSide::cloud << multibyte;
    }

    void a_name_of_255_bytes_is_copied()
    {
        QFETCH(TransferSide, from);
        QFETCH(QString, name);
        // The limit is in bytes, not characters. The ASCII name is 251 + 4 bytes; the other is 83
        // × 3 + 6, also 255, but has only 89 characters.
        QCOMPARE(name.toUtf8().size(), 255);
        // Ours, not s3rver: s3rver keeps each object in a file named after its key.
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        QString source = tree.path("from");
        if (from == TransferSide::local) {
            // The long name is used twice, for a file selected by itself and for one inside a
            // selected folder, so that both ways into the copy have to cope with it.
            tree.make_file("from/" + name, "alone");
            tree.make_file("from/held/" + name, "inside");
        } else {
            source = BUCKET + "/from";
            server.put(BUCKET, "from/" + name, "alone");
            server.put(BUCKET, "from/held/" + name, "inside");
        }
        auto worker = cloud_transfer(server, from, TransferSide::local,
                                     {transfer_item(name), transfer_item("held", true)}, source, tree.path("to"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("to/" + name), QByteArray("alone"));
        QCOMPARE(tree.read("to/held/" + name), QByteArray("inside"));
        // A finished copy leaves no part file beside it.
        QCOMPARE(cvn::test::part_files(tree.path("to")), QStringList());
    }

    // A key's step may pass NAME_MAX: it is left out and named, and the rest
    // of the selection still runs.
    void a_name_too_long_for_the_disk_is_left_out()
    {
        // One byte more than the 255 that the test above still copies.
        const QString name(256, u'n');
        const QString too_long = QStringLiteral("” (name too long for the local disk)");
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.put(BUCKET, "from/" + name, "alone");
        // Here the long name is a folder in the middle of the key. inner.txt is short enough
        // itself, but the folder to hold it cannot be made.
        server.put(BUCKET, "from/held/" + name + "/inner.txt", "inner");
        server.put(BUCKET, "from/held/ok.txt", "ok");
        // Selected last, after both items with trouble, so its arrival shows that the run went on.
        server.put(BUCKET, "from/after.txt", "after");
        TempTree tree;
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::local,
                                     {transfer_item(name), transfer_item("held", true), transfer_item("after.txt")},
                                     BUCKET + "/from", tree.path("to"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        // The count is of files left out, not of selected rows: one is the selected file, the
        // other lies inside `held`, whose ok.txt is copied as usual. Each is named by its full
        // cloud path, bucket included, with its own reason.
        QCOMPARE(recorded.message, QStringLiteral("Skipped 2 items that could not be copied: “photos/from/") + name
                                       + too_long + QStringLiteral(", “photos/from/held/") + name
                                       + QStringLiteral("/inner.txt") + too_long
                                       + QStringLiteral(". Everything else was copied."));
        QCOMPARE(tree.read("to/held/ok.txt"), QByteArray("ok"));
        QCOMPARE(tree.read("to/after.txt"), QByteArray("after"));
    }

    void a_downloaded_file_carries_its_cloud_time_data()
    {
        QTest::addColumn<bool>("in_a_folder");
        QTest::newRow("one file") << false;
        QTest::newRow("a file of a folder") << true;
    }

    void a_downloaded_file_carries_its_cloud_time()
    {
        QFETCH(bool, in_a_folder);
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        // The text carries no zone and is Singapore time: 23:30 there is 15:30 UTC. Read as UTC,
        // it would give the file a time eight hours too late.
        server.put(BUCKET, "t/night/late.txt", "late", {{"modified", "2024-05-01 23:30:00"}});
        TempTree tree;
        // Both rows end at night/late.txt: the folder is downloaded into the tree's root, the
        // single file into its night folder. The checks below can therefore be the same.
        auto worker = in_a_folder ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("night", true)},
                                              BUCKET + "/t", tree.path())
                                  : cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("late.txt")},
                                              BUCKET + "/t/night", tree.path("night"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("night/late.txt"), QByteArray("late"));
        QCOMPARE(file_mtime(tree.path("night/late.txt")), HALF_PAST_THREE_UTC.toSecsSinceEpoch());
    }

    void an_empty_object_downloads_as_an_empty_file_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<bool>("in_a_folder");
        // Two rows for each backend. addRow() is used as it builds the row's name from a format,
        // where newRow() takes a fixed text.
        for (const auto& [name, backend] : cvn::test::s3_backends()) {
            QTest::addRow("%s, one file", name) << backend << false;
            QTest::addRow("%s, a file of a folder", name) << backend << true;
        }
    }

    // The size is known before the bytes, and an empty object is asked for
    // without a range: S3 refuses one, s3rver answers it with a byte it never sends.
    void an_empty_object_downloads_as_an_empty_file()
    {
        QFETCH(S3Backend, backend);
        QFETCH(bool, in_a_folder);
        CloudAccountServer server(backend, {BUCKET.toStdString()});
        server.put(BUCKET, "t/night/empty.txt", {});
        server.put(BUCKET, "t/night/late.txt", "late");
        TempTree tree;
        // A file with content already stands in the target's place. The download must replace it,
        // and the read below would show any old bytes left over.
        tree.make_file("night/empty.txt", "an older, longer copy");
        auto worker = in_a_folder ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("night", true)},
                                                   BUCKET + "/t", tree.path())
                                  : cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("empty.txt")},
                                                   BUCKET + "/t/night", tree.path("night"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run(20000));
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QVERIFY(QFileInfo(tree.path("night/empty.txt")).isFile());
        QCOMPARE(tree.read("night/empty.txt"), QByteArray());
        // Hidden files are counted as well, so that a leftover file next to the copies would show
        // even if its name began with a dot. The folder holds two files, the single download one.
        QCOMPARE(QDir(tree.path("night")).entryList(QDir::Files | QDir::Hidden).size(), in_a_folder ? 2 : 1);
        if (in_a_folder)
            QCOMPARE(tree.read("night/late.txt"), QByteArray("late"));
        // own() gives null when the backend is s3rver, so the log of requests is looked at only
        // where there is one.
        if (const cvn::test::S3TestServer* own = server.own()) {
            for (const cvn::test::LoggedRequest& request : own->requests())
                QVERIFY2(!(request.method == "GET" && request.path.ends_with("/empty.txt") && request.has_header("range")),
                         "the empty object was asked for with a range");
        }
    }

    // Sends 20 MiB up and brings them back into another folder, so the original stays on the disk
    // to be compared with. Hash and modification time must both come through unchanged.
    void a_large_file_round_trips_unchanged()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        TempTree tree;
        {
            // The block around this file closes it, and so writes out what is still buffered,
            // before the hash is taken and the upload reads it.
            QFile file(tree.path("big.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray block(MiB, '\0');
            for (int i = 0; i < 20; ++i) {
                // One byte in every 4096 is set, to a value that depends on the block and on the
                // place within it. Block 0 starts with 0 and block 1 with 31, so the 20 blocks all
                // differ, and parts that were swapped or sent twice would change the hash.
                for (qsizetype j = 0; j < block.size(); j += 4096)
                    block[j] = char(i * 31 + j / 4096);
                QCOMPARE(file.write(block), block.size());
            }
        }
        const QByteArray original = file_sha256_hex(tree.path("big.bin"));
        auto up = cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("big.bin")}, tree.path(),
                            BUCKET + "/rt");
        TransferRecorder uploaded(*up);
        QVERIFY(uploaded.run());
        QVERIFY2(uploaded.ok, qPrintable(uploaded.message));
        // QCOMPARE wants both sides to be of one type, hence the cast. The size is 20 × 1,048,576
        // = 20,971,520 bytes.
        QCOMPARE(server.head(BUCKET, "rt/big.bin")->size, std::uint64_t(20 * MiB));

        auto down = cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("big.bin")}, BUCKET + "/rt",
                              tree.path("back"));
        TransferRecorder downloaded(*down);
        QVERIFY(downloaded.run());
        QVERIFY2(downloaded.ok, qPrintable(downloaded.message));
        QCOMPARE(file_sha256_hex(tree.path("back/big.bin")), original);
        // The time went up as text in whole seconds and came back from it. file_mtime() counts in
        // seconds too, so the two can be equal.
        QCOMPARE(file_mtime(tree.path("back/big.bin")), file_mtime(tree.path("big.bin")));
    }

    // A single file is labelled by its name, a folder by its count of files, which runs from 0/3
    // to 3/3. Empty labels mark the direction that reports no bytes.
    void bytes_are_counted_in_every_direction_data()
    {
        QTest::addColumn<TransferSide>("from");
        QTest::addColumn<TransferSide>("to");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("first_label");
        QTest::addColumn<QString>("last_label");
        QTest::newRow("one file up") << TransferSide::local << TransferSide::cloud << "big.bin" << "Uploading big.bin"
                                     << "Uploading big.bin";
        QTest::newRow("one file down") << TransferSide::cloud << TransferSide::local << "big.bin"
                                       << "Downloading big.bin" << "Downloading big.bin";
        QTest::newRow("a folder up") << TransferSide::local << TransferSide::cloud << "album"
                                     << "Uploading 0/3 files" << "Uploading 3/3 files";
        QTest::newRow("a folder down") << TransferSide::cloud << TransferSide::local << "album"
                                       << "Downloading 0/3 files" << "Downloading 3/3 files";
        // Copies within the cloud stay on the server, which tells no bytes.
        QTest::newRow("within the cloud") << TransferSide::cloud << TransferSide::cloud << "album" << QString()
                                          << QString();
    }

    // A multipart file alone, and beside small ones in a folder.
    void bytes_are_counted_in_every_direction()
    {
        QFETCH(TransferSide, from);
        QFETCH(TransferSide, to);
        QFETCH(QString, item);
        QFETCH(QString, first_label);
        QFETCH(QString, last_label);
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        TempTree tree;
        const QByteArray big(20 * MiB, 'b');
        const QByteArray small("a few bytes");
        const QByteArray tiny("t");
        // Empty for the single file. The same text serves as part of the path and, below, as the
        // sign of whether the item is a folder.
        const QString folder = item == QLatin1String("album") ? QStringLiteral("/album") : QString();
        // The total expected in every report: 20,971,520 bytes for the file alone, and 11 and 1
        // more for the two small files in the folder, 20,971,532 in all.
        const qint64 total = big.size() + (folder.isEmpty() ? 0 : small.size() + tiny.size());
        if (from == TransferSide::cloud) {
            server.put(BUCKET, "src" + folder + "/big.bin", big);
            if (!folder.isEmpty()) {
                server.put(BUCKET, "src/album/small.txt", small);
                server.put(BUCKET, "src/album/sub/tiny.txt", tiny);
            }
        } else {
            tree.make_file("src" + folder + "/big.bin", big);
            if (!folder.isEmpty()) {
                tree.make_file("src/album/small.txt", small);
                tree.make_file("src/album/sub/tiny.txt", tiny);
            }
        }
        const QString source = from == TransferSide::cloud ? BUCKET + "/src" : tree.path("src");
        const QString target = to == TransferSide::cloud ? BUCKET + "/dst" : tree.path("dst");
        auto worker = cloud_transfer(server, from, to, {transfer_item(item, !folder.isEmpty())}, source, target);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        if (first_label.isEmpty()) {
            // With no bytes told, the percentages are the only progress and must still reach 100.
            // The early return matters as well: the checks below take the first and last entry of
            // a list that is empty here.
            QVERIFY(recorded.bytes.isEmpty());
            QVERIFY(!worker->reports_bytes());
            QCOMPARE(recorded.progress.last(), (std::pair<int, QString>{100, "Completed"}));
            return;
        }
        QVERIFY(worker->reports_bytes());
        // At least two, so that the first and the last report checked below are different ones.
        QVERIFY2(recorded.bytes.size() >= 2, qPrintable(QString::number(recorded.bytes.size())));
        for (qsizetype i = 0; i < recorded.bytes.size(); ++i) {
            // The total stays the same from the first report to the last, and the count done may
            // stand still but not fall. A panel that shows the two can then neither jump back nor
            // change its scale.
            QCOMPARE(recorded.bytes[i].second, total);
            if (i > 0)
                QVERIFY(recorded.bytes[i].first >= recorded.bytes[i - 1].first);
        }
        // A download learns the size of one file from its first answer.
        if (to == TransferSide::cloud || !folder.isEmpty())
            QCOMPARE(recorded.bytes.first().first, qint64(0));
        // The last report has to reach the total exactly. A count that left out a small file would
        // end 11 bytes or 1 byte short.
        QCOMPARE(recorded.bytes.last(), (std::pair<qint64, qint64>{total, total}));
        QCOMPARE(recorded.byte_labels.first(), first_label);
        QCOMPARE(recorded.byte_labels.last(), last_label);
    }

    void refuses_a_cloud_item_into_itself_data()
    {
        QTest::addColumn<QString>("source_folder");
        QTest::addColumn<QString>("source_path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target_folder");
        QTest::newRow("folder into its own subfolder") << "photos/a" << "" << "b" << "photos/a/b/sub";
        // The item carries a source path of its own, as a search result does, so the folder
        // "elsewhere" does not matter. photos/a/b/1.jpg put into photos/a/b would land on itself,
        // and a cut would then delete the only copy.
        QTest::newRow("file onto its own path") << "elsewhere" << "photos/a/b/1.jpg" << "1.jpg" << "photos/a/b";
    }

    void refuses_a_cloud_item_into_itself()
    {
        QFETCH(QString, source_folder);
        QFETCH(QString, source_path);
        QFETCH(QString, name);
        QFETCH(QString, target_folder);
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        server.put(BUCKET, "a/b/1.jpg", "one");
        server.put(BUCKET, "a/b/sub/2.jpg", "two");
        // Only the folder row has an empty source path, so that test also supplies the flag that
        // says whether the item is a folder.
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::cloud,
                                {transfer_item(name, source_path.isEmpty(), source_path)}, source_folder, target_folder,
                                TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("Choose a destination outside the source folder."));
        // The operation is a cut, so the refusal has to come before anything is deleted: both keys
        // are still there, and nothing was added.
        QCOMPARE(server.keys(BUCKET), (QStringList{"a/b/1.jpg", "a/b/sub/2.jpg"}));
    }

    void an_unconfigured_account_transfers_nothing()
    {
        TempTree tree;
        tree.make_file("a.txt", "a");
        // Built directly and not with cloud_transfer(), which needs a server. The default settings
        // hold no account, and that is what the worker must notice.
        TransferWorker worker(std::make_shared<cvn::LocalProvider>(), std::make_shared<cvn::CloudBucketsProvider>(cvn::cloud::AccountSettings{}),
                              {transfer_item("a.txt")}, tree.path(), "photos", TransferOperation::cut);
        TransferRecorder recorded(worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(recorded.message, QStringLiteral("Halvorn configuration is incomplete. Check .env."));
        // No progress at all means that the job was refused before its first step. Being a cut, it
        // must also leave a.txt where it was.
        QVERIFY(recorded.progress.isEmpty());
        QVERIFY(tree.exists("a.txt"));
    }

    // No key equals or begins with "gone", so there is nothing to list. The job ends as a success
    // all the same, and the empty bucket shows that not even a marker was written for the target
    // folder.
    void a_missing_cloud_source_copies_nothing()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        auto worker =
            cloud_transfer(server, TransferSide::cloud, TransferSide::cloud, {transfer_item("gone", true)}, BUCKET, BUCKET + "/to");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QVERIFY(server.keys(BUCKET).isEmpty());
    }
};

CVN_TEST_MAIN(TestTransferWorkerCloud)
#include "tst_transfer_worker_cloud.moc"
