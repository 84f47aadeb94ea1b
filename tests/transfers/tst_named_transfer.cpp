// Copies and moves with a named connection on one side, against our S3 test
// server (connections) and s3rver (the built-in cloud): nothing replaced,
// the into-itself refusal across two locations on one bucket, a local source
// that changed while it went up, the staging headroom taken from the source,
// moved sources in their own Trash, no staging folder left, a cancel that
// ends a request the server holds, a full local disk that leaves nothing
// under the file's name, and a folder's files a few at a time (a bounded
// pool, a cancel in it, the staging headroom shared by the files at once).
#include "transfers/named_transfer.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/process_umask.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/connection_store.h"
#include "storage/local/local_provider.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/small_disk.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/cloud_account_server.h"
#include "transfers/action_progress.h"
#include "transfers/staging_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using cvn::FolderSnapshot;
using cvn::Location;
using cvn::NamedTransferOptions;
using cvn::ProviderFactory;
using cvn::TransferItem;
using cvn::TransferOperation;
// Lets the data tables below hold the operation as a column and QFETCH read it back. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(cvn::TransferOperation)
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::roomy_transfer_options;
using cvn::test::ScriptedProgress;
using cvn::test::SmallDisk;
using cvn::test::TempTree;
using cvn::test::WritableConnection;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Both servers use this bucket name. On the built-in side the bucket is part of the path, as in
// photos/moved.txt; on a connection the path starts inside the bucket.
const std::string BUCKET = "photos";

TransferItem item(const QString& name, bool is_dir = false)
{
    TransferItem entry;
    entry.name = name;
    entry.is_dir = is_dir;
    return entry;
}

// A writable connection, a local folder and, when given, the built-in
// account, all served by the program's own factory.
struct Sides {
    explicit Sides(const cvn::cloud::AccountSettings& account = {}, const QString& kind = QStringLiteral("s3"))
        : connection(kind)
        , providers(account, nullptr, ProviderFactory::builtin(account, connection.store.get()),
                    connection.store.get())
        , local(QStringLiteral("manual:test"), QStringLiteral("Local"), QStringLiteral("local"), tree.path())
        , builtin(QStringLiteral("cloud"), QStringLiteral("Cloud"), QStringLiteral("cloud"), account.username)
    {
    }

    Location connection_location(const QString& id) const
    {
        // The entry is dereferenced unchecked, so the id has to be one that the store holds.
        return connection.store->location(*connection.store->entry(id));
    }
    Location named() const { return connection_location(connection.id); }
    // A second read/write connection on the same bucket.
    Location second_on_bucket(const QString& endpoint, const QString& prefix = {})
    {
        // Saves another entry in the same store with the same keys but its own id, endpoint and
        // prefix. Two locations with different ids can then lead to the same objects, which a
        // comparison of ids would not notice.
        cvn::ConnectionFields settings = connection.vendor.settings(QStringLiteral("Again"), prefix);
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        settings.set(QStringLiteral("endpoint"), endpoint);
        return connection_location(connection.store->save(settings, connection.vendor.keys()).id);
    }
    std::optional<std::string> object(const std::string& key)
    {
        // A missing key gives nullopt and an empty object gives an empty string. Tests that use
        // value_or("") give up that difference, which is harmless where they expect some content.
        const auto stored = connection.server().object(BUCKET, key);
        return stored ? std::optional<std::string>(stored->data) : std::nullopt;
    }
    bool in_connection_trash(const std::string& name)
    {
        for (const std::string& key : connection.server().keys(BUCKET)) {
            // Matches a key below the Trash prefix whose last part is exactly `name`. For
            // moved.txt the final ten characters have to be /moved.txt, so a key ending in
            // /removed.txt does not count. The size check comes first because the subtraction is
            // unsigned and would wrap around for a key shorter than the name.
            if (key.rfind(".wayfold-trash/", 0) == 0 && key.size() > name.size()
                && key.compare(key.size() - name.size() - 1, std::string::npos, '/' + name) == 0)
                return true;
        }
        return false;
    }

    // Members are built in this order, whatever the constructor's list says: `providers` needs the
    // connection's store and `local` needs the tree's path, so both have to follow them.
    // Destruction runs backwards, so the factory goes before the store it points to.
    WritableConnection connection;
    TempTree tree;
    ProviderFactory providers;
    Location local;
    Location builtin;
};

