// What a killed run leaves behind (a download's part file, a transfer's or a
// ZIP job's staging folder, a save-back's snapshot folder, an open multipart
// upload) is in the in-flight journal, and the next start removes it; nothing
// that is not a leftover of a dead run is touched.
#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/cloud/account_client.h"
#include "cvn/errors.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/unique_sibling.h"
#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>

using cvn::test::CloudAccountServer;
using cvn::test::exit_code_of;
using cvn::test::killed_while;
using cvn::test::S3Backend;

namespace {

// Lets a child process die with an entry in the in-flight journal, then runs the clean-up in this
// process and checks what it removes, keeps or reports. Child and test share the temporary tree
// and the two XDG folders set in init, which is how the child's entry turns up here as an orphan.
// The usual course is to make the leftover, count the orphans, call clean_up_leftovers, and
// compare its counts with the disk, the server and the journal. The transfer tests move three
// parts of this size, so a second request falls in the middle of the transfer.
constexpr std::uint64_t PART = 1024 * 1024;

// Threshold and part size are equal, so a file of 3 * PART bytes goes in three parts. With a
// concurrency of 1 they go one after another; the tests that stop the second request rely on the
// first being finished and the third not yet begun.
cvn::s3::TransferOptions small_parts()
{
    cvn::s3::TransferOptions options;
    options.multipart_threshold = PART;
    options.part_size = PART;
    options.concurrency = 1;
    return options;
}

QStringList part_files(const QString& folder)
{
    QStringList parts;
    // Hidden and system entries are listed too, so a part file counts whatever its name begins
    // with.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (cvn::platform::is_unique_sibling_name(name, "part"))
            parts.append(name);
    return parts;
}

// The journal's entries of dead processes.
qsizetype orphans()
{
    return cvn::platform::orphaned_in_flight(1000).size();
}

}  // namespace

