// The Trash of every connection in one run, against our S3 test server: each
// root once, however its endpoint was typed; read-only connections skipped
// with their line; a failing entry adds its line and the run goes on; the
// endpoint rule on its own.
#include "window/named_cloud/batch_trash.h"

#include "storage/connections/connection_store.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "window/named_cloud/cloud_action_worker.h"

#include <QSignalSpy>
#include <QUrlQuery>

using namespace cvn;
using cvn::test::WritableConnection;

namespace {

const std::string BUCKET = "photos";
const std::string TRASH = ".wayfold-trash/";

// The keys below the bucket's Trash.
QStringList trash_keys(WritableConnection& connection)
{
    QStringList keys;
    for (const std::string& key : connection.server().keys(BUCKET)) {
        if (key.rfind(TRASH, 0) == 0)
            keys.append(QString::fromStdString(key));
    }
    return keys;
}

// `names` trashed through the connection, each a file holding its name.
void trash_files(WritableConnection& connection, const QStringList& names)
{
    for (const QString& name : names) {
        connection.server().put_object(BUCKET, name.toStdString(), name.toStdString());
        QVERIFY(connection.provider()->trash(name));
    }
}

// Another connection of the store with the first one's settings and `changes`.
ConnectionEntry add_connection(WritableConnection& connection, const ConnectionFields& changes)
{
    ConnectionFields settings = connection.store->entry(connection.id)->settings;
    for (const auto& [name, value] : changes.fields())
        settings.set(name, value);
    return connection.store->save(settings, connection.vendor.keys());
}

// How many listings asked for the Trash root itself (not an entry in it).
int root_listings(WritableConnection& connection)
{
    int listings = 0;
    for (const test::LoggedRequest& request : connection.server().requests()) {
        const QUrlQuery query(QString::fromStdString(request.query));
        listings += request.method == "GET" && query.hasQueryItem(QStringLiteral("list-type"))
                    && query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded)
                           == QString::fromStdString(TRASH);
    }
    return listings;
}

struct Run {
    JobEnd end;
    QStringList reports;
};

Run run_batch(WritableConnection& connection, const QList<ConnectionEntry>& entries, BatchTrashOperation operation)
{
    ConnectionStore& store = *connection.store;
    CloudActionWorker worker([&](ProgressReporter& report) { batch_trash(store, entries, operation, report); });
    QSignalSpy progress(&worker, &CloudActionWorker::progress);
    QSignalSpy ended(&worker, &Job::ended);
    worker.start();
    Run run;
    if (!ended.wait(60000))
        return {JobEnd::failure(JobErrorKind::other, QStringLiteral("never ended")), {}};
    worker.wait();
    run.end = ended.at(0).at(0).value<JobEnd>();
    for (const QList<QVariant>& signal : std::as_const(progress))
        run.reports.append(signal.at(0).toString());
    return run;
}

}  // namespace

class TestBatchTrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three connections: a second on the same bucket, its endpoint typed
    // otherwise, and a read-only one. Each Trash entry is purged once, and
    // the read-only connection is reported after the others ran.
    void each_root_once_and_the_read_only_connection_reported()
    {
        WritableConnection connection(QStringLiteral("s3"));
        trash_files(connection, {"a.txt", "b.txt"});
        QCOMPARE(trash_keys(connection).size(), 4);  // two entries, each a copy and its record
        const QString endpoint = connection.vendor.endpoint();
        const ConnectionEntry same_bucket =
            add_connection(connection, {{"name", "Photos again"}, {"endpoint", endpoint.toUpper() + "/"}});
        const ConnectionEntry read_only =
            add_connection(connection, {{"name", "Viewer"}, {"access_mode", "read_only"}});
        const QList<ConnectionEntry> entries{*connection.store->entry(connection.id), same_bucket, read_only};
        const int listed_before = root_listings(connection);

        const Run run = run_batch(connection, entries, BatchTrashOperation::permanently_delete);
        QVERIFY(run.end.failed());
        QCOMPARE(run.end.message(), QStringLiteral("2 Trash item(s) processed; some items remain.\n"
                                                   "Viewer: disconnected or read-only; skipped."));
        QVERIFY2(trash_keys(connection).isEmpty(), qPrintable(trash_keys(connection).join(' ')));
        QCOMPARE(root_listings(connection) - listed_before, 1);
        QCOMPARE(run.reports.size(), 3);
        QVERIFY2(run.reports.at(0).startsWith(QStringLiteral("Photos: Permanently deleting “.wayfold-trash/")),
                 qPrintable(run.reports.at(0)));
        QCOMPARE(run.reports.last(), QStringLiteral("2 Trash item(s) processed."));
    }

    // A restore keeps the entries; one unreadable record fails that entry
    // alone, and the other comes back.
    void a_failing_entry_adds_its_line_and_the_run_goes_on()
    {
        WritableConnection connection(QStringLiteral("r2"));
        trash_files(connection, {"a.txt", "b.txt"});
        QString broken_record;
        for (const QString& key : trash_keys(connection)) {
            if (key.endsWith(QStringLiteral("/record.json")) && broken_record.isEmpty())
                broken_record = key;
        }
        connection.server().put_object(BUCKET, broken_record.toStdString(), "not a record");
        const Run run = run_batch(connection, {*connection.store->entry(connection.id)}, BatchTrashOperation::restore);
        QVERIFY(run.end.failed());
        QCOMPARE(run.end.message(),
                 QStringLiteral("1 Trash item(s) processed; some items remain.\nPhotos: Invalid Trash record."));
        const std::vector<std::string> keys = connection.server().keys(BUCKET);
        const int restored = int(std::count(keys.begin(), keys.end(), "a.txt") + std::count(keys.begin(), keys.end(), "b.txt"));
        QCOMPARE(restored, 1);
        QCOMPARE(trash_keys(connection).size(), 4);
    }

    void all_processed_is_a_success()
    {
        WritableConnection connection(QStringLiteral("b2"));
        trash_files(connection, {"a.txt"});
        const Run run = run_batch(connection, {*connection.store->entry(connection.id)}, BatchTrashOperation::restore);
        QVERIFY2(run.end.succeeded(), qPrintable(run.end.message()));
        QCOMPARE(run.reports.last(), QStringLiteral("1 Trash item(s) processed."));
        QVERIFY(connection.server().object(BUCKET, "a.txt"));
    }
};

CVN_TEST_MAIN(TestBatchTrash)
#include "tst_batch_trash.moc"