// How many requests of `method` (for files: not listings) the server holds at
// once at most, each held a little so that those sent together meet.
class Overlap {
public:
    Overlap(cvn::test::S3TestServer& server, const std::string& method)
    {
        // The hook keeps a pointer to this object, so the object has to outlive the requests it
        // watches.
        server.before({.count = 10000, .method = method}, [this] {
            {
                // The lock covers the count alone and is released before the sleep. Held through
                // the sleep, it would let the hooks in one by one, and the highest count could
                // never pass 1.
                const std::lock_guard lock(mutex_);
                most_ = std::max(most_, ++inside_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const std::lock_guard lock(mutex_);
            --inside_;
        });
    }
    int most() const
    {
        const std::lock_guard lock(mutex_);
        return most_;
    }

private:
    mutable std::mutex mutex_;
    int inside_ = 0;
    int most_ = 0;
};

QStringList staging_folders()
{
    // Finds whatever carries the staging prefix in that folder, hidden entries included. It is not
    // limited to the current test, so a check for an empty list also notices what another transfer
    // left there.
    return QDir(cvn::platform::private_temp_folder_path())
        .entryList({QLatin1String(cvn::platform::STAGING_FOLDER_PREFIX) + u'*'}, QDir::Dirs | QDir::Hidden);
}

QString failure_of(const std::function<void()>& run)
{
    // Turns the outcome into a string, so that success and failure can be compared with one
    // QCOMPARE. A run without an exception gives a marker text instead of an empty string, which
    // keeps it apart from an exception with an empty message. Exceptions not derived from
    // std::exception pass through and fail the test.
    try {
        run();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

bool in_local_trash(const QString& name)
{
    const QStringList entries = QDir(cvn::LocalProvider::trash_root()).entryList(QDir::Files | QDir::Dirs);
    // An entry counts when it ends in a hyphen and the name. Without the hyphen, looking for t.txt
    // would also find an entry ending in -first.txt. The Trash root takes no argument and so is
    // the same for the test functions of this process; a test that expects a name to be absent
    // needs one that no other test moves there.
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) { return entry.endsWith(u'-' + name); });
}

}  // namespace

// The transfer tests share one pattern: build a Sides, put the source in place, call
// cvn::transfer(), then check both ends, the reports and the staging folders. Failures are read
// through failure_of(), since transfer() reports them as exceptions. QtTest runs a slot once for
// each row added by the slot of the same name ending in _data, and each run builds its own servers
// and folders.
class TestNamedTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_job_is_described_by_its_items_data()
    {
        QTest::addColumn<QList<TransferItem>>("items");
        QTest::addColumn<TransferOperation>("operation");
        QTest::addColumn<QString>("description");
        QTest::newRow("one file") << QList<TransferItem>{item("a.txt")} << TransferOperation::copy
                                  << "Copying file “a.txt”";
        QTest::newRow("one folder, moved") << QList<TransferItem>{item("b", true)} << TransferOperation::cut
                                           << "Moving folder “b”";
        // Beyond one item the names give way to a count, which takes files and folders together:
        // two files and one folder make 3.
        QTest::newRow("several") << QList<TransferItem>{item("a.txt"), item("b", true), item("c")}
                                 << TransferOperation::copy << "Copying 3 files / folders";
    }

    void a_job_is_described_by_its_items()
    {
        QFETCH(QList<TransferItem>, items);
        QFETCH(TransferOperation, operation);
        QFETCH(QString, description);
        QCOMPARE(cvn::named_transfer_description(items, operation), description);
    }

    // The rows bring the `kind` column, which picks the sort of connection that Sides builds.
    void a_direct_upload_of_three_files_reports_one_byte_progress_data() { cvn::test::vendor_rows(); }

    void a_direct_upload_of_three_files_reports_one_byte_progress()
    {
        QFETCH(QString, kind);
        Sides sides({}, kind);
        // One file large enough to go in parts stands between two small ones, so the byte count
        // has to carry on across a change from one way of uploading to the other and back.
        sides.tree.make_file("up/a.bin", QByteArray(300, 'a'));
        sides.tree.make_file("up/b.bin", QByteArray(7 * MiB, 'b'));  // in parts
        sides.tree.make_file("up/c.bin", QByteArray(40, 'c'));
        ScriptedProgress progress;
        cvn::transfer(sides.providers, {sides.local, "up"}, {sides.named(), "in"},
                      {item("a.bin"), item("b.bin"), item("c.bin")}, TransferOperation::copy, progress);

        QCOMPARE(sides.object("in/b.bin").value_or("").size(), size_t(7 * MiB));
        QCOMPARE(sides.object("in/c.bin").value_or(""), std::string(40, 'c'));
        const auto bytes = progress.byte_reports();
        QVERIFY(!bytes.empty());
        // The sum is 300 + 7340032 + 40 = 7340372 bytes, and it has to be the total from the first
        // report on, before the later files have started.
        const qint64 total = 300 + 7 * MiB + 40;
        qint64 before = 0;
        for (const auto& report : bytes) {
            QCOMPARE(report.total, total);
            // The count runs over the whole job and never goes back. If it restarted for each
            // file, the first report of b.bin would drop below the 300 already reached with a.bin
            // and fail here.
            QVERIFY2(report.done >= before, qPrintable(report.item));
            before = report.done;
        }
        QCOMPARE(bytes.back().done, total);
        // The report names the key at the destination, in/b.bin, and not the source up/b.bin.
        QVERIFY(progress.reported(QStringLiteral("Copying file — uploading: “in/b.bin” — stream active")));
        QVERIFY(staging_folders().isEmpty());
    }

    void a_staged_copy_within_a_connection_never_replaces_data() { cvn::test::vendor_rows(); }

