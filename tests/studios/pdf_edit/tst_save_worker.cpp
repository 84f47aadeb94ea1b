// Folivo's save worker: a local save in save_new's words, cloud saves staged
// and uploaded create-only, refusals in their own words (never a connection
// text), the staged copy gone after an upload and kept and named after a
// failed one, and the provider closed every time.
#include "studios/pdf_edit/save_worker.h"

#include "cvn/cloud/account_client.h"
#include "cvn/pdf/save_new.h"
#include "cvn/platform/private_temp_folder.h"
#include "storage/builtin/cloud_provider.h"
#include "storage/connections/cloud_write_error.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/pdf_inspection.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <memory>

using cvn::pdf::PdfSession;
using cvn::studios::SaveWorker;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::TempTree;

namespace {

// Runs a SaveWorker to its end and checks three things: the text it reports, what reached the
// destination, and which staged folders are left. Cloud saves go through a provider that counts
// uploads and closes, either around a real cloud client talking to a test S3 server or with
// nothing behind it. Where bytes matter, save_new writes the same session to a local file first,
// and that file is the reference. Staged folders are found by name in the private temp folder, so
// they must be cleared between tests.
const QString BUCKET = QStringLiteral("alpha");
const QString REMOTE = QStringLiteral("out/new.pdf");
const QString SHOWN = QStringLiteral("Cloud:/alpha/out/new.pdf");
// Stands between the reason and the path in a failed upload's text: reason, this note, then the
// kept file's path with nothing after it.
const QString KEPT = QString::fromLatin1(SaveWorker::KEPT_NOTE);

// Passes uploads to `inner` (none: every upload succeeds) and counts them
// and the closes.
class CountingProvider final : public cvn::StorageProvider {
public:
    explicit CountingProvider(std::shared_ptr<cvn::StorageProvider> inner = {}) : inner_(std::move(inner)) {}

    bool offers(cvn::ProviderOperation operation) const override
    {
        return operation == cvn::ProviderOperation::upload_file;
    }

    // Atomic because the worker's thread may raise the counts while the test's thread reads them.
    std::atomic<int> uploads = 0;
    std::atomic<int> closes = 0;

protected:
    void do_close() override
    {
        ++closes;
        if (inner_)
            inner_->close();
    }
    bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                        const QString& created, bool overwrite, const cvn::OperationContext& context) override
    {
        // Counted before the call is passed on, so an upload that throws still counts as tried.
        ++uploads;
        return !inner_ || inner_->upload_file(local_file, path, modified, created, overwrite, context);
    }

private:
    const std::shared_ptr<cvn::StorageProvider> inner_;
};

// Returns bare folder names, not paths. A folder left by an earlier test would be listed too,
// which is why cleanup() removes them.
QStringList output_folders()
{
    return QDir(cvn::platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-output-*")}, QDir::Dirs | QDir::Hidden);
}

void remove_output_folders()
{
    for (const QString& name : output_folders())
        QDir(cvn::platform::private_temp_folder() + '/' + name).removeRecursively();
}

// A session of two pages with a form field, read from `tree`.
PdfSession two_pages(TempTree& tree)
{
    cvn::test::PdfBuilder builder;
    QPDFObjectHandle first = builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("First"));
    builder.text_field(first, QStringLiteral("name"), {72, 600, 300, 620});
    builder.add_page({}, std::nullopt, std::nullopt, QStringLiteral("Second"));
    PdfSession session;
    session.add(tree.make_file("source.pdf", builder.bytes()));
    // Must follow add(), which supplies the page and the source id that the value is keyed by.
    session.values.insert({session.pages[0].source, QStringLiteral("name")}, QStringLiteral("Ada"));
    return session;
}

