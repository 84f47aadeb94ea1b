// A built-in cloud folder listed in steps, against s3rver and our own S3 test
// server: each page's rows are reported as it is read, the preserved times
// later, the result is the listing as a plain call gives it; a HeadObject the
// service refuses leaves the row's listed times, one that cannot reach the
// service fails the listing, and a cancel ends the HeadObjects in flight. With
// a cache of answers, a listing asks again only for what changed.
#include "storage/builtin/cloud_buckets_provider.h"

#include "cvn/cloud/account_client.h"
#include "cvn/errors.h"
#include "cvn/s3/s3_errors.h"
#include "storage/builtin/head_answer_cache.h"
#include "storage/builtin/row_heads.h"
#include "storage/listing_sink.h"
#include "storage/operation_context.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <thread>

using cvn::ProviderItem;
using cvn::RowTimes;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;

namespace {

const QString BUCKET = QStringLiteral("bkt");
const QString CREATED = QStringLiteral("2024-03-01 08:00:00");
const QString MODIFIED = QStringLiteral("2024-03-02 09:30:00");

// What the listing reported, in order; it runs on the listing's own thread.
class RecordingSink final : public cvn::ListingSink {
public:
    void rows_found(const QList<ProviderItem>& rows) override { pages.append(rows); }
    void times_found(const QList<RowTimes>& times) override { this->times.append(times); }

    QList<QList<ProviderItem>> pages;
    QList<RowTimes> times;
};

// `count` files under "many/" with preserved times (odd ones without), a
// folder with a marker and one without, and names in both letter cases.
void seed(const CloudAccountServer& server, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1ile-%2.txt").arg(QChar(i % 2 ? u'F' : u'f')).arg(i, 3, 10, QChar(u'0'));
        std::map<std::string, std::string> metadata;
        if (i % 2 == 0)
            metadata = {{"created", CREATED.toStdString()}, {"modified", MODIFIED.toStdString()}};
        server.put(BUCKET, QStringLiteral("many/") + name, "x", metadata);
    }
    server.put(BUCKET, QStringLiteral("many/marked/"), {}, {{"created", CREATED.toStdString()}});
    server.put(BUCKET, QStringLiteral("many/unmarked/inside.txt"), "y");
}

int heads_sent(const CloudAccountServer& server)
{
    int sent = 0;
    for (const auto& request : server.own()->requests())
        sent += request.method == "HEAD";
    return sent;
}

QStringList paths_of(const QList<ProviderItem>& rows)
{
    QStringList paths;
    for (const ProviderItem& row : rows)
        paths.append(row.path);
    return paths;
}

}  // namespace

class TestCloudListingSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pages_then_times_then_the_whole_listing_data()
    {
        QTest::addColumn<S3Backend>("backend");
        for (const auto& [name, backend] : cvn::test::s3_backends())
            QTest::newRow(name) << backend;
    }
    void pages_then_times_then_the_whole_listing()
    {
        QFETCH(S3Backend, backend);
        constexpr int files = 24;
        const CloudAccountServer server(backend, {BUCKET.toStdString()});
        seed(server, files);
        if (server.own())
            server.own()->set_page_size(5);
        cvn::CloudBucketsProvider provider(server.settings());
        const QList<ProviderItem> plain = provider.list(BUCKET + QStringLiteral("/many"));

        RecordingSink sink;
        cvn::OperationContext context;
        context.listing_sink = &sink;
        const QList<ProviderItem> listed = provider.list(BUCKET + QStringLiteral("/many"), context);

        QCOMPARE(listed, plain);
        QCOMPARE(listed.size(), files + 2);
        // Every row once, in pages of the server's size, with the drive's paths.
        QList<ProviderItem> reported;
        for (const QList<ProviderItem>& page : sink.pages) {
            QVERIFY(!page.isEmpty());
            if (server.own())
                QVERIFY(page.size() <= 5);
            reported.append(page);
        }
        QVERIFY2(server.own() ? sink.pages.size() >= 6 : !sink.pages.isEmpty(), "the pages were not reported");
        const QStringList reported_paths = paths_of(reported);
        const QStringList listed_paths = paths_of(listed);
        QCOMPARE(QSet<QString>(reported_paths.begin(), reported_paths.end()),
                 QSet<QString>(listed_paths.begin(), listed_paths.end()));
        QCOMPARE(reported.size(), listed.size());
        // As a page comes: the listing's last-modified time, no created time yet.
        for (const ProviderItem& row : reported) {
            QVERIFY(row.path.startsWith(BUCKET + QStringLiteral("/many/")));
            QCOMPARE(row.created, QStringLiteral("-"));
        }
        // Then each row's times, as the whole listing shows them; the folder
        // without a marker has no HeadObject to answer.
        QHash<QString, RowTimes> times;
        for (const RowTimes& row : sink.times)
            times.insert(row.path, row);
        QCOMPARE(times.size(), listed.size() - 1);
        QVERIFY(!times.contains(BUCKET + QStringLiteral("/many/unmarked/")));
        for (const ProviderItem& row : listed) {
            if (row.name == u"unmarked")
                continue;
            QCOMPARE(times.value(row.path).created, row.created);
            QCOMPARE(times.value(row.path).modified, row.modified);
        }
        const auto preserved = std::find_if(listed.begin(), listed.end(),
                                            [](const ProviderItem& row) { return row.name == u"file-000.txt"; });
        QVERIFY(preserved != listed.end());
        QCOMPARE(preserved->created, CREATED);
        QCOMPARE(preserved->modified, MODIFIED);
    }

    // With a cache of answers, the next listing asks again only for the
    // folders, which have no version to compare, and for what was written
    // since; what it shows is what a listing without the cache shows.
    void a_listing_again_asks_only_for_what_changed()
    {
        constexpr int files = 6;
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed(server, files);
        cvn::CloudBucketsProvider cached(server.settings(), cvn::cloud::TransferLimits::built_in_account(),
                                         std::make_shared<cvn::HeadAnswerCache>());
        cvn::CloudBucketsProvider uncached(server.settings());
        const QString folder = BUCKET + QStringLiteral("/many");

        int before = heads_sent(server);
        const QList<ProviderItem> first = cached.list(folder);
        QCOMPARE(heads_sent(server) - before, files + 2);

        before = heads_sent(server);
        RecordingSink sink;
        cvn::OperationContext context;
        context.listing_sink = &sink;
        QCOMPARE(cached.list(folder, context), first);
        QCOMPARE(heads_sent(server) - before, 2);
        QCOMPARE(sink.times.size(), files + 1);

        const QString changed_created = QStringLiteral("2025-01-01 10:00:00");
        server.put(BUCKET, QStringLiteral("many/file-000.txt"), "changed",
                   {{"created", changed_created.toStdString()}, {"modified", changed_created.toStdString()}});
        before = heads_sent(server);
        const QList<ProviderItem> after_change = cached.list(folder);
        QCOMPARE(heads_sent(server) - before, 3);
        QCOMPARE(after_change, uncached.list(folder));
        const auto row = std::find_if(after_change.begin(), after_change.end(),
                                      [](const ProviderItem& item) { return item.name == u"file-000.txt"; });
        QVERIFY(row != after_change.end());
        QCOMPARE(row->created, changed_created);
    }

    // A refused HeadObject is no failure of the listing; the row keeps what
    // the listing said of it.
    void a_refused_head_keeps_the_listed_times()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed(server, 4);
        cvn::CloudBucketsProvider provider(server.settings());
        const QList<ProviderItem> before = provider.list(BUCKET + QStringLiteral("/many"));
        server.own()->fail({.count = 100, .method = "HEAD", .key = "many/file-000.txt"}, 403, "AccessDenied");

        RecordingSink sink;
        cvn::OperationContext context;
        context.listing_sink = &sink;
        const QList<ProviderItem> listed = provider.list(BUCKET + QStringLiteral("/many"), context);

        const auto row = std::find_if(listed.begin(), listed.end(),
                                      [](const ProviderItem& item) { return item.name == u"file-000.txt"; });
        QVERIFY(row != listed.end());
        QCOMPARE(row->created, QStringLiteral("-"));
        // The listing's own last-modified time, as the page showed it.
        QVERIFY(row->modified != MODIFIED);
        const auto listed_row = std::find_if(sink.pages.first().begin(), sink.pages.first().end(),
                                             [](const ProviderItem& item) { return item.name == u"file-000.txt"; });
        QVERIFY(listed_row != sink.pages.first().end());
        QCOMPARE(row->modified, listed_row->modified);
        for (const RowTimes& times : sink.times)
            QVERIFY(times.path != BUCKET + QStringLiteral("/many/file-000.txt"));
        // The control: every other row with something to answer got its times.
        QCOMPARE(sink.times.size(), listed.size() - 2);
        QCOMPARE(listed.size(), before.size());
    }

    // A HeadObject that cannot reach the service fails the listing as a
    // listing request would, after the pages it had reported.
    void an_unreachable_head_fails_the_listing()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed(server, 4);
        server.own()->drop_connection({.count = 100, .method = "HEAD", .key = "many/file-002.txt"});
        cvn::CloudBucketsProvider provider(server.settings());

        RecordingSink sink;
        cvn::OperationContext context;
        context.listing_sink = &sink;
        QString failure;
        try {
            provider.list(BUCKET + QStringLiteral("/many"), context);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            QVERIFY2(cvn::cloud::is_connection_error(error), qPrintable(failure));
        }
        QVERIFY2(!failure.isEmpty(), "the listing succeeded");
        QCOMPARE(sink.pages.size(), 1);
    }

    // Cancelled while the server holds every HeadObject: the call ends at
    // once, and no HeadObject is sent after the cancel.
    void a_cancel_ends_the_heads_in_flight()
    {
        const CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed(server, 40);
        cvn::test::HeldRequests heads(*server.own(), {.count = 1000, .method = "HEAD"});
        cvn::CloudBucketsProvider provider(server.settings());
        std::atomic_bool cancel{false};
        RecordingSink sink;
        cvn::OperationContext context = cvn::OperationContext::watching(cancel);
        context.listing_sink = &sink;

        QString failure;
        std::thread listing([&] {
            try {
                provider.list(BUCKET + QStringLiteral("/many"), context);
            } catch (const cvn::CancelledError&) {
                failure = QStringLiteral("cancelled");
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        });
        QVERIFY(heads.wait_for(cvn::HEAD_CONNECTIONS));
        const auto cancelled_at = std::chrono::steady_clock::now();
        cancel = true;
        listing.join();
        const auto took = std::chrono::steady_clock::now() - cancelled_at;
        const int heads_at_cancel = heads.held();
        heads.release();

        QCOMPARE(failure, QStringLiteral("cancelled"));
        QVERIFY2(took < std::chrono::seconds(3), "the cancel waited for the held requests");
        // Held several at once, on as many connections, and no more after the cancel.
        QCOMPARE(heads_at_cancel, cvn::HEAD_CONNECTIONS);
        QTest::qWait(200);
        QCOMPARE(heads_sent(server), cvn::HEAD_CONNECTIONS);
    }
};

CVN_TEST_MAIN(TestCloudListingSteps)
#include "tst_cloud_listing_steps.moc"
