// Uploads of a Studio's outputs into the built-in cloud, on s3rver and on our
// own S3 test server with its faults, and into a named connection: each file
// is created, never replaces what is there, and the first failure stops the
// batch with what happened and a note of what was kept.
#include "window/studio_host/cloud_output_worker.h"

#include "cvn/ui/draggable_table_widget.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/connections/connection_store.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using cvn::CloudOutputWorker;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;

namespace {

const QString BUCKET = QStringLiteral("alpha");

struct Outcome {
    bool ok = false;
    QVariant value;
    QStringList progress;
    int ends = 0;
};

// Runs one batch to its end on the thread of its own.
Outcome upload(const std::shared_ptr<cvn::StorageProvider>& provider, const QStringList& files,
               const QString& folder, bool cancel_first = false)
{
    CloudOutputWorker worker([provider] { return provider; }, files, folder);
    Outcome outcome;
    QObject::connect(&worker, &CloudOutputWorker::progress, &worker,
                     [&outcome](const QString& text) { outcome.progress << text; }, Qt::DirectConnection);
    QObject::connect(
        &worker, &CloudOutputWorker::ended, &worker,
        [&outcome, &worker](const cvn::JobEnd& end) {
            outcome.ok = end.succeeded();
            outcome.value = end.succeeded() ? QVariant(worker.files()) : QVariant(worker.failure_message(end));
            ++outcome.ends;
        },
        Qt::DirectConnection);
    if (cancel_first)
        worker.cancel();
    worker.start();
    if (!worker.wait(120000))
        qFatal("the upload did not end");
    return outcome;
}

std::shared_ptr<cvn::StorageProvider> provider_of(const CloudAccountServer& server)
{
    return std::make_shared<cvn::CloudBucketsProvider>(server.settings());
}

QString kept_note(const QStringList& files)
{
    return QString::fromLatin1(CloudOutputWorker::KEPT_NOTE) + files.join(u'\n');
}

// Three outputs a.txt, b.txt, c.txt.
QStringList three_files(cvn::test::TempTree& tree)
{
    return {tree.make_file("a.txt", "first"), tree.make_file("b.txt", "second"), tree.make_file("c.txt", "third")};
}

// The keys of the three outputs that got a PUT, in order.
QStringList tried_keys(const cvn::test::S3TestServer& server)
{
    QStringList tried;
    for (const std::string key : {"out/a.txt", "out/b.txt", "out/c.txt"}) {
        for (const cvn::test::LoggedRequest& request : server.requests()) {
            if (request.method == "PUT" && request.path.ends_with("/" + key)) {
                tried << QString::fromStdString(key);
                break;
            }
        }
    }
    return tried;
}

QStringList stored_keys(const std::vector<std::string>& keys)
{
    QStringList stored;
    for (const std::string& key : keys)
        stored << QString::fromStdString(key);
    return stored;
}

// How a batch of three uploads fails: each S3 fault hits every try of the second file.
enum class Fault { denied, dropped, server_error, read_only_connection, cancel };

struct FailedBatch {
    Outcome outcome;
    // The keys in the cloud afterwards, and those a PUT was sent for.
    QStringList stored;
    QStringList tried;
};

// A named connection saved in a store of its own: its provider refuses every write.
FailedBatch upload_through_a_connection(const QStringList& files)
{
    cvn::test::VendorServer vendor(QStringLiteral("s3"));
    const QTemporaryDir folder;
    cvn::ConnectionStore store(folder.filePath("preferences.json"), cvn::protect_secret, vendor.client_options());
    const QString id = store.save(vendor.settings(), vendor.keys()).id;
    const Outcome outcome = upload(store.provider(id), files, "out");
    return {outcome, stored_keys(vendor.server().keys("photos")), tried_keys(vendor.server())};
}

FailedBatch fail_batch(Fault fault, const QStringList& files)
{
    if (fault == Fault::read_only_connection)
        return upload_through_a_connection(files);
    const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
    cvn::test::S3TestServer& own = *server.own();
    const cvn::test::RequestSelector second_put{.count = 100, .method = "PUT", .key = "out/b.txt"};
    if (fault == Fault::denied)
        own.fail(second_put, 403, "AccessDenied", "secret-service-detail");
    else if (fault == Fault::dropped)
        own.drop_connection(second_put);
    else if (fault == Fault::server_error)
        own.fail(second_put, 500, "InternalError", "secret-service-detail");
    const Outcome outcome = upload(provider_of(server), files, "alpha/out", fault == Fault::cancel);
    return {outcome, server.keys(BUCKET), tried_keys(own)};
}

void backend_rows()
{
    QTest::addColumn<S3Backend>("backend");
    for (const auto& [name, backend] : cvn::test::s3_backends())
        QTest::newRow(name) << backend;
}

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestCloudOutputWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_file_lands_in_the_folder_data() { backend_rows(); }
    void every_file_lands_in_the_folder()
    {
        QFETCH(S3Backend, backend);
        const CloudAccountServer server(backend, {BUCKET.toStdString()});
        cvn::test::TempTree tree;
        const QStringList files = three_files(tree);

        // Outer "/" of the folder do not reach the key.
        const Outcome outcome = upload(provider_of(server), files, "/alpha/out/");
        QVERIFY2(outcome.ok, qPrintable(outcome.value.toString()));
        QCOMPARE(outcome.ends, 1);
        QCOMPARE(outcome.value.toStringList(), files);
        QCOMPARE(outcome.progress, QStringList({"Uploading a.txt to cloud…", "Uploading b.txt to cloud…",
                                                "Uploading c.txt to cloud…"}));
        QCOMPARE(server.keys(BUCKET), QStringList({"out/a.txt", "out/b.txt", "out/c.txt"}));
        QCOMPARE(server.get(BUCKET, "out/c.txt"), QByteArray("third"));
    }

