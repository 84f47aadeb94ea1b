// What a named transfer killed half-way leaves (its staging folder, a
// multipart upload open on the connection) is in the in-flight journal, and
// the next start's cleanup removes it.
#include "transfers/named_transfer.h"

#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/leftover_connection_uploads.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"

#include <QDir>

#include <atomic>
#include <csignal>

using cvn::Location;
using cvn::ProviderFactory;
using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::test::killed_while;
using cvn::test::ScriptedProgress;
using cvn::test::TempTree;
using cvn::test::WritableConnection;

// Lets a RequestSelector travel inside a QVariant, which QFETCH needs to read it back from the
// kill_at column. The macro specialises a Qt template, so it stands at global scope, ahead of the
// anonymous namespace.
Q_DECLARE_METATYPE(cvn::test::RequestSelector)

namespace {

const std::string BUCKET = "photos";

// Looks on disk rather than in the journal, so the test has a second witness of what a run left.
// QDir::Hidden is needed for names that begin with a dot, which entryList otherwise leaves out.
QStringList staging_folders()
{
    return QDir(cvn::platform::private_temp_folder_path())
        .entryList({QLatin1String(cvn::platform::STAGING_FOLDER_PREFIX) + u'*'}, QDir::Dirs | QDir::Hidden);
}

TransferItem file_item(const QString& name)
{
    TransferItem item;
    item.name = name;
    return item;
}

}  // namespace

