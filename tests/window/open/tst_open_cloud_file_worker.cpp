// One cloud download into a preview copy, on s3rver and on our own S3 test
// server with its faults: where the copy lands, that it arrives whole or not
// at all, which failures are tried again, and how a cancel ends it. An
// editable copy of a writable connection: its own folder per opening, its
// bytes bound to the fingerprinted version, and the refusals that leave no copy.
#include "window/open/open_cloud_file_worker.h"

#include "cvn/platform/private_temp_folder.h"
#include "storage/connections/connection_store.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/named_connection.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "window/open/cloud_copy_names.h"
#include "window/open/local_copy_room.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>

#include <sys/stat.h>

using namespace std::chrono_literals;
using cvn::OpenCloudFileWorker;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::file_bytes;
using cvn::test::patterned_bytes;
using cvn::test::preview_copy_path;
using cvn::test::requests_of;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString BUCKET = QStringLiteral("alpha");
const QString PATH = QStringLiteral("alpha/docs/report.pdf");
const QString NAME = QStringLiteral("report.pdf");
// A named connection's failures as the user reads them.
const QString ACCESS_DENIED = "Access was denied or credentials expired. Check scoped permissions and reconnect.";
const QString NOT_FOUND = "The bucket or folder was not found. Check its name, endpoint and region.";
const QString DISCONNECTED =
    QString::fromUtf8("This cloud is disconnected. Use Settings \u2192 Reconnect cloud to connect again.");
const QString CATCH_ALL = "Could not reach or list this cloud location. Check the connection, endpoint and "
                          "permissions, then reconnect.";

// Everything in the copy's folder but the copy: part files left behind.
QStringList leftovers(const QString& copy_path)
{
    QStringList names = cvn::test::copy_folder_entries(copy_path);
    names.removeAll(QFileInfo(copy_path).fileName());
    return names;
}

