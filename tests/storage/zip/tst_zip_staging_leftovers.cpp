// A ZIP job's staging folder is in the in-flight journal while the job runs:
// one a killed run left goes at the next start, while one a failure or a stop
// named to the user stays for them.
#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/zip/zip_tools.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_runs.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <unistd.h>

using cvn::test::TempTree;

namespace {

// The line that closes a failure's message, followed directly by the staging folder's path.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");

// Counts by name prefix in the private temp folder, so the folders are found even when the job's
// process died without reporting a path.
QStringList staging_folders()
{
    return QDir(cvn::platform::private_temp_folder_path())
        .entryList({QLatin1String(cvn::platform::ZIP_STAGING_FOLDER_PREFIX) + u'*'}, QDir::Dirs | QDir::Hidden);
}

}  // namespace

class TestZipStagingLeftovers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each row. The expected counts are absolute, so a row must not see
    // folders or journal entries of the row before it or of the user.
    void init()
    {
        tree_ = std::make_unique<TempTree>();
        environment_ = std::make_unique<cvn::test::ScopedEnvironment>();
        environment_->set("XDG_DATA_HOME", tree_->path("data"));
        environment_->set("XDG_CACHE_HOME", tree_->path("cache"));
    }

    void cleanup()
    {
        // The environment goes first, while the tree its variables point into still exists.
        environment_.reset();
        tree_.reset();
    }

    // The job runs in a child process, which the first progress step kills or
    // stops in the "killed" and "stopped" rows; "failed" compresses onto a
    // name that is taken. The child exits 0 when a failure's message named
    // the staging folder.
    void the_next_start_removes_only_what_no_one_was_told_of_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("left_after_the_job");
        QTest::addColumn<int>("left_after_the_start");
        QTest::newRow("killed mid-compress") << "killed" << 1 << 0;
        QTest::newRow("failed, staging named") << "failed" << 1 << 1;
        QTest::newRow("stopped, staging named") << "stopped" << 1 << 1;
        QTest::newRow("succeeded") << "succeeded" << 0 << 0;
    }

    void the_next_start_removes_only_what_no_one_was_told_of()
    {
        QFETCH(QString, ending);
        QFETCH(int, left_after_the_job);
        QFETCH(int, left_after_the_start);
        // Four files of 256 KiB give the job several members, so the first progress step comes
        // while work is still ahead.
        for (int index = 0; index < 4; ++index)
            tree_->make_file(QStringLiteral("docs/f%1.txt").arg(index), QByteArray(256 * 1024, char('a' + index)));
        tree_->make_folder("out");
        const QString archive = tree_->path("out/docs.zip");
        if (ending == QLatin1String("failed"))
            tree_->make_file("out/docs.zip", "theirs");
        cvn::ZipJob job;
        job.operation = QStringLiteral("compress");
        job.provider_type = QStringLiteral("local");
        job.local_root = tree_->path();
        job.paths = {tree_->path("docs")};
        job.destination = archive;

        // The child's exit code carries the verdict: 3 is a success where another ending was due,
        // 2 a failure whose message did not end with the staging folder.
        const int exit_code = cvn::test::exit_code_of([&] {
            const cvn::test::ZipRun run = cvn::test::run_zip_job(job, [&](cvn::ZipWorker& worker, int, const QString&) {
                // SIGKILL cannot be caught, so no destructor or cleanup code runs, and the folder
                // and its journal entry stay behind.
                if (ending == QLatin1String("killed"))
                    ::kill(::getpid(), SIGKILL);
                if (ending == QLatin1String("stopped"))
                    worker.cancel();
            });
            if (run.end.succeeded())
                return ending == QLatin1String("succeeded") ? 0 : 3;
            return run.end.message().endsWith(RETAINED + run.staging) ? 0 : 2;
        });
        // A child ended by a signal has no exit code of its own and is expected as -1.
        QCOMPARE(exit_code, ending == QLatin1String("killed") ? -1 : 0);
        QCOMPARE(staging_folders().size(), left_after_the_job);
        // This is what separates the rows: after a failure or a stop the folder is there but its
        // journal entry is not, so the cleanup has no orphan to act on.
        QCOMPARE(cvn::platform::orphaned_in_flight(100).size(), ending == QLatin1String("killed") ? 1 : 0);

        const std::atomic<bool> cancelled{false};
        // Run in the surviving parent process, this plays the part of the next start.
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers({}, cancelled);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(staging_folders().size(), left_after_the_start);
        QCOMPARE(cvn::platform::orphaned_in_flight(100).size(), 0);
        // The name was taken in the "failed" row, so existence proves nothing there and the
        // content is compared. Killed and stopped jobs must leave no archive under the real name.
        if (ending == QLatin1String("failed"))
            QCOMPARE(tree_->read("out/docs.zip"), QByteArray("theirs"));
        else
            QCOMPARE(QFileInfo::exists(archive), ending == QLatin1String("succeeded"));
    }

private:
    // Members are destroyed in reverse order, so the environment goes before the tree here as in
    // cleanup().
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<cvn::test::ScopedEnvironment> environment_;
};

CVN_TEST_MAIN(TestZipStagingLeftovers)
#include "tst_zip_staging_leftovers.moc"