    void a_staged_copy_within_a_connection_never_replaces()
    {
        QFETCH(QString, kind);
        Sides sides({}, kind);
        // One file lies directly in the folder and one a level deeper, so the copy has to keep the
        // inner path: A/deep/two.txt becomes B/A/deep/two.txt.
        sides.connection.server().put_object(BUCKET, "A/one.txt", "1");
        sides.connection.server().put_object(BUCKET, "A/deep/two.txt", "22");
        ScriptedProgress first;
        cvn::transfer(sides.providers, {sides.named(), {}}, {sides.named(), "B"}, {item("A", true)},
                      TransferOperation::copy, first, roomy_transfer_options());
        QCOMPARE(sides.object("B/A/one.txt").value_or(""), std::string("1"));
        QCOMPARE(sides.object("B/A/deep/two.txt").value_or(""), std::string("22"));
        QVERIFY(first.reported(QStringLiteral("Copying file — uploading: “B/A/deep/two.txt” — stream active")));

        // The source gets new content before the second copy. With equal content, a replaced
        // target would look just like an untouched one; now B/A/one.txt still holding 1 proves
        // that nothing was written over it.
        sides.connection.server().put_object(BUCKET, "A/one.txt", "changed");
        ScriptedProgress again;
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.named(), {}}, {sides.named(), "B"}, {item("A", true)},
                                   TransferOperation::copy, again, roomy_transfer_options());
                 }),
                 QStringLiteral("Destination already exists. Rename it or choose another folder."));
        QCOMPARE(sides.object("B/A/one.txt").value_or(""), std::string("1"));
        QVERIFY(staging_folders().isEmpty());
    }

    void a_local_source_that_changed_while_it_went_up_fails_data()
    {
        QTest::addColumn<TransferOperation>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy") << TransferOperation::copy
                              << "The local source changed during upload; the cloud copy may not match it.";
        // A move has a message of its own because it must also tell where the source is now: still
        // in its place, not in Trash.
        QTest::newRow("move") << TransferOperation::cut
                              << "The local source changed during upload. The cloud copy remains, and the local "
                                 "source was not moved to Trash.";
    }

    void a_local_source_that_changed_while_it_went_up_fails()
    {
        QFETCH(TransferOperation, operation);
        QFETCH(QString, message);
        Sides sides;
        const QString local = sides.tree.make_file("t.txt", "first version");
        // Another program writes the file while its bytes are on the way.
        sides.connection.server().before({.method = "PUT", .key = "t.txt"}, [local] {
            QFile file(local);
            if (file.open(QIODevice::Append))
                file.write(" and more");
        });
        ScriptedProgress progress;
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.local, {}}, {sides.named(), {}}, {item("t.txt")},
                                   operation, progress);
                 }),
                 message);
        QCOMPARE(sides.tree.read("t.txt"), QByteArray("first version and more"));
        // The uploaded object stays although the job fails: the cloud holds the 13 bytes of the
        // first version, while the local file has the longer text.
        QCOMPARE(sides.object("t.txt").value_or(""), std::string("first version"));
        // Holds for the move too. Sending the source to Trash would take away the only copy that
        // contains the appended text.
        QVERIFY(!in_local_trash("t.txt"));
    }

    void a_taken_local_name_is_refused_before_downloading()
    {
        Sides sides;
        sides.connection.server().put_object(BUCKET, "a.txt", "cloud bytes");
        // The two sides hold different bytes, so a replaced local file would show.
        sides.tree.make_file("a.txt", "local bytes");
        ScriptedProgress progress;
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.named(), {}}, {sides.local, {}}, {item("a.txt")},
                                   TransferOperation::copy, progress, roomy_transfer_options());
                 }),
                 QStringLiteral("Destination already exists. Rename it or choose another folder."));
        QCOMPARE(sides.tree.read("a.txt"), QByteArray("local bytes"));
        // The refusal has to come before any content is fetched, so the server's log may not
        // contain a GET for the object. Requests with other methods, or for other paths, are
        // allowed.
        for (const auto& request : sides.connection.server().requests())
            QVERIFY2(!(request.method == "GET" && request.path.find("a.txt") != std::string::npos),
                     request.path.c_str());
    }

    void staging_reserves_the_size_of_the_source_data()
    {
        QTest::addColumn<bool>("to_local");
        QTest::addColumn<bool>("in_folder");
        QTest::addColumn<qint64>("spare");  // free space beyond the headroom
        QTest::addColumn<bool>("refused");
        const qint64 size = MiB;
        // The file has 1048576 bytes. Onto the local disk the transfer needs twice that beyond the
        // headroom, 2097152 bytes: 2097151 is refused and 2097152 is enough. Onto a connection one
        // staged copy will do, so the limit there is 1048576.
        QTest::newRow("to the local disk, one byte short") << true << false << 2 * size - 1 << true;
        QTest::newRow("to the local disk, twice its size") << true << false << 2 * size << false;
        QTest::newRow("a folder's file, one byte short") << true << true << 2 * size - 1 << true;
        QTest::newRow("to a connection, its size") << false << false << size << false;
        QTest::newRow("to a connection, one byte short") << false << false << size - 1 << true;
    }

    void staging_reserves_the_size_of_the_source()
    {
        QFETCH(bool, to_local);
        QFETCH(bool, in_folder);
        QFETCH(qint64, spare);
        QFETCH(bool, refused);
        Sides sides;
        const std::string key = in_folder ? "box/big.bin" : "big.bin";
        sides.connection.server().put_object(BUCKET, key, std::string(MiB, 'z'));
        NamedTransferOptions options;
        QStringList asked;
        // Replaces the question to the real disk, so the outcome depends on the row and not on the
        // machine. The folders asked about are kept, because the test also checks where the room
        // is looked for.
        options.free_space = [&](const QString& folder) {
            asked << folder;
            return cvn::STAGING_HEADROOM + spare;
        };
        const TransferItem source = in_folder ? item("box", true) : item("big.bin");
        const FolderSnapshot target = to_local ? FolderSnapshot(sides.local, {}) : FolderSnapshot(sides.named(), "copies");
        ScriptedProgress progress;
        const QString failure = failure_of([&] {
            cvn::transfer(sides.providers, {sides.named(), {}}, target, {source}, TransferOperation::copy, progress,
                          options);
        });
        QCOMPARE(failure, refused ? QStringLiteral("Not enough free disk space for this transfer while retaining 20 "
                                                   "GiB headroom.")
                                  : QStringLiteral("<no failure>"));
        QVERIFY(!asked.isEmpty());
        // The room has to be measured in the staging folder, which may lie on another disk than
        // the target.
        QVERIFY2(asked.first().startsWith(cvn::platform::private_temp_folder_path() + "/cvn-cloud-transfer-"),
                 qPrintable(asked.first()));
        // The rows onto a connection use the single file, so copies/big.bin is the key to look for
        // there. A row that sends the folder to a connection would need copies/box/big.bin
        // instead.
        const bool landed = to_local ? sides.tree.exists(in_folder ? "box/big.bin" : "big.bin")
                                     : sides.object("copies/big.bin").has_value();
        // One check serves both outcomes: an accepted job delivers the file, and a refused one
        // leaves nothing at the target.
        QCOMPARE(landed, !refused);
        QVERIFY(staging_folders().isEmpty());
    }

    void a_folder_is_not_copied_into_itself_through_another_location_data()
    {
        QTest::addColumn<QString>("through");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same connection") << "same" << "A/sub" << true;
        QTest::newRow("a second connection, its endpoint written otherwise") << "second" << "A/sub" << true;
        // The prefix makes A the root of this location, so an empty target path already means the
        // source folder itself.
        QTest::newRow("a second connection whose prefix is the folder") << "prefixed" << "" << true;
        // Guards the other direction: a target in the same bucket but beside the folder has to be
        // accepted.
        QTest::newRow("a sibling folder") << "same" << "B" << false;
    }

    void a_folder_is_not_copied_into_itself_through_another_location()
    {
        QFETCH(QString, through);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        Sides sides;
        sides.connection.server().put_object(BUCKET, "A/", "");
        sides.connection.server().put_object(BUCKET, "A/x.txt", "x");
        const QString endpoint = sides.connection.vendor.endpoint();
        // Case, a trailing "/" and the scheme's default port name the same service.
        const QString written_otherwise = endpoint.toUpper().replace("HTTPS://", "https://") + u'/';
        const Location location = through == u"same"     ? sides.named()
            : through == u"second"                       ? sides.second_on_bucket(written_otherwise)
                                                         : sides.second_on_bucket(endpoint, "A");
        // Taken after the setup, so the comparison below shows even a single object written before
        // the refusal.
        const auto keys_before = sides.connection.server().keys(BUCKET);
        ScriptedProgress progress;
        const QString failure = failure_of([&] {
            cvn::transfer(sides.providers, {sides.named(), {}}, {location, target}, {item("A", true)},
                          TransferOperation::copy, progress, roomy_transfer_options());
        });
        if (refused) {
            // The same message is expected for the three refused rows. It has to come from
            // comparing what the locations reach, since in two of them source and target have
            // different ids.
            QCOMPARE(failure, QStringLiteral("Choose a destination outside the source folder."));
            QVERIFY(sides.connection.server().keys(BUCKET) == keys_before);
        } else {
            QCOMPARE(failure, QStringLiteral("<no failure>"));
            QCOMPARE(sides.object("B/A/x.txt").value_or(""), std::string("x"));
        }
    }

    void a_connection_job_onto_the_built_in_bucket_list_is_refused()
    {
        CloudAccountServer cloud(S3Backend::s3rver, {BUCKET});
        Sides sides(cloud.settings());
        sides.connection.server().put_object(BUCKET, "a.txt", "a");
        ScriptedProgress progress;
        QCOMPARE(failure_of([&] {
                     // An empty path on the built-in side is its list of buckets, where a file has
                     // no place. The job is a move, so the test can also check that a refusal
                     // leaves the source alone.
                     cvn::transfer(sides.providers, {sides.named(), {}}, {sides.builtin, {}}, {item("a.txt")},
                                   TransferOperation::cut, progress, roomy_transfer_options());
                 }),
                 QStringLiteral("Open a cloud bucket before transferring files into it"));
        QVERIFY(sides.object("a.txt"));
        const auto buckets = sides.providers.create(sides.builtin)->list({});
        // Still one bucket: the job did not create one named after the file or the folder to make
        // room for it.
        QCOMPARE(buckets.size(), 1);
        QCOMPARE(buckets.first().name, QString::fromStdString(BUCKET));
    }

    void a_cancel_ends_an_upload_the_server_holds()
    {
        Sides sides;
        sides.tree.make_file("held.bin", QByteArray(64 * 1024, 'h'));
        // The hold is far longer than the limits below, so the job can end in time only if the
        // cancel interrupts the waiting request.
        sides.connection.server().delay({.method = "PUT"}, std::chrono::seconds(20));
        ScriptedProgress progress;
        // transfer() blocks, so it runs on a second thread while this one cancels. The future from
        // std::async waits in its destructor until that thread ends. It is declared after `sides`
        // and `progress` and so destroyed before them, which keeps the references in the lambda
        // valid even when a check returns early.
        auto run = std::async(std::launch::async, [&] {
            return failure_of([&] {
                cvn::transfer(sides.providers, {sides.local, {}}, {sides.named(), {}}, {item("held.bin")},
                              TransferOperation::copy, progress);
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(progress.reported(QStringLiteral("— uploading:")), 10000);
        QTest::qWait(300);  // the request is out, and held
        // Makes sure that the job is still running. A cancel after its end would prove nothing.
        QVERIFY(run.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout);
        QElapsedTimer clock;
        clock.start();
        progress.cancel();
        QVERIFY(run.wait_for(std::chrono::seconds(1)) == std::future_status::ready);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.get(), QString::fromUtf8(cvn::ACTION_CANCELLED));
        QVERIFY(sides.tree.exists("held.bin"));
    }

    void a_cancel_ends_a_multipart_upload_whose_server_holds_every_answer()
    {
        Sides sides;
        sides.tree.make_file("held.bin", QByteArray(12 * MiB, 'h'));
        // The query parameter limits the delay to the uploads of parts. The request that opens the
        // upload is answered at once, so the cancel meets a multipart upload that already exists
        // on the server.
        sides.connection.server().delay({.count = 100, .method = "PUT", .query_param = "partNumber"},
                                        std::chrono::seconds(20));
        // Aborting a multipart upload is a DELETE, so the clean-up after the cancel is held as
        // well. The job may not wait 20 seconds for that answer either.
        sides.connection.server().delay({.count = 100, .method = "DELETE"}, std::chrono::seconds(20));
        ScriptedProgress progress;
        auto run = std::async(std::launch::async, [&] {
            return failure_of([&] {
                cvn::transfer(sides.providers, {sides.local, {}}, {sides.named(), {}}, {item("held.bin")},
                              TransferOperation::copy, progress);
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(progress.reported(QStringLiteral("— uploading:")), 10000);
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        progress.cancel();
        // The wait allows more than the limit checked next, so a run that is slightly late fails
        // with its measured time. The expected sum is about 1.5 seconds, below the limit of 2.
        QVERIFY(run.wait_for(std::chrono::seconds(3)) == std::future_status::ready);
        // The part's request notices within a second, its abort gets half of one.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Not aborted: the journal keeps it for the next start, and the failure says so.
        const QString failure = run.get();
        QVERIFY2(failure.startsWith(QStringLiteral("The unfinished upload could not be cleaned up.")),
                 qPrintable(failure));
    }

    void a_cancel_as_an_upload_opens_leaves_it_not_open()
    {
        Sides sides;
        sides.tree.make_file("large.bin", QByteArray(7 * MiB, 'o'));  // in parts
        ScriptedProgress progress;
        // The server opens the upload; the cancel comes while its answer is on the way.
        sides.connection.server().before({.method = "POST", .query_param = "uploads"}, [&progress] { progress.cancel(); });
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.local, {}}, {sides.named(), {}}, {item("large.bin")},
                                   TransferOperation::copy, progress);
                 }),
                 QString::fromUtf8(cvn::ACTION_CANCELLED));
        QVERIFY(sides.connection.server().unfinished_uploads().empty());
        QVERIFY(!sides.object("large.bin"));
    }

    void a_cancel_inside_a_large_upload_leaves_no_open_upload()
    {
        Sides sides;
        sides.tree.make_file("first.txt", "done before");
        sides.tree.make_file("large.bin", QByteArray(12 * MiB, 'l'));  // three parts
        ScriptedProgress progress;
        // The cancel comes from within the job's own report, so it hits the large file while it is
        // going up, without a second thread or a wait. The file name in the condition keeps the
        // reports about first.txt from setting it off.
        progress.on_report = [&progress](const QString& text) {
            if (text.contains(QStringLiteral("“large.bin” — stream active")))
                progress.cancel();
        };
        QCOMPARE(failure_of([&] {
                     // Items of a move are finished one after the other, each with its source. A
                     // cancel in the second therefore leaves the first fully moved, and the checks
                     // below expect no rollback.
                     cvn::transfer(sides.providers, {sides.local, {}}, {sides.named(), {}},
                                   {item("first.txt"), item("large.bin")}, TransferOperation::cut, progress);
                 }),
                 QString::fromUtf8(cvn::ACTION_CANCELLED));
        QVERIFY(sides.connection.server().unfinished_uploads().empty());
        // The object of a multipart upload appears only when the upload is completed, so the parts
        // already sent may not show under the name.
        QVERIFY(!sides.object("large.bin"));
        QCOMPARE(sides.object("first.txt").value_or(""), std::string("done before"));
        QVERIFY(!sides.tree.exists("first.txt"));  // its move finished
        QVERIFY(sides.tree.exists("large.bin"));
    }

    void a_moved_cloud_folder_with_an_unsafe_key_is_copied_but_kept()
    {
        CloudAccountServer cloud(S3Backend::s3rver, {BUCKET});
        Sides sides(cloud.settings());
        const QString bucket = QString::fromStdString(BUCKET);
        cloud.put(bucket, "A/one.txt", "1");
        cloud.put(bucket, "A/deep/two.txt", "22");
        // The doubled backslash is C++ escaping; the key holds a single one. A store accepts such
        // a key, but the transfer does not take it over as a name.
        cloud.put(bucket, "A/bad\\name.txt", "x");
        ScriptedProgress progress;
        const QString failure = failure_of([&] {
            cvn::transfer(sides.providers, {sides.builtin, bucket}, {sides.named(), "copy"}, {item("A", true)},
                          TransferOperation::cut, progress, roomy_transfer_options());
        });
        // The skipped item does not stop the others: the job copies what it can and then fails
        // with this summary. Only the beginning is compared, because the message may go on after
        // the name.
        QVERIFY2(failure.startsWith(QStringLiteral("Skipped 1 item that could not be copied: “photos/A/bad\\name.txt”")),
                 qPrintable(failure));
        QCOMPARE(sides.object("copy/A/one.txt").value_or(""), std::string("1"));
        QCOMPARE(sides.object("copy/A/deep/two.txt").value_or(""), std::string("22"));
        // The moved folder holding it stays whole, out of Trash.
        QVERIFY(cloud.keys(bucket).contains("A/bad\\name.txt"));
        // one.txt was copied, yet it stays at the source too. Moving the folder to Trash would
        // also take away the item that has no copy.
        QVERIFY(cloud.keys(bucket).contains("A/one.txt"));
        QVERIFY(staging_folders().isEmpty());
    }

    void a_full_local_disk_leaves_nothing_under_the_name_and_a_retry_lands()
    {
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP("Mounting a tmpfs needs root; CI runs as root.");
        Sides sides;
        const Location small(QStringLiteral("manual:small"), QStringLiteral("Small"), QStringLiteral("local"),
                             disk.path());
        // The file has 3 MiB and the disk is filled until 1 MiB is left, so the write starts and
        // then runs out of room part of the way.
        const std::string bytes(3 * MiB, 'q');
        sides.connection.server().put_object(BUCKET, "big.bin", bytes);
        ScriptedProgress first;
        {
            // The filler lives in this block. Its end frees the room again, which the retry below
            // depends on.
            const auto filler = disk.fill_leaving(MiB);
            QCOMPARE(failure_of([&] {
                         cvn::transfer(sides.providers, {sides.named(), {}}, {small, {}}, {item("big.bin")},
                                       TransferOperation::copy, first, roomy_transfer_options());
                     }),
                     QStringLiteral("The local destination drive is full. Free some space or choose another folder "
                                    "and try again."));
            // Hidden files are listed as well, so a part file left behind would show beside the
            // filler.
            QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
        }
        ScriptedProgress retry;
        // The same job with the same name: leftovers of the failed run would make it fail with a
        // taken name. It has to land with its full content instead.
        cvn::transfer(sides.providers, {sides.named(), {}}, {small, {}}, {item("big.bin")}, TransferOperation::copy,
                      retry, roomy_transfer_options());
        QFile landed(disk.path() + "/big.bin");
        QVERIFY(landed.open(QIODevice::ReadOnly));
        QVERIFY(landed.readAll().toStdString() == bytes);
        QVERIFY(staging_folders().isEmpty());
    }

    void a_read_only_local_disk_is_told_as_such()
    {
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP("Mounting a tmpfs needs root; CI runs as root.");
        // A remount changes the flags of the mounted disk and keeps its path. It comes after the
        // disk has been set up, since nothing can be written there from now on.
        QVERIFY(::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0);
        Sides sides;
        const Location read_only(QStringLiteral("manual:ro"), QStringLiteral("RO"), QStringLiteral("local"),
                                 disk.path());
        sides.connection.server().put_object(BUCKET, "a.txt", "a");
        sides.connection.server().put_object(BUCKET, "B/b.txt", "b");
        // A file and a folder meet the read-only disk at different steps, one when the file is
        // written and the other when the folder is made. Both have to end in the same message.
        for (const TransferItem& source : {item("a.txt"), item("B", true)}) {
            ScriptedProgress progress;
            QCOMPARE(failure_of([&] {
                         cvn::transfer(sides.providers, {sides.named(), {}}, {read_only, {}}, {source},
                                       TransferOperation::copy, progress, roomy_transfer_options());
                     }),
                     QStringLiteral("The local destination drive is read-only. Choose a writable folder and try "
                                    "again."));
        }
        QVERIFY(staging_folders().isEmpty());
    }

    void a_cancelled_download_leaves_nothing_under_the_name_and_a_retry_lands()
    {
        Sides sides;
        sides.connection.server().put_object(BUCKET, "big.bin", std::string(3 * MiB, 'r'));
        sides.connection.server().stall_body({.method = "GET", .key = "big.bin"}, MiB, std::chrono::milliseconds(300));
        ScriptedProgress first;
        // transfer() runs on this thread, so the cancel is given from inside a report. The text
        // shows that data is coming in, which means that a staged file exists by then and has to
        // be cleaned up.
        first.on_report = [&first](const QString& text) {
            if (text.endsWith(QStringLiteral("— receiving data")))
                first.cancel();
        };
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.named(), {}}, {sides.local, {}}, {item("big.bin")},
                                   TransferOperation::copy, first, roomy_transfer_options());
                 }),
                 QString::fromUtf8(cvn::ACTION_CANCELLED));
        // The target folder has to be completely empty, hidden part files included.
        QCOMPARE(QDir(sides.tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(staging_folders().isEmpty());
        // A new progress object, because the first one has been cancelled.
        ScriptedProgress retry;
        cvn::transfer(sides.providers, {sides.named(), {}}, {sides.local, {}}, {item("big.bin")},
                      TransferOperation::copy, retry, roomy_transfer_options());
        QCOMPARE(sides.tree.read("big.bin").size(), qsizetype(3 * MiB));
    }

    // Nine files of a folder, each way: they land whole, a few at once and
    // never more than the pool's four, with the direct upload's bytes
    // counted once each.
    void a_folders_files_go_a_few_at_a_time_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("local to connection, direct") << true;
        QTest::newRow("connection to local, staged") << false;
    }

    void a_folders_files_go_a_few_at_a_time()
    {
        QFETCH(bool, upload);
        constexpr int FILES = 9;
        Sides sides;
        for (int i = 0; i < FILES; ++i) {
            const QString name = QStringLiteral("many/f%1.bin").arg(i);
            // Each file has its own size and letter, from 1000 bytes of a to 1008 bytes of i. A
            // file that got the content of another would therefore be noticed.
            const QByteArray bytes(1000 + i, char('a' + i));
            if (upload)
                sides.tree.make_file(name, bytes);
            else
                sides.connection.server().put_object(BUCKET, name.toStdString(), bytes.toStdString());
        }
        // Uploads are counted by their PUT requests and downloads by their GETs. The object is
        // created after the setup and before the transfer, so it sees the requests of the job.
        const Overlap overlap(sides.connection.server(), upload ? "PUT" : "GET");
        ScriptedProgress progress;
        // The side that receives gets a folder of its own, so the files arrive as up/many/f0.bin
        // or down/many/f0.bin, and the side that sends starts at its root.
        const FolderSnapshot local{sides.local, upload ? QString() : QStringLiteral("down")};
        const FolderSnapshot named{sides.named(), upload ? QStringLiteral("up") : QString()};
        cvn::transfer(sides.providers, upload ? local : named, upload ? named : local, {item("many", true)},
                      TransferOperation::copy, progress, roomy_transfer_options());

        for (int i = 0; i < FILES; ++i) {
            const std::string bytes(1000 + i, char('a' + i));
            const QString name = QStringLiteral("many/f%1.bin").arg(i);
            if (upload)
                QCOMPARE(sides.object(("up/" + name).toStdString()).value_or(""), bytes);
            else
                QCOMPARE(sides.tree.read("down/" + name).toStdString(), bytes);
        }
        // At least two at once shows that the files do not simply go one by one; at most four is
        // the bound of the pool. The hold in Overlap gives requests sent together the time to
        // meet.
        QVERIFY2(overlap.most() >= 2 && overlap.most() <= 4, qPrintable(QString::number(overlap.most())));
        if (upload) {
            const auto bytes = progress.byte_reports();
            // The sizes 1000 to 1008 add up to 9 * 1000 + 9 * 8 / 2 = 9036.
            const qint64 total = FILES * 1000 + FILES * (FILES - 1) / 2;
            qint64 before = 0;
            for (const auto& report : bytes) {
                // Several files report at the same time here, so the job has to add their bytes
                // into one count and report it in order. A count kept for each file would jump
                // back as the reports mix.
                QVERIFY2(report.done >= before && report.total == total, qPrintable(report.item));
                before = report.done;
            }
            QVERIFY(!bytes.empty());
            QCOMPARE(bytes.back().done, total);
        }
        QVERIFY(staging_folders().isEmpty());
    }

    // A cancel while the pool downloads a moved folder: the source stays
    // whole and out of Trash, no file under a real name is short, and no
    // staging folder or part file is left.
    void a_cancel_in_the_pool_keeps_a_moved_folder()
    {
        constexpr int FILES = 8;
        Sides sides;
        for (int i = 0; i < FILES; ++i)
            sides.connection.server().put_object(BUCKET, QStringLiteral("many/f%1.bin").arg(i).toStdString(),
                                                 std::string(64 * 1024, char('a' + i)));
        ScriptedProgress progress;
        // The first GET lists the folder; the third is the second file's.
        sides.connection.server().before({.nth = 3, .method = "GET"}, [&progress] { progress.cancel(); });
        QCOMPARE(failure_of([&] {
                     cvn::transfer(sides.providers, {sides.named(), {}}, {sides.local, {}}, {item("many", true)},
                                   TransferOperation::cut, progress, roomy_transfer_options());
                 }),
                 QString::fromUtf8(cvn::ACTION_CANCELLED));
        // A moved folder goes to Trash as a whole after its files have arrived. The cancel comes
        // before that, so the sources have to be there with all their 65536 bytes.
        for (int i = 0; i < FILES; ++i)
            QCOMPARE(sides.object(QStringLiteral("many/f%1.bin").arg(i).toStdString()).value_or("").size(),
                     std::size_t(64 * 1024));
        const auto keys = sides.connection.server().keys(BUCKET);
        QVERIFY(std::none_of(keys.begin(), keys.end(),
                             [](const std::string& key) { return key.rfind(".wayfold-trash/", 0) == 0; }));
        const QStringList landed = QDir(sides.tree.path("many")).entryList(QDir::Files | QDir::Hidden);
        // How many files land before the cancel takes effect depends on timing, so no exact number
        // is asked for. Fewer than eight proves that the cancel cut the job short.
        QVERIFY2(landed.size() < FILES, qPrintable(landed.join(", ")));
        // What has landed has to be complete. Hidden names are in the list too, so a short part
        // file would fail this check.
        for (const QString& name : landed)
            QCOMPARE(QFileInfo(sides.tree.path("many/" + name)).size(), qint64(64 * 1024));
        QVERIFY(staging_folders().isEmpty());
    }

    // Room for one staged file beside the headroom, not two: the files of a
    // folder then go one at a time, each waiting for the one before, and all land.
    void files_that_cannot_be_staged_together_wait_their_turn()
    {
        constexpr int FILES = 4;
        constexpr qint64 SIZE = 10000;
        Sides sides;
        for (int i = 0; i < FILES; ++i)
            sides.connection.server().put_object(BUCKET, QStringLiteral("many/f%1.bin").arg(i).toStdString(),
                                                 std::string(SIZE, char('a' + i)));
        const Overlap overlap(sides.connection.server(), "GET");
        NamedTransferOptions options;
        // A local target keeps twice the file: the staged copy and its part file.
        options.free_space = [](const QString&) { return cvn::STAGING_HEADROOM + 3 * SIZE; };
        ScriptedProgress progress;
        cvn::transfer(sides.providers, {sides.named(), {}}, {sides.local, {}}, {item("many", true)},
                      TransferOperation::copy, progress, options);
        for (int i = 0; i < FILES; ++i)
            QCOMPARE(QFileInfo(sides.tree.path(QStringLiteral("many/f%1.bin").arg(i))).size(), SIZE);
        // Exactly one download at a time. Two would mean that the files were checked against the
        // free space without counting each other.
        QCOMPARE(overlap.most(), 1);
        QVERIFY(staging_folders().isEmpty());
    }

    void a_moved_source_ends_in_its_own_trash_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("local to connection") << "local" << "connection";
        QTest::newRow("connection to local") << "connection" << "local";
        QTest::newRow("built-in to connection") << "builtin" << "connection";
        QTest::newRow("connection to built-in") << "connection" << "builtin";
    }

    void a_moved_source_ends_in_its_own_trash()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        CloudAccountServer cloud(S3Backend::s3rver, {BUCKET});
        Sides sides(cloud.settings());
        const QString bucket = QString::fromStdString(BUCKET);
        // Turns a side's name from the data row into the folder to use. The built-in side needs
        // the bucket as its path; the other two start at their root. The return type is spelled
        // out because a braced list gives the lambda nothing to deduce it from.
        const auto side = [&](const QString& name) -> FolderSnapshot {
            if (name == u"local")
                return {sides.local, {}};
            if (name == u"builtin")
                return {sides.builtin, bucket};
            return {sides.named(), {}};
        };
        // Only the source holds the file.
        if (from == u"local")
            sides.tree.make_file("moved.txt", "kept bytes");
        else if (from == u"builtin")
            cloud.put(bucket, "moved.txt", "kept bytes");
        else
            sides.connection.server().put_object(BUCKET, "moved.txt", "kept bytes");

        ScriptedProgress progress;
        cvn::transfer(sides.providers, side(from), side(to), {item("moved.txt")}, TransferOperation::cut, progress,
                      roomy_transfer_options());

        // A connection's Trash goes by the same name as that of the built-in cloud; only the local
        // one differs.
        const QString trash = from == u"local" ? QStringLiteral("Local Trash") : QStringLiteral("Cloud Trash");
        // On the built-in side the bucket belongs to the reported name, so the message there ends
        // in “photos/moved.txt”.
        const QString source = from == u"builtin" ? QStringLiteral("photos/moved.txt") : QStringLiteral("moved.txt");
        QVERIFY(progress.reported(QStringLiteral("Moving — destination saved; moving source to ") + trash
                                  + QStringLiteral(": “") + source + QStringLiteral("”")));
        // Two things are checked for each kind of source: the file is gone from its place, and it
        // can be found in the Trash of that same side. A plain deletion would pass the first check
        // and fail the second.
        if (from == u"local") {
            QVERIFY(!sides.tree.exists("moved.txt"));
            QVERIFY(in_local_trash("moved.txt"));
        } else if (from == u"connection") {
            QVERIFY(!sides.object("moved.txt"));
            QVERIFY(sides.in_connection_trash("moved.txt"));
        } else {
            const QStringList keys = cloud.keys(bucket);
            QVERIFY2(!keys.contains("moved.txt"), qPrintable(keys.join(',')));
            // The built-in cloud keeps its Trash in the same bucket, below a prefix, so the moved
            // file is still among the keys under a longer one.
            QVERIFY2(std::any_of(keys.begin(), keys.end(),
                                 [](const QString& key) {
                                     return key.startsWith(".wayfold-trash/") && key.endsWith("/moved.txt");
                                 }),
                     qPrintable(keys.join(',')));
        }
        if (to == u"local") {
            QCOMPARE(sides.tree.read("moved.txt"), QByteArray("kept bytes"));
            // Private while staged, a new file's mode once published.
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(sides.tree.path("moved.txt")).constData(), &status) == 0);
            // The mask drops the file type bits and leaves the permissions. With a umask of 022
            // the expected mode is 0666 & ~022 = 0644; a file that kept its private mode from
            // staging would fail.
            QCOMPARE(status.st_mode & 0777, 0666 & ~cvn::platform::process_umask());
        } else if (to == u"builtin")
            QCOMPARE(cloud.get(bucket, "moved.txt"), QByteArray("kept bytes"));
        else
            QCOMPARE(sides.object("moved.txt").value_or(""), std::string("kept bytes"));
        QVERIFY(staging_folders().isEmpty());
    }
};

// Supplies main(). The moc file is included after it because the class with Q_OBJECT is declared
// in a source file, so its generated code has to be compiled here, where the class is known.
CVN_TEST_MAIN(TestNamedTransfer)
#include "tst_named_transfer.moc"