class TestLeftoverCleanup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the journal, files or uploads of an earlier one. The environment is set before the server
    // starts and before a test starts its child, which therefore works with the same folders.
    void init()
    {
        tree_ = std::make_unique<cvn::test::TempTree>();
        environment_ = std::make_unique<cvn::test::ScopedEnvironment>();
        environment_->set("XDG_DATA_HOME", tree_->path("data"));
        environment_->set("XDG_CACHE_HOME", tree_->path("cache"));
        tree_->make_folder("work");
        cvn::test::S3TestServerOptions options;
        // S3 itself refuses parts under 5 MiB, the last one excepted; the test server is told to
        // accept the 1 MiB parts of small_parts.
        options.min_part_size = PART;
        server_ = std::make_unique<CloudAccountServer>(S3Backend::own, std::vector<std::string>{"box"}, options);
    }

    // Takes things down in the reverse order of init: the environment still names folders inside
    // the tree, so the tree goes last.
    void cleanup()
    {
        server_.reset();
        environment_.reset();
        tree_.reset();
    }

    // A target name of 255 bytes has a shortened part file name, which must still be recognised.
    void a_killed_downloads_part_file_is_removed_at_the_next_start_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short name") << "big.bin";
        // 251 letters and the four characters of ".bin" make 255 bytes, the longest file name
        // common file systems take, so nothing can be appended to it for the part file.
        QTest::newRow("255 ASCII bytes") << QString(251, u'b') + ".bin";
        // U+00E9 takes two bytes in UTF-8: 125 of them are 250 bytes, and "b.bin" brings the name
        // to 255. In characters it is just 130 long, so a limit counted in characters would miss
        // this row.
        QTest::newRow("255 bytes of two-byte characters") << QString(125, QChar(0x00e9)) + "b.bin";
    }

    // The server runs in this process and kills the child from its request hook when the second
    // GET arrives. By then the first megabyte has been answered, so a part file is on disk and its
    // journal entry is written, but the download cannot have finished.
    void a_killed_downloads_part_file_is_removed_at_the_next_start()
    {
        QFETCH(QString, name);
        server_->put("box", name, QByteArray(3 * PART, 'x'));
        std::atomic<pid_t> child{0};
        server_->own()->before({.nth = 2, .method = "GET"}, [&child] { ::kill(child.load(), SIGKILL); });
        // Holds the second answer back for two seconds, so the child is still waiting for data
        // when the signal reaches it.
        server_->own()->delay({.nth = 2, .method = "GET"}, std::chrono::milliseconds(2000));
        const cvn::cloud::AccountSettings account = server_->settings();
        const QString target = tree_->path("work/" + name);

        QVERIFY(killed_while(child, [&] {
            const auto client = cvn::cloud::make_account_client(account);
            cvn::s3::download_file(*client,
                                   {"box", name.toStdString(), {}, {}, target.toStdString(), {}, small_parts()});
        }));
        // Checked before the clean-up runs: without a real part file and a real orphan, the zeros
        // expected further down would prove nothing.
        QCOMPARE(part_files(tree_->path("work")).size(), 1);
        QCOMPARE(orphans(), 1);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers(account, cancelled);

        QCOMPARE(cleanup.removed, 1);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(part_files(tree_->path("work")), QStringList());
        QCOMPARE(orphans(), 0);
        // A clean-up without failures gives an empty notice, so the user is told nothing.
        QCOMPARE(cvn::cloud::leftover_cleanup_notice(cleanup), QString());
    }

    // The counterpart for uploads: here the leftover is on the server, an open multipart upload
    // that has received at least one part. The clean-up has to find it through the journal and
    // abort it with the account's settings.
    void a_killed_upload_is_aborted_at_the_next_start()
    {
        tree_->make_file("work/big.bin", QByteArray(3 * PART, 'y'));
        std::atomic<pid_t> child{0};
        // Counts just the PUT requests that carry a partNumber, so the kill comes at the second
        // part, after the upload was opened and its first part stored.
        const cvn::test::RequestSelector second_part{.nth = 2, .method = "PUT", .query_param = "partNumber"};
        server_->own()->before(second_part, [&child] { ::kill(child.load(), SIGKILL); });
        server_->own()->delay(second_part, std::chrono::milliseconds(2000));
        const cvn::cloud::AccountSettings account = server_->settings();

        QVERIFY(killed_while(child, [&] {
            const auto client = cvn::cloud::make_account_client(account);
            cvn::s3::UploadFileArgs args;
            args.local_path = tree_->path("work/big.bin").toStdString();
            args.bucket = "box";
            args.key = "big.bin";
            args.transfer = small_parts();
            cvn::s3::upload_file(*client, args);
        }));
        QCOMPARE(server_->own()->unfinished_uploads().size(), std::size_t(1));
        QCOMPARE(orphans(), 1);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers(account, cancelled);

        QCOMPARE(cleanup.removed, 1);
        QVERIFY(server_->own()->unfinished_uploads().empty());
        QCOMPARE(orphans(), 0);
        // The upload was aborted and not completed, so no object may appear under its key.
        QVERIFY(!server_->head("box", "big.bin"));
    }

    // Runs the clean-up twice over the same killed upload: first while the server refuses the
    // abort, then with the fault cleared. The entry has to survive the first run, as it is the one
    // local record from which the second can repeat the abort.
    void a_failed_abort_is_kept_and_told()
    {
        tree_->make_file("work/big.bin", QByteArray(3 * PART, 'y'));
        std::atomic<pid_t> child{0};
        const cvn::test::RequestSelector second_part{.nth = 2, .method = "PUT", .query_param = "partNumber"};
        server_->own()->before(second_part, [&child] { ::kill(child.load(), SIGKILL); });
        server_->own()->delay(second_part, std::chrono::milliseconds(2000));
        const cvn::cloud::AccountSettings account = server_->settings();
        QVERIFY(killed_while(child, [&] {
            cvn::s3::UploadFileArgs args{tree_->path("work/big.bin").toStdString(), "box", "big.bin"};
            args.transfer = small_parts();
            cvn::s3::upload_file(*cvn::cloud::make_account_client(account), args);
        }));
        // Set after the child is dead, so the fault meets the clean-up's abort and nothing
        // earlier. With a count of 10, an abort that is sent again within the same run fails too.
        server_->own()->fail({.count = 10, .method = "DELETE"}, 500, "InternalError");

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup failed = cvn::cloud::clean_up_leftovers(account, cancelled);

        QCOMPARE(failed.failed, 1);
        QVERIFY2(cvn::cloud::leftover_cleanup_notice(failed).contains("could not be removed"),
                 qPrintable(cvn::cloud::leftover_cleanup_notice(failed)));
        QCOMPARE(orphans(), 1);
        // Failures left over from the count of 10 would otherwise meet the second clean-up as
        // well.
        server_->own()->clear_faults();
        QCOMPARE(cvn::cloud::clean_up_leftovers(account, cancelled).removed, 1);
        QVERIFY(server_->own()->unfinished_uploads().empty());
    }

    void a_cancelled_upload_stays_journalled_until_its_abort_goes_through_data()
    {
        QTest::addColumn<int>("abort_status");
        QTest::addColumn<QString>("abort_code");
        QTest::addColumn<bool>("left_open");
        QTest::newRow("abort answers 500") << 500 << "InternalError" << true;
        QTest::newRow("abort answers 405, as s3rver does") << 405 << "MethodNotAllowed" << true;
        // The server saying that the upload does not exist counts as success: there is nothing
        // left to abort, so the entry need not be kept.
        QTest::newRow("the upload is already gone") << 404 << "NoSuchUpload" << false;
        // A status of 0 means that no fault is installed and the abort reaches the server's normal
        // handling.
        QTest::newRow("control: the abort goes through") << 0 << "" << false;
    }

    // The run that cancelled ends normally: its entry is found at the next
    // start only when the cancel could not remove the upload, and the cancel
    // says so.
    void a_cancelled_upload_stays_journalled_until_its_abort_goes_through()
    {
        QFETCH(int, abort_status);
        QFETCH(QString, abort_code);
        QFETCH(bool, left_open);
        tree_->make_file("work/big.bin", QByteArray(3 * PART, 'c'));
        if (abort_status)
            server_->own()->fail({.count = 1000, .method = "DELETE", .query_param = "uploadId"}, abort_status,
                                 abort_code.toStdString());
        const cvn::cloud::AccountSettings account = server_->settings();
        // The exit code is the child's one answer to the test, so each ending has its own: 10, 11
        // and 12. Starting at 10 keeps them apart from the 0 and 1 that processes commonly end
        // with.
        enum Ended { left_open_told = 10, cancelled_quietly, other };
        const int ended = exit_code_of([&] {
            cvn::s3::UploadFileArgs args{tree_->path("work/big.bin").toStdString(), "box", "big.bin"};
            args.transfer = small_parts();
            std::uint64_t moved = 0;
            args.transfer.progress = [&moved](std::uint64_t bytes) { moved += bytes; };
            // Cancels once a full part has been counted: the upload is then open on the server,
            // and with two of its three parts still to come it cannot be complete.
            args.transfer.cancelled = [&moved] { return moved >= PART; };
            try {
                cvn::s3::upload_file(*cvn::cloud::make_account_client(account), args);
            } catch (const cvn::CancelledError& cancel) {
                return cancel.message() == QLatin1String("Cancelled. The upload could not be removed from the server; "
                                                         "Corvane will try again at the next start.")
                    ? int(left_open_told)
                    : int(cancelled_quietly);
            } catch (...) {
            }
            // Reached after a different exception, and also when the upload ends without being
            // cancelled; both count as a wrong ending.
            return int(other);
        });
        QCOMPARE(ended, int(left_open ? left_open_told : cancelled_quietly));
        QCOMPARE(orphans(), left_open ? 1 : 0);
        // The injected answer takes the place of the abort, so the server still holds the upload
        // whenever a status was set. That includes the 404 row, where the client takes the upload
        // for gone and drops its entry.
        QCOMPARE(server_->own()->unfinished_uploads().size(), std::size_t(abort_status ? 1 : 0));

        server_->own()->clear_faults();
        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers(account, cancelled);
        QCOMPARE(cleanup.removed, left_open ? 1 : 0);
        QCOMPARE(orphans(), 0);
        if (left_open)
            QVERIFY(server_->own()->unfinished_uploads().empty());
    }

    // Only a folder named as a staging folder, directly in the private
    // temporary folder, goes; a link so named stays, and so does its target.
    void a_dead_runs_staging_folder_goes_only_when_named_so_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("private_temp");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a transfer's") << "cvn-cloud-transfer-a1B2c3" << true << false << true;
        QTest::newRow("a ZIP job's") << "wayfold-zip-a1B2c3" << true << false << true;
        QTest::newRow("a ZIP job's name elsewhere") << "wayfold-zip-a1B2c3" << false << false << false;
        // The accepted names end in exactly six characters after the prefix, as in a1B2c3. This
        // row has seven and the next has five.
        QTest::newRow("one character more") << "wayfold-zip-a1B2c3d" << true << false << false;
        QTest::newRow("one character less") << "wayfold-zip-a1B2c" << true << false << false;
        QTest::newRow("a near prefix") << "wayfold-zip_a1B2c3" << true << false << false;
        // The entry names the inner folder, whose parent is a staging folder and not the private
        // temporary folder itself, so it is refused although the path contains a valid name.
        QTest::newRow("a folder inside one") << "wayfold-zip-a1B2c3/inner" << true << false << false;
        QTest::newRow("a link so named") << "wayfold-zip-a1B2c3" << true << true << false;
    }

    // Lays out a folder or a link, journals it from a child that then ends, and compares the
    // clean-up with the row. A refused path is not a failure: removed and failed both stay 0, and
    // its entry is dropped all the same, so it is not examined again at each start.
    void a_dead_runs_staging_folder_goes_only_when_named_so()
    {
        QFETCH(QString, name);
        QFETCH(bool, private_temp);
        QFETCH(bool, link);
        QFETCH(bool, removed);
        const QString parent = private_temp ? cvn::platform::private_temp_folder() : tree_->make_folder("work");
        const QString path = parent + u'/' + name;
        const QString target = tree_->make_folder("elsewhere");
        tree_->make_file("elsewhere/keep.txt", "mine");
        if (link)
            QVERIFY(QFile::link(target, path));
        else
            tree_->make_file(QDir(tree_->path()).relativeFilePath(path) + "/output.zip", "half");
        // The child merely writes the entry and ends by itself, hence the negation. Its entry is
        // an orphan as soon as the process is gone.
        QVERIFY(!killed_while([&] { cvn::platform::record_in_flight({{"kind", "staging"}, {"path", path}}); }));
        QCOMPARE(orphans(), 1);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers({}, cancelled);

        QCOMPARE(cleanup.removed, removed ? 1 : 0);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(orphans(), 0);
        // QFileInfo::exists follows links and would answer false for a link whose target is gone,
        // so the link itself is asked for as well.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(tree_->read("elsewhere/keep.txt"), QByteArray("mine"));
    }

    // A save-back's snapshot folder lies beside the user's edited copy: it
    // goes only when it holds nothing but the snapshot, and never through a link.
    void a_dead_runs_snapshot_folder_goes_only_when_it_holds_the_snapshot_alone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("removed");
        QTest::newRow("the snapshot") << "cvn-save-a1B2c3" << QStringList{"contents"} << false << true;
        // A run can die between making the folder and writing the snapshot; an empty folder holds
        // nothing of the user's and may go.
        QTest::newRow("before its snapshot was written") << "cvn-save-a1B2c3" << QStringList{} << false << true;
        // One file besides the snapshot is enough to keep the folder.
        QTest::newRow("holding a file of another's") << "cvn-save-a1B2c3" << QStringList{"contents", "notes.txt"}
                                                     << false << false;
        QTest::newRow("a near name") << "cvn-save-a1B2c" << QStringList{"contents"} << false << false;
        QTest::newRow("a link so named") << "cvn-save-a1B2c3" << QStringList{"contents"} << true << false;
    }

    void a_dead_runs_snapshot_folder_goes_only_when_it_holds_the_snapshot_alone()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        QFETCH(bool, link);
        QFETCH(bool, removed);
        const QString copies = tree_->make_folder("copies");
        tree_->make_file("copies/notes.txt", "the edited copy");
        // In the link row the real folder lies in "elsewhere" and just the link gets the snapshot
        // name; in the others the folder itself stands beside the edited copy.
        const QString folder = tree_->make_folder(link ? "elsewhere" : "copies/" + name);
        for (const QString& file : files)
            tree_->make_file(QDir(tree_->path()).relativeFilePath(folder) + "/" + file, "kept?");
        const QString path = copies + "/" + name;
        if (link)
            QVERIFY(QFile::link(folder, path));
        QVERIFY(!killed_while([&] { cvn::platform::record_in_flight({{"kind", "snapshot"}, {"path", path}}); }));

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers({}, cancelled);

        QCOMPARE(cleanup.removed, removed ? 1 : 0);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(orphans(), 0);
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(tree_->read("copies/notes.txt"), QByteArray("the edited copy"));
        // Looks at the real folder, which in the link row is the link's target and has to outlive
        // the clean-up.
        QCOMPARE(QDir(folder).exists(), !removed || link);
    }

    // Journals paths that must not be deleted and an upload that must not be aborted, next to a
    // part file still in use. The dead child's three entries are refused and dropped; the live one
    // is not looked at.
    void what_is_not_a_dead_runs_leftover_is_left_alone()
    {
        const QString hex(32, 'a');
        const QString not_a_part = tree_->make_file("work/notes.txt", "mine");
        const QString target = tree_->make_file("work/target.txt", "linked");
        // The link is named in the shape of a part file, so its name alone would not protect it.
        const QString link = tree_->path("work/link." + hex + ".part");
        QVERIFY(QFile::link(target, link));
        const QString live_part = tree_->make_file("work/live." + hex + ".part", "being written");
        std::atomic<pid_t> child{0};
        QVERIFY(!killed_while(child, [&] {
            for (const QString& path : {not_a_part, link})
                cvn::platform::record_in_flight({{"kind", "part"}, {"path", path}});
            // This endpoint differs from the one in the settings passed to the clean-up, so the
            // upload belongs to another account and is not this clean-up's to abort.
            cvn::platform::record_in_flight({{"kind", "upload"}, {"endpoint", "http://127.0.0.1:9"},
                                             {"bucket", "box"}, {"key", "k"}, {"upload_id", "elsewhere"}});
        }));
        // Recorded by this process, which is alive, and held until the test ends. It is therefore
        // no orphan: the count below is 3, two paths and one upload.
        const cvn::platform::InFlightRecord running({{"kind", "part"}, {"path", live_part}});
        QCOMPARE(orphans(), 3);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers(server_->settings(), cancelled);

        QCOMPARE(cleanup.removed, 0);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(orphans(), 0);
        QCOMPARE(tree_->read("work/notes.txt"), QByteArray("mine"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(tree_->read("work/target.txt"), QByteArray("linked"));
        QCOMPARE(tree_->read("work/live." + hex + ".part"), QByteArray("being written"));
        QVERIFY2(server_->own()->requests().empty(), "no upload of another endpoint is aborted here");
    }

    // Three orphans and a limit of two entries leave 3 - 2 = 1 for a later start. The file they
    // name does not exist, which shows that an entry is used up even when there is nothing to
    // remove.
    void each_start_handles_a_bounded_number()
    {
        std::atomic<pid_t> child{0};
        QVERIFY(!killed_while(child, [&] {
            for (int index = 0; index < 3; ++index)
                cvn::platform::record_in_flight({{"kind", "part"}, {"path", tree_->path("gone.txt")}});
        }));
        const std::atomic<bool> cancelled{false};
        cvn::cloud::LeftoverLimits limits;
        limits.entries = 2;
        cvn::cloud::clean_up_leftovers(server_->settings(), cancelled, limits);
        QCOMPARE(orphans(), 1);
    }

private:
    std::unique_ptr<cvn::test::TempTree> tree_;
    std::unique_ptr<cvn::test::ScopedEnvironment> environment_;
    std::unique_ptr<CloudAccountServer> server_;
};

// The generated .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
CVN_TEST_MAIN(TestLeftoverCleanup)
#include "tst_leftover_cleanup.moc"