class TestNamedTransferLeftovers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row. XDG_DATA_HOME is
    // set first, so that what is built afterwards, and the transfers themselves, work under the
    // temporary tree and not in the user's own data folder.
    void init()
    {
        environment_ = std::make_unique<cvn::test::ScopedEnvironment>();
        environment_->set("XDG_DATA_HOME", tree_.path("data"));
        connection_ = std::make_unique<WritableConnection>(QStringLiteral("s3"));
        providers_ = std::make_unique<ProviderFactory>(
            cvn::cloud::AccountSettings{}, nullptr, ProviderFactory::builtin({}, connection_->store.get()),
            connection_->store.get());
    }

    void cleanup()
    {
        // Reverse order of init(): the factory was given a raw pointer to the connection's store,
        // so it goes before the connection, and the environment comes last so that both are torn
        // down while the override still holds.
        providers_.reset();
        connection_.reset();
        environment_.reset();
    }

    void a_killed_runs_staging_folder_goes_at_the_next_start()
    {
        connection_->server().put_object(BUCKET, "big.bin", std::string(1024 * 1024, 'b'));
        std::atomic<pid_t> child{0};
        const cvn::test::RequestSelector download{.method = "GET", .key = "big.bin"};
        // The lambda reads the pid when the request arrives, not when the hook is set, as the
        // child does not exist yet at this point.
        connection_->server().before(download, [&child] { ::kill(child.load(), SIGKILL); });
        // Holds the answer back for two seconds, so the signal lands while the download is still
        // open and the run cannot finish and tidy up after itself.
        connection_->server().delay(download, std::chrono::milliseconds(2000));
        const Location local(QStringLiteral("manual:t"), QStringLiteral("T"), QStringLiteral("local"),
                             tree_.make_folder("target"));
        cvn::NamedTransferOptions options;
        // Reports 2^50 bytes free whatever the path, so the outcome does not hang on the disk of
        // the machine running the test.
        options.free_space = [](const QString&) { return qint64(1) << 50; };

        QVERIFY(killed_while(child, [&] {
            ScriptedProgress progress;
            cvn::transfer(*providers_, {connection(), {}}, {local, {}}, {file_item("big.bin")},
                          TransferOperation::copy, progress, options);
        }));
        // Proves the kill did leave a folder behind; without this the empty list expected after
        // the cleanup would show nothing.
        QCOMPARE(staging_folders().size(), 1);

        const std::atomic<bool> cancelled{false};
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers({}, cancelled);
        QCOMPARE(cleanup.removed, 1);
        QCOMPARE(cleanup.failed, 0);
        QCOMPARE(staging_folders(), QStringList());
        // The journal entry has to go along with the folder, or a later start would find it again.
        QCOMPARE(cvn::platform::orphaned_in_flight(100).size(), 0);
    }

    // Killed at a part, the journal names the upload; killed as its opening
    // request arrives, the server opens one whose id the run never learnt,
    // found by its key and the time the request went out.
    void a_killed_runs_connection_upload_is_aborted_at_the_next_start_data()
    {
        QTest::addColumn<cvn::test::RequestSelector>("kill_at");
        // The upload is already open when a second part is sent, so its id has been answered. This
        // row needs a file of at least two parts: with one part the selector would not match and
        // nothing would be killed.
        QTest::newRow("at its second part") << cvn::test::RequestSelector{.nth = 2, .method = "PUT",
                                                                          .query_param = "partNumber"};
        QTest::newRow("at its opening request")
            << cvn::test::RequestSelector{.method = "POST", .query_param = "uploads"};
    }
    void a_killed_runs_connection_upload_is_aborted_at_the_next_start()
    {
        QFETCH(cvn::test::RequestSelector, kill_at);
        tree_.make_file("up/big.bin", QByteArray(7 * 1024 * 1024, 'u'));  // two parts
        std::atomic<pid_t> child{0};
        connection_->server().before(kill_at, [&child] { ::kill(child.load(), SIGKILL); });
        // Gives the signal time to end the run before the server acts on the request.
        connection_->server().delay(kill_at, std::chrono::milliseconds(2000));
        // Applied once the run is gone, its answer never sent.
        connection_->server().drop_connection(kill_at);
        const Location local(QStringLiteral("manual:t"), QStringLiteral("T"), QStringLiteral("local"),
                             tree_.path("up"));

        QVERIFY(killed_while(child, [&] {
            ScriptedProgress progress;
            cvn::transfer(*providers_, {local, {}}, {connection(), {}}, {file_item("big.bin")},
                          TransferOperation::copy, progress);
        }));
        // The server works on after the run has died, and in the opening request row the upload
        // appears only once the two second delay is over. Hence the polling, for up to ten
        // seconds, rather than a single look.
        QTRY_COMPARE_WITH_TIMEOUT(connection_->server().unfinished_uploads().size(), std::size_t(1), 10000);

        const std::atomic<bool> cancelled{false};
        // Unlike a staging folder, an open upload can only be removed through its connection, so
        // this cleanup is also handed an aborter that works on the connection store.
        const cvn::cloud::LeftoverCleanup cleanup = cvn::cloud::clean_up_leftovers(
            {}, cancelled, {}, cvn::connection_upload_aborter(*connection_->store));
        QCOMPARE(cleanup.removed, 1);
        QVERIFY(connection_->server().unfinished_uploads().empty());
        // An upload that had been completed would also be missing from the unfinished list; the
        // absent object shows it was aborted instead.
        QVERIFY(!connection_->server().object(BUCKET, "big.bin"));
        QCOMPARE(cvn::platform::orphaned_in_flight(100).size(), 0);
    }

private:
    // Looks the entry up by id on each call and dereferences it unchecked, so the connection must
    // still be in the store.
    Location connection() const { return connection_->store->location(*connection_->store->entry(connection_->id)); }

    // Not renewed by init() or cleanup(), so the data folder carries over from one test and row to
    // the next. An entry left in the journal by one would therefore upset the counts of the
    // following one.
    TempTree tree_;
    std::unique_ptr<cvn::test::ScopedEnvironment> environment_;
    std::unique_ptr<WritableConnection> connection_;
    std::unique_ptr<ProviderFactory> providers_;
};

CVN_TEST_MAIN(TestNamedTransferLeftovers)
#include "tst_named_transfer_leftovers.moc"