    // The name already taken is said as the provider says it, not as a
    // connection that could not be reached.
    void a_taken_name_stops_the_batch_data() { backend_rows(); }
    void a_taken_name_stops_the_batch()
    {
        QFETCH(S3Backend, backend);
        const CloudAccountServer server(backend, {BUCKET.toStdString()});
        server.put(BUCKET, "out/b.txt", "already here");
        cvn::test::TempTree tree;
        const QStringList files = three_files(tree);

        const Outcome outcome = upload(provider_of(server), files, "alpha/out");
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.ends, 1);
        QCOMPARE(outcome.value.toString(), "Destination already exists: out/b.txt" + kept_note(files));
        QCOMPARE(server.keys(BUCKET), QStringList({"out/a.txt", "out/b.txt"}));
        QCOMPARE(server.get(BUCKET, "out/b.txt"), QByteArray("already here"));
        QCOMPARE(outcome.progress.size(), 2);
        for (const QString& file : files)
            QVERIFY(QFileInfo::exists(file));
    }

    // What each failure tells the user: a refusal in the cloud's own words,
    // safe_error's sentence for the rest, never a service's raw text.
    void each_failure_says_what_happened_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("tried");
        const QStringList first{"out/a.txt"};
        const QStringList two{"out/a.txt", "out/b.txt"};
        QTest::newRow("access denied")
            << Fault::denied << "Access was denied or credentials expired. Check scoped permissions and reconnect."
            << first << two;
        // The write landed unanswered: the user refreshes before retrying.
        QTest::newRow("dropped connection")
            << Fault::dropped
            << "The cloud connection was interrupted or timed out. The operation could not be confirmed. Refresh the "
               "destination before retrying; your source is retained unless the move completed."
            << two << two;
        QTest::newRow("a read-only connection refuses")
            << Fault::read_only_connection << "This connection is read-only. Enable write access in Edit cloud."
            << QStringList() << QStringList();
        QTest::newRow("server error with no text of its own")
            << Fault::server_error
            << "Could not reach or list this cloud location. Check the connection, endpoint and permissions, then "
               "reconnect."
            << first << two;
        QTest::newRow("cancel before the first file")
            << Fault::cancel << "Upload cancelled." << QStringList() << QStringList();
    }

    void each_failure_says_what_happened()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, tried);
        cvn::test::TempTree tree;
        const QStringList files = three_files(tree);

        const FailedBatch batch = fail_batch(fault, files);
        QVERIFY(!batch.outcome.ok);
        QCOMPARE(batch.outcome.ends, 1);
        QCOMPARE(batch.outcome.value.toString(), message + kept_note(files));
        QVERIFY(!batch.outcome.value.toString().contains("secret-service-detail"));
        QCOMPARE(batch.stored, stored);
        QCOMPARE(batch.tried, tried);
        for (const QString& file : files)
            QVERIFY(QFileInfo::exists(file));
    }

    // The worker closes the window's shared provider at its end while the
    // window keeps using that provider and listing the cloud.
    void closing_the_shared_provider_while_the_window_lists_it()
    {
        const CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        server.put(BUCKET, "in/seen.txt", "x");
        cvn::test::WindowSetup setup;
        setup.account = server.settings();
        cvn::test::TestWindow window(setup);
        QVERIFY(window.settle());
        const std::shared_ptr<cvn::StorageProvider> shared =
            window->provider_for_location(window->locations().get(cvn::CLOUD_ID));
        cvn::test::TempTree tree;
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << tree.make_file(QStringLiteral("f%1.bin").arg(i), QByteArray(512 * 1024, char('a' + i)));

        CloudOutputWorker worker([shared] { return shared; }, files, "alpha/out");
        QSignalSpy ended(&worker, &CloudOutputWorker::ended);
        worker.start();
        int listings = 0;
        while (!worker.isFinished()) {
            QCOMPARE(shared->list("alpha/in").size(), 1);
            window->refresh_pane(cvn::PaneId::Right);
            QCoreApplication::processEvents();
            ++listings;
        }
        worker.wait();
        QVERIFY(listings > 0);
        QCOMPARE(ended.size(), 1);
        const auto end = ended[0][0].value<cvn::JobEnd>();
        QVERIFY2(end.succeeded(), qPrintable(worker.failure_message(end)));
        QCOMPARE(shared->list("alpha/out").size(), files.size());
        QVERIFY(window.settle());
        QCOMPARE(window->table(cvn::PaneId::Right)->rowCount(), 1);
    }
};

CVN_TEST_MAIN(TestCloudOutputWorker)
#include "tst_cloud_output_worker.moc"