// An older copy where the next download lands.
void plant_older_copy(const QString& copy_path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(copy_path).path());
    QFile file(copy_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t mode_of(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

qint64 plenty_of_room(const QString&)
{
    return qint64(1) << 50;
}

struct Outcome {
    bool ok = false;
    QString result;
    bool cancelled = false;
    int signals = 0;
};

// A worker on the account of `server`, its outcome recorded as it comes.
class Download {
public:
    Download(const cvn::cloud::AccountSettings& account, const QString& cloud_path, const QString& name,
             OpenCloudFileWorker::FreeSpace free_space = plenty_of_room)
        : Download(cvn::Location(cvn::CLOUD_ID, "Halvorn", cvn::CLOUD_BACKEND, account.username),
                   cvn::ProviderFactory(account), cloud_path, name, std::move(free_space))
    {
    }

    Download(const cvn::Location& location, const cvn::ProviderFactory& providers, const QString& cloud_path,
             const QString& name, OpenCloudFileWorker::FreeSpace free_space = plenty_of_room,
             const QString& edit_root = {})
        : worker_(cloud_path, name, location, providers, std::move(free_space), edit_root)
    {
        QObject::connect(
            &worker_, &OpenCloudFileWorker::ended, &worker_,
            [this](const cvn::JobEnd& end) {
                outcome_.ok = end.succeeded();
                outcome_.result = worker_.result_text(end);
                outcome_.cancelled = end.cancelled();
                ++outcome_.signals;
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker_, &OpenCloudFileWorker::bytes_progress, &worker_,
            [this](qint64 done, qint64) { received_ = done; }, Qt::DirectConnection);
    }

    ~Download()
    {
        worker_.cancel();
        worker_.wait();
    }

    OpenCloudFileWorker& worker() { return worker_; }
    qint64 received() const { return received_.load(); }
    void start() { worker_.start(); }

    Outcome finish()
    {
        if (!worker_.wait(60000))
            qFatal("the download did not end");
        return outcome_;
    }

    Outcome run()
    {
        start();
        return finish();
    }

private:
    OpenCloudFileWorker worker_;
    Outcome outcome_;
    std::atomic<qint64> received_{0};
};

// Every file below `root`, at any depth.
QStringList files_below(const QString& root)
{
    QStringList files;
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(walk.next());
    return files;
}

std::string header_or_none(const cvn::test::LoggedRequest& request, std::string_view name)
{
    return request.has_header(name) ? request.header(name) : std::string("(none)");
}

// The GETs' conditions as "versionId=<id>" or "if-match=<etag>", in order.
QStringList get_conditions(const cvn::test::S3TestServer& server)
{
    QStringList conditions;
    for (const cvn::test::LoggedRequest& request : server.requests()) {
        if (request.method != "GET")
            continue;
        if (request.has_query_param("versionId"))
            conditions.append(QString::fromStdString(request.query));
        else
            conditions.append(QStringLiteral("if-match=") + QString::fromStdString(header_or_none(request, "if-match")));
    }
    return conditions;
}

// An editable download of "docs/notes.txt" on a writable connection of `kind`.
struct EditableFile {
    explicit EditableFile(const QString& kind, bool versioned = false)
        : connection(kind)
    {
        if (versioned)
            connection.server().enable_versioning("photos");
        stored = connection.server().put_object("photos", "docs/notes.txt", bytes.toStdString());
    }

    std::unique_ptr<Download> download(OpenCloudFileWorker::FreeSpace free_space = plenty_of_room)
    {
        return std::make_unique<Download>(connection.location(), providers, PATH_IN_BUCKET, "notes.txt",
                                          std::move(free_space), root.path() + "/cloud-edit-copies");
    }

    static inline const QString PATH_IN_BUCKET = QStringLiteral("docs/notes.txt");
    cvn::test::WritableConnection connection;
    const cvn::ProviderFactory providers = connection.providers();
    cvn::test::TempTree root;
    const QByteArray bytes = patterned_bytes(300 * 1024, 'e');
    cvn::test::StoredObject stored;
};

}  // namespace

class TestOpenCloudFileWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test starts without copies.
    void init() { QVERIFY(cvn::test::remove_preview_copies()); }

    void a_preview_lands_whole_in_its_own_folder_data()
    {
        QTest::addColumn<S3Backend>("backend");
        for (const auto& [name, backend] : cvn::test::s3_backends())
            QTest::newRow(name) << backend;
    }

    void a_preview_lands_whole_in_its_own_folder()
    {
        QFETCH(S3Backend, backend);
        const CloudAccountServer server(backend, {BUCKET.toStdString()});
        const QByteArray first = patterned_bytes(200 * 1024, 'a');
        server.put(BUCKET, "docs/report.pdf", first);
        server.put(BUCKET, "docs/empty.txt");

        Download download(server.settings(), PATH, NAME);
        const Outcome outcome = download.run();
        const QString copy = preview_copy_path(PATH, NAME);
        QVERIFY2(outcome.ok, qPrintable(outcome.result));
        QCOMPARE(outcome.signals, 1);
        QCOMPARE(outcome.result, copy);
        QCOMPARE(file_bytes(copy), first);
        QCOMPARE(download.received(), first.size());
        // Private to the user, never executable; the folders too.
        QCOMPARE(mode_of(copy) & 07777, mode_t(0600));
        for (QString folder = QFileInfo(copy).path(); folder != cvn::platform::private_temp_folder();
             folder = QFileInfo(folder).path())
            QCOMPARE(mode_of(folder) & 07777, mode_t(0700));
        QCOMPARE(leftovers(copy), QStringList());

        // The next open of the same file replaces the copy in the same folder.
        const QByteArray second = patterned_bytes(1000, 'z');
        server.put(BUCKET, "docs/report.pdf", second);
        Download again(server.settings(), PATH, NAME);
        QCOMPARE(again.run().result, copy);
        QCOMPARE(file_bytes(copy), second);
        QCOMPARE(leftovers(copy), QStringList());

        Download empty(server.settings(), "alpha/docs/empty.txt", "empty.txt");
        const Outcome nothing = empty.run();
        QVERIFY2(nothing.ok, qPrintable(nothing.result));
        QVERIFY(QFileInfo(nothing.result).isFile());
        QCOMPARE(QFileInfo(nothing.result).size(), 0);
    }

    void a_connection_file_lands_as_a_preview_copy_bound_to_its_version()
    {
        cvn::test::NamedConnection connection;
        const QByteArray data = patterned_bytes(300 * 1024, 'k');
        const cvn::test::StoredObject stored = connection.server().put_object("photos", "docs/report.pdf", data.toStdString());

        Download download(connection.location(), connection.providers(), "docs/report.pdf", NAME);
        const Outcome outcome = download.run();
        QVERIFY2(outcome.ok, qPrintable(outcome.result));
        const QString copy = preview_copy_path("docs/report.pdf", NAME, connection.location().id());
        QCOMPARE(outcome.result, copy);
        QCOMPARE(file_bytes(copy), data);
        QCOMPARE(mode_of(copy) & 07777, mode_t(0600));
        QCOMPARE(leftovers(copy), QStringList());
        // The bytes asked for are those of the version the HEAD saw.
        QCOMPARE(requests_of(connection.server(), "HEAD"), 1);
        for (const cvn::test::LoggedRequest& request : connection.server().requests()) {
            if (request.method == "GET")
                QCOMPARE(QString::fromStdString(request.header("if-match")), QString::fromStdString(stored.etag));
        }
    }

    void a_connection_failure_reads_the_fixed_text_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("heads");
        QTest::newRow("access denied") << "403" << ACCESS_DENIED << 1;
        QTest::newRow("missing, after three tries") << "missing" << NOT_FOUND << 3;
        QTest::newRow("replaced between version and bytes") << "replace" << "Cloud file changed during download." << 1;
        QTest::newRow("disconnected") << "disconnected" << DISCONNECTED << 0;
        QTest::newRow("no room for the copy") << "full" << "Not enough free space for a preview copy of report.pdf." << 1;
    }

    void a_connection_failure_reads_the_fixed_text()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, heads);
        cvn::test::NamedConnection connection;
        cvn::test::S3TestServer& server = connection.server();
        const QString path = fault == u"missing" ? QStringLiteral("docs/gone.pdf") : QStringLiteral("docs/report.pdf");
        server.put_object("photos", "docs/report.pdf", patterned_bytes(2 * MiB, 'r').toStdString());
        const QString copy = preview_copy_path(path, NAME, connection.location().id());
        plant_older_copy(copy, "older");
        OpenCloudFileWorker::FreeSpace free_space = plenty_of_room;
        if (fault == u"403")
            server.fail({.count = 100}, 403, "AccessDenied", "Access Denied for key SECRETKEY");
        if (fault == u"replace")
            server.before({.method = "GET"}, [&server] { server.put_object("photos", "docs/report.pdf", "replaced"); });
        if (fault == u"disconnected")
            connection.store().disconnect(connection.location().root());
        if (fault == u"full")
            free_space = [](const QString&) { return 64 * MiB; };

        Download download(connection.location(), connection.providers(), path, NAME, free_space);
        const Outcome outcome = download.run();
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.result, message);
        QCOMPARE(requests_of(server, "HEAD"), heads);
        QCOMPARE(file_bytes(copy), QByteArray("older"));
        QCOMPARE(leftovers(copy), QStringList());
    }

    // What no connection provider says itself still reaches the user as a fixed text.
    void a_raw_failure_on_a_connection_reads_the_catch_all_data()
    {
        QTest::addColumn<bool>("provider_builds");
        QTest::newRow("a provider without file versions") << true;
        QTest::newRow("a provider that fails to build") << false;
    }

    void a_raw_failure_on_a_connection_reads_the_catch_all()
    {
        QFETCH(bool, provider_builds);
        cvn::test::TempTree root;
        root.make_file("docs/report.pdf", "local");
        const cvn::ProviderFactory providers(
            {}, {}, [&](const cvn::Location&) -> std::unique_ptr<cvn::StorageProvider> {
                if (!provider_builds)
                    throw std::runtime_error("https://key:secret@host/ refused");
                return std::make_unique<cvn::LocalProvider>(root.path());
            });
        const cvn::Location connection("connection:0f8fad5b-d9cb-469f-a165-70867728950e", "Photos · Live",
                                       cvn::CLOUD_BACKEND, "0f8fad5b-d9cb-469f-a165-70867728950e");
        Download download(connection, providers, "docs/report.pdf", NAME);
        const Outcome outcome = download.run();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.result, CATCH_ALL);
    }

    void copies_never_meet()
    {
        const CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        const QStringList keys{"a/report.pdf", "b/report.pdf", "Report.pdf", "report.pdf", "a?.txt", "a*.txt"};
        QSet<QString> copies;
        for (const QString& key : keys) {
            server.put(BUCKET, key, key.toUtf8());
            Download download(server.settings(), BUCKET + u'/' + key, key.section(u'/', -1));
            const Outcome outcome = download.run();
            QVERIFY2(outcome.ok, qPrintable(outcome.result));
            QCOMPARE(file_bytes(outcome.result), key.toUtf8());
            copies.insert(QFileInfo(outcome.result).path());
        }
        QCOMPARE(copies.size(), keys.size());
        // Each copy is still its own file once all are there.
        for (const QString& key : keys)
            QCOMPARE(file_bytes(preview_copy_path(BUCKET + u'/' + key, key.section(u'/', -1).replace(QRegularExpression("[?*]"), "_"))),
                     key.toUtf8());
    }

    void a_link_at_the_copy_path_is_replaced_not_followed()
    {
        const CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        server.put(BUCKET, "docs/report.pdf", "fresh");
        cvn::test::TempTree elsewhere;
        const QString target = elsewhere.make_file("precious.txt", "keep me");
        const QString copy = preview_copy_path(PATH, NAME);
        QDir().mkpath(QFileInfo(copy).path());
        QVERIFY(QFile::link(target, copy));

        Download download(server.settings(), PATH, NAME);
        QVERIFY(download.run().ok);
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(file_bytes(copy), QByteArray("fresh"));
        QCOMPARE(file_bytes(target), QByteArray("keep me"));
    }

    // A Studio's hand-off may fetch the file a preview is fetching.
    void two_downloads_of_one_object_each_end_whole()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        const QByteArray data = patterned_bytes(20 * MiB, 'q');
        server.put(BUCKET, "docs/report.pdf", data);
        Download first(server.settings(), PATH, NAME);
        Download second(server.settings(), PATH, NAME);
        first.start();
        second.start();
        const Outcome one = first.finish();
        QCOMPARE(file_bytes(one.result), data);
        const Outcome two = second.finish();
        QVERIFY(one.ok && two.ok);
        QCOMPARE(file_bytes(two.result), data);
        QCOMPARE(leftovers(two.result), QStringList());
    }

    void not_found_is_tried_again_after_a_pause()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.put(BUCKET, "docs/report.pdf", "late");
        server.own()->fail({.count = 2}, 404, "NoSuchKey", "The specified key does not exist.");

        Download download(server.settings(), PATH, NAME);
        const Outcome outcome = download.run();
        QVERIFY2(outcome.ok, qPrintable(outcome.result));
        QCOMPARE(file_bytes(outcome.result), QByteArray("late"));
        std::vector<std::chrono::system_clock::time_point> heads;
        for (const cvn::test::LoggedRequest& request : server.own()->requests()) {
            if (request.method == "HEAD")
                heads.push_back(request.time);
        }
        QCOMPARE(heads.size(), std::size_t(3));
        QVERIFY(heads[1] - heads[0] >= 450ms);
        QVERIFY(heads[2] - heads[1] >= 900ms);
    }

    void not_found_three_times_fails_without_a_download()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        Download download(server.settings(), PATH, NAME);
        const Outcome outcome = download.run();
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.cancelled);
        QVERIFY(!outcome.result.isEmpty());
        QCOMPARE(requests_of(*server.own(), "HEAD"), 3);
        QCOMPARE(requests_of(*server.own(), "GET"), 0);
    }

    void other_failures_end_at_once_and_keep_the_older_copy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("access denied") << "403" << "";
        QTest::newRow("connection dropped mid-body") << "drop" << "";
        QTest::newRow("replaced between size and bytes") << "replace" << "Cloud file changed during download.";
        QTest::newRow("no room for the copy") << "full" << "Not enough free space for a preview copy of report.pdf.";
    }

    void other_failures_end_at_once_and_keep_the_older_copy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        cvn::test::S3TestServer& own = *server.own();
        server.put(BUCKET, "docs/report.pdf", patterned_bytes(3 * MiB, 'n'));
        const QString copy = preview_copy_path(PATH, NAME);
        plant_older_copy(copy, "older");
        OpenCloudFileWorker::FreeSpace free_space = plenty_of_room;
        if (fault == u"403")
            own.fail({.count = 100}, 403, "AccessDenied", "Access Denied");
        if (fault == u"drop")
            own.drop_connection({.count = 100, .method = "GET"});
        if (fault == u"replace")
            own.before({.method = "GET"}, [&own] { own.put_object("alpha", "docs/report.pdf", "replaced"); });
        if (fault == u"full")
            free_space = [](const QString&) { return 64 * MiB; };

        Download download(server.settings(), PATH, NAME, free_space);
        const Outcome outcome = download.run();
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.cancelled);
        if (!message.isEmpty())
            QCOMPARE(outcome.result, message);
        QVERIFY(!outcome.result.isEmpty());
        QCOMPARE(requests_of(own, "HEAD"), 1);
        if (fault == u"full" || fault == u"403")
            QCOMPARE(requests_of(own, "GET"), 0);
        QCOMPARE(file_bytes(copy), QByteArray("older"));
        QCOMPARE(leftovers(copy), QStringList());
    }

    void a_cancel_mid_file_keeps_the_older_copy()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.put(BUCKET, "docs/report.pdf", patterned_bytes(64 * MiB, 'c'));
        server.own()->stall_body({.count = 100, .method = "GET"}, 256 * 1024, 30s);
        const QString copy = preview_copy_path(PATH, NAME);
        plant_older_copy(copy, "older");

        Download download(server.settings(), PATH, NAME);
        download.start();
        QTRY_VERIFY_WITH_TIMEOUT(download.received() > 0, 20000);
        QElapsedTimer clock;
        clock.start();
        download.worker().cancel();
        const Outcome outcome = download.finish();
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.result, QStringLiteral("Download cancelled."));
        QCOMPARE(file_bytes(copy), QByteArray("older"));
        QCOMPARE(leftovers(copy), QStringList());
    }

    void a_cancel_between_attempts_ends_at_once()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.own()->fail({.count = 100}, 404, "NoSuchKey", "The specified key does not exist.");
        Download download(server.settings(), PATH, NAME);
        download.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.own()->request_count(), 1, 10000);
        QElapsedTimer clock;
        clock.start();
        download.worker().cancel();
        const Outcome outcome = download.finish();
        QVERIFY(clock.elapsed() < 300);
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.result, QStringLiteral("Download cancelled."));
        QCOMPARE(server.own()->request_count(), 1);
    }

    void an_editable_copy_holds_the_fingerprinted_version_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("versioned");
        QTest::newRow("Amazon S3, a versioned bucket") << "s3" << true;
        QTest::newRow("Amazon S3, no versions") << "s3" << false;
        QTest::newRow("Cloudflare R2") << "r2" << false;
    }

    void an_editable_copy_holds_the_fingerprinted_version()
    {
        QFETCH(QString, kind);
        QFETCH(bool, versioned);
        EditableFile file(kind, versioned);
        const QString key = cvn::copy_folder_key(file.connection.location().id(), EditableFile::PATH_IN_BUCKET);
        const QRegularExpression pattern(
            QStringLiteral("^%1/cloud-edit-copies/%2/[0-9a-f]{32}/notes\\.txt$")
                .arg(QRegularExpression::escape(file.root.path()), key));

        QStringList copies;
        for (int opening = 0; opening < 2; ++opening) {
            const std::unique_ptr<Download> download = file.download();
            const Outcome outcome = download->run();
            QVERIFY2(outcome.ok, qPrintable(outcome.result));
            QVERIFY2(pattern.match(outcome.result).hasMatch(), qPrintable(outcome.result));
            QCOMPARE(file_bytes(outcome.result), file.bytes);
            QCOMPARE(mode_of(outcome.result) & 07777, mode_t(0600));
            for (const QString& folder : {QFileInfo(outcome.result).path(), QFileInfo(outcome.result).path() + "/.."})
                QCOMPARE(mode_of(folder) & 07777, mode_t(0700));
            // Nothing else in the opening's folder: no part file.
            QCOMPARE(QDir(QFileInfo(outcome.result).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"notes.txt"});
            const cvn::OpenCloudFileWorker& worker = download->worker();
            QVERIFY(worker.is_editing());
            QCOMPARE(worker.edit_hash(),
                     QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()));
            QCOMPARE(worker.edit_fingerprint().etag, std::optional(file.stored.etag));
            QCOMPARE(worker.edit_fingerprint().content_length, std::optional(std::uint64_t(file.bytes.size())));
            if (versioned)
                QCOMPARE(worker.edit_fingerprint().version_id, std::optional(file.stored.version_id));
            copies.append(outcome.result);
        }
        // Each opening is a session of its own, in a folder of its own.
        QVERIFY(QFileInfo(copies[0]).path() != QFileInfo(copies[1]).path());
        QCOMPARE(file_bytes(copies[0]), file.bytes);

        // A fingerprint before and after each download; every GET bound to
        // the version, or where the bucket keeps none, to its tag.
        QCOMPARE(requests_of(file.connection.server(), "HEAD"), 4);
        const QString condition = versioned ? QStringLiteral("versionId=") + QString::fromStdString(file.stored.version_id)
                                            : QStringLiteral("if-match=") + QString::fromStdString(file.stored.etag);
        const QStringList conditions = get_conditions(file.connection.server());
        QCOMPARE(conditions.size(), 2);
        for (const QString& sent : conditions)
            QVERIFY2(sent.contains(condition), qPrintable(sent));
    }

    void an_editable_copy_that_cannot_be_trusted_leaves_nothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("gets");
        const QString headroom = QString::fromLatin1(OpenCloudFileWorker::NO_HEADROOM_MESSAGE);
        const QString changed = QString::fromLatin1(OpenCloudFileWorker::CHANGED_MESSAGE);
        QTest::newRow("20 GiB left after the copy exactly") << "s3" << false << "room exactly" << "" << 1;
        QTest::newRow("one byte short of 20 GiB left") << "s3" << false << "room short" << headroom << 0;
        QTest::newRow("free space unknown") << "r2" << false << "room unknown" << headroom << 0;
        QTest::newRow("replaced before the bytes, versioned") << "s3" << true << "replace before GET" << changed << 1;
        QTest::newRow("replaced before the bytes, R2") << "r2" << false << "replace before GET" << changed << 1;
        QTest::newRow("replaced after the bytes") << "s3" << false << "replace after GET" << changed << 1;
        QTest::newRow("neither version nor tag to bind the bytes to")
            << "r2" << false << "no tag" << QString::fromLatin1(OpenCloudFileWorker::UNBOUND_MESSAGE) << 0;
    }

    void an_editable_copy_that_cannot_be_trusted_leaves_nothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, versioned);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, gets);
        EditableFile file(kind, versioned);
        cvn::test::S3TestServer& server = file.connection.server();
        const qint64 size = file.bytes.size();
        OpenCloudFileWorker::FreeSpace free_space = plenty_of_room;
        if (fault == u"room exactly")
            free_space = [size](const QString&) { return cvn::EDIT_SPACE_RESERVE + size; };
        if (fault == u"room short")
            free_space = [size](const QString&) { return cvn::EDIT_SPACE_RESERVE + size - 1; };
        if (fault == u"room unknown")
            free_space = [](const QString&) { return qint64(-1); };
        if (fault == u"replace before GET")
            server.before({.method = "GET"}, [&server] { server.put_object("photos", "docs/notes.txt", "theirs"); });
        if (fault == u"no tag")
            server.strip_header({.count = 100, .method = "HEAD"}, "etag");
        if (fault == u"replace after GET")
            server.before({.nth = 2, .method = "HEAD"}, [&server] { server.put_object("photos", "docs/notes.txt", "theirs"); });

        const std::unique_ptr<Download> download = file.download(free_space);
        const Outcome outcome = download->run();
        QCOMPARE(requests_of(server, "GET"), gets);
        if (message.isEmpty()) {
            QVERIFY2(outcome.ok, qPrintable(outcome.result));
            QCOMPARE(files_below(file.root.path()), QStringList{outcome.result});
            return;
        }
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.result, message);
        QCOMPARE(files_below(file.root.path()), QStringList());
        QVERIFY(download->worker().edit_hash().isEmpty());
    }
};

CVN_TEST_MAIN(TestOpenCloudFileWorker)
#include "tst_open_cloud_file_worker.moc"