// Runs `worker` and returns its completed text; `ok` tells the end.
QString run(SaveWorker& worker, bool& ok)
{
    // Listens before the worker starts, so an early end is not missed. Callers set `ok` to the
    // opposite of what they expect: on a timeout or a repeated end it stays untouched, and their
    // check of it fails as well.
    QSignalSpy ended(&worker, &SaveWorker::ended);
    worker.start();
    if (!ended.wait(60'000))
        return QStringLiteral("no end");
    // The thread has to be finished before the caller's worker goes out of scope. Handling the
    // pending events afterwards lets a second `ended` arrive, so the count below can catch it.
    worker.wait();
    QCoreApplication::processEvents();
    if (ended.size() != 1)
        return QStringLiteral("ended %1 times").arg(ended.size());
    const auto end = ended.first().first().value<cvn::JobEnd>();
    ok = end.succeeded();
    return worker.completed_text(end);
}

QByteArray sha256(const QByteArray& bytes)
{
    // In hex, a mismatch prints as two short texts instead of two whole PDFs.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, whose hash then differs from that of any real PDF.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A named connection's provider refusing every upload in its own words.
class RefusingConnection final : public cvn::StorageProvider {
public:
    static constexpr char REFUSAL[] = "Destination already exists. Existing files are not overwritten.";

    bool offers(cvn::ProviderOperation operation) const override
    {
        return operation == cvn::ProviderOperation::upload_file;
    }

protected:
    bool do_upload_file(const QString&, const QString&, const QString&, const QString&, bool,
                        const cvn::OperationContext&) override
    {
        // Thrown rather than returned as false, because the exception carries the words that the
        // worker has to report.
        throw cvn::CloudWriteError(QString::fromLatin1(REFUSAL));
    }
};

// A cloud save of `session` through the built-in account on `server`.
struct CloudSave {
    CloudSave(const CloudAccountServer& server, const PdfSession& session)
        : provider(std::make_shared<CountingProvider>(std::make_shared<cvn::CloudProvider>(
              BUCKET, cvn::cloud::make_account_client(server.settings()))))
        , worker(session, SHOWN, std::nullopt, nullptr, [p = provider] { return p; }, REMOTE)
    {
    }
    // Declared before `worker` because members are built in this order: the worker's initialiser
    // copies this pointer into its provider function, and the other way round it would copy one
    // not yet built.
    std::shared_ptr<CountingProvider> provider;
    SaveWorker worker;
};

}  // namespace

class TestSaveWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, failed ones included, so a copy kept
    // on purpose by one row is not counted in the next.
    void cleanup() { remove_output_folders(); }

    void a_local_save_reports_save_news_path_or_its_refusal()
    {
        TempTree tree;
        const PdfSession session = two_pages(tree);
        const QString destination = tree.path("new.pdf");
        SaveWorker saved(session, destination);
        bool ok = false;
        QCOMPARE(run(saved, ok), QFileInfo(destination).absoluteFilePath());
        QVERIFY(ok);
        QCOMPARE(cvn::test::pdf_check_failure(destination), QString());

        // The session's own source file is the destination here, which save_new refuses. `ok` is
        // still true from the first save, so the worker has to turn it to false.
        SaveWorker onto_source(session, session.paths.first());
        QCOMPARE(run(onto_source, ok), cvn::pdf::NEVER_OVERWRITTEN);
        QVERIFY(!ok);
        QVERIFY(output_folders().isEmpty());
    }

    // The PDF engine's and the redaction refusals must not turn into
    // "Could not reach or list this cloud location…", and nothing is sent.
    void a_cloud_save_refuses_in_its_own_words_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString redaction = QStringLiteral(
            "Cloud export of the redaction prototype is disabled until atomic upload verification is complete.");
        QTest::newRow("erase regions") << 0 << redaction;
        QTest::newRow("an erased copy among the sources") << 1 << redaction;
        QTest::newRow("no page chosen") << 2 << "Add or select at least one page.";
    }
    void a_cloud_save_refuses_in_its_own_words()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TempTree tree;
        PdfSession session = two_pages(tree);
        // Left unset, it makes no choice of pages; an empty set is a choice of no page, which is
        // what kind 2 has refused.
        std::optional<QSet<QString>> ids;
        if (kind == 0)
            session.erase_regions.append({session.pages[0].id, {72, 72, 144, 144}});
        else if (kind == 1)
            session.prototype_redacted = true;
        else
            ids = QSet<QString>();
        // With no inner provider an upload would succeed, so a count of zero shows that the worker
        // stopped before trying one.
        auto provider = std::make_shared<CountingProvider>();
        SaveWorker worker(session, SHOWN, ids, nullptr, [provider] { return provider; }, REMOTE);
        bool ok = true;
        QCOMPARE(run(worker, ok), message);
        QVERIFY(!ok);
        QCOMPARE(provider->uploads.load(), 0);
        // The provider is closed even though nothing was sent through it.
        QCOMPARE(provider->closes.load(), 1);
        QVERIFY(output_folders().isEmpty());
    }

    void a_cloud_save_uploads_what_a_local_save_writes_data()
    {
        QTest::addColumn<S3Backend>("backend");
        for (const auto& [name, backend] : cvn::test::s3_backends())
            QTest::newRow(name) << backend;
    }
    void a_cloud_save_uploads_what_a_local_save_writes()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {BUCKET.toStdString()});
        TempTree tree;
        const PdfSession session = two_pages(tree);
        // Comparing hashes below relies on save_new writing the same bytes each time for the same
        // session.
        const QString local = cvn::pdf::save_new(session, tree.path("local.pdf"));

        CloudSave save(server, session);
        bool ok = false;
        // Success reports the location as shown to the user, not the path inside the bucket.
        QCOMPARE(run(save.worker, ok), SHOWN);
        QVERIFY(ok);
        QCOMPARE(sha256(server.get(BUCKET, REMOTE)), sha256(file_bytes(local)));
        QCOMPARE(save.provider->uploads.load(), 1);
        QCOMPARE(save.provider->closes.load(), 1);
        QVERIFY2(output_folders().isEmpty(), "the staged copy outlived its upload");
    }

    // The built-in cloud's provider is the window's own, which the window
    // lists through while the save runs; closing it at the end drops only
    // its client, so the window's next listing still works.
    void a_cloud_save_shares_the_windows_provider_with_its_listings()
    {
        CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        // Puts something in the folder before the save, so that the listings in the loop are never
        // empty, even before the upload lands.
        server.put(BUCKET, QStringLiteral("out/kept.txt"), "kept");
        TempTree tree;
        const PdfSession session = two_pages(tree);
        auto shared = std::make_shared<cvn::CloudProvider>(BUCKET, cvn::cloud::make_account_client(server.settings()));
        SaveWorker worker(session, SHOWN, std::nullopt, nullptr, [shared] { return shared; }, REMOTE);
        // Does not use run(), which would hold this thread until the end; here it has to keep
        // listing while the worker saves.
        QSignalSpy ended(&worker, &SaveWorker::ended);
        worker.start();
        int listings = 0;
        // Lists at least once even if the worker is already done. The limit of 10,000 ends the
        // loop if the worker hangs, and the timed wait after it then fails the test.
        do {
            QVERIFY(!shared->list(QStringLiteral("out")).isEmpty());
            ++listings;
        } while (!worker.isFinished() && listings < 10'000);
        QVERIFY(worker.wait(60'000));
        QCoreApplication::processEvents();
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first().first().value<cvn::JobEnd>().succeeded());
        // The worker has ended by now, so this listing shows that the shared provider still works
        // after the close.
        QStringList names;
        for (const cvn::ProviderItem& item : shared->list(QStringLiteral("out")))
            names.append(item.name);
        // Sorted so that the check does not depend on the order of the listing.
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("kept.txt"), QStringLiteral("new.pdf")}));
    }

    // A failed upload keeps the staged copy and names it after the reason:
    // a taken name in the built-in cloud's own words, a lost connection in
    // safe_error's.
    void a_failed_upload_keeps_and_names_the_copy_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");
        const QString taken = QStringLiteral("Destination already exists: ") + REMOTE;
        QTest::newRow("a taken name, s3rver") << S3Backend::s3rver << true << taken;
        QTest::newRow("a taken name, our server") << S3Backend::own << true << taken;
        QTest::newRow("a dropped connection")
            << S3Backend::own << false
            << "The cloud connection was interrupted or timed out. The operation could not be confirmed. Refresh the "
               "destination before retrying; your source is retained unless the move completed.";
    }
    void a_failed_upload_keeps_and_names_the_copy()
    {
        QFETCH(S3Backend, backend);
        QFETCH(bool, taken);
        QFETCH(QString, message);
        CloudAccountServer server(backend, {BUCKET.toStdString()});
        // Dropping connections is done through own(), so that row uses the S3Backend::own server.
        // A count of 100 PUTs means that a client which tries again is cut off again.
        if (taken)
            server.put(BUCKET, REMOTE, "already here");
        else
            server.own()->drop_connection({.count = 100, .method = "PUT"});
        TempTree tree;
        const PdfSession session = two_pages(tree);
        const QString local = cvn::pdf::save_new(session, tree.path("local.pdf"));

        CloudSave save(server, session);
        bool ok = true;
        const QString text = run(save.worker, ok);
        QVERIFY(!ok);
        QVERIFY2(text.startsWith(message + KEPT), qPrintable(text));
        // What follows the reason and the note is taken whole as the path, so any text added after
        // it would break the checks below.
        const QString kept = text.mid(message.size() + KEPT.size());
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("edited.pdf"));
        QVERIFY(kept.startsWith(cvn::platform::private_temp_folder() + QStringLiteral("/cvn-folivo-output-")));
        // The kept copy must be the complete PDF, since it is what the user has left of the save.
        QCOMPARE(sha256(file_bytes(kept)), sha256(file_bytes(local)));
        QCOMPARE(output_folders().size(), 1);
        // The upload is create-only, so the object that already had the name keeps its content.
        if (taken)
            QCOMPARE(server.get(BUCKET, REMOTE), QByteArray("already here"));
        QCOMPARE(save.provider->closes.load(), 1);
    }

    // A named connection's refusal reaches the user as it stands, never in
    // safe_error's general words, with the kept copy named after it.
    void a_connections_refusal_keeps_its_words()
    {
        TempTree tree;
        const PdfSession session = two_pages(tree);
        auto provider = std::make_shared<RefusingConnection>();
        SaveWorker worker(session, SHOWN, std::nullopt, nullptr, [provider] { return provider; }, REMOTE);
        bool ok = true;
        const QString text = run(worker, ok);
        QVERIFY(!ok);
        const QString expected = QString::fromLatin1(RefusingConnection::REFUSAL) + KEPT;
        QVERIFY2(text.startsWith(expected), qPrintable(text));
        // Reads the rest of the text as a path and checks the PDF there, which shows both that the
        // path is right and that the kept copy is sound.
        QCOMPARE(cvn::test::pdf_check_failure(text.mid(expected.size())), QString());
    }
};

CVN_TEST_MAIN(TestSaveWorker)
#include "tst_save_worker.moc"
