// Uploads of a Studio's outputs into the built-in cloud, on s3rver and on our
// own S3 test server with its faults: each file is created, never replaces
// what is there, and the first failure stops the batch with a note of what
// was kept.
#include "window/studio_host/cloud_output_worker.h"

#include "cvn/ui/draggable_table_widget.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QSignalSpy>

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

int puts_of(const cvn::test::S3TestServer& server, const std::string& key)
{
    int count = 0;
    for (const cvn::test::LoggedRequest& request : server.requests())
        count += request.method == "PUT" && request.path.ends_with("/" + key);
    return count;
}

void backend_rows()
{
    QTest::addColumn<S3Backend>("backend");
    for (const auto& [name, backend] : cvn::test::s3_backends())
        QTest::newRow(name) << backend;
}

}  // namespace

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

    void other_failures_get_the_general_message_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("server error") << false;
        QTest::newRow("dropped connection") << true;
    }

    void other_failures_get_the_general_message()
    {
        QFETCH(bool, drop);
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        cvn::test::S3TestServer& own = *server.own();
        const cvn::test::RequestSelector second_put{.count = 100, .method = "PUT", .key = "out/b.txt"};
        if (drop)
            own.drop_connection(second_put);
        else
            own.fail(second_put, 500, "InternalError", "secret-service-detail");
        cvn::test::TempTree tree;
        const QStringList files = three_files(tree);

        const Outcome outcome = upload(provider_of(server), files, "alpha/out");
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.value.toString(), QString::fromLatin1(CloudOutputWorker::GENERAL_FAILURE) + kept_note(files));
        QVERIFY(server.keys(BUCKET).contains("out/a.txt"));
        QVERIFY(puts_of(own, "out/b.txt") > 0);
        QCOMPARE(puts_of(own, "out/c.txt"), 0);
    }

    void a_cancel_before_the_first_file_uploads_nothing()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        cvn::test::TempTree tree;
        const QStringList files = three_files(tree);
        const Outcome outcome = upload(provider_of(server), files, "alpha/out", true);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.value.toString(), QString::fromLatin1(CloudOutputWorker::CANCELLED_MESSAGE) + kept_note(files));
        QCOMPARE(server.keys(BUCKET), QStringList());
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
