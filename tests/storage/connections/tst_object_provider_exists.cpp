// `exists` on a connection asks only about the name's own prefix: it answers
// as the parent folder's listing would (names beside it that share its start,
// case twins, markers, folders without one), on our S3 test server and on
// s3rver, in requests that do not grow with the folder.
#include "storage/connections/object_provider.h"

#include "cvn/s3/s3_fixture.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

using cvn::ProviderItem;
using cvn::StorageProvider;

namespace {

// One bucket's content and one question about it. The same expected answer is held against
// `exists` and against the parent's listing, so a case describes what both must say.
struct ExistsCase {
    const char* name;
    QStringList keys;  // seeded into the bucket
    QString prefix;    // the connection's
    bool all_buckets;  // `path` is then taken inside the bucket
    QString path;
    bool expected;
};

// More names than one page of the test holds that begin with `start` and sort before its "/".
QStringList crowd(const QString& start)
{
    QStringList keys;
    // Gives "!00" to "!19" after `start`. "!" is 0x21 and "/" is 0x2F, so in key order all of
    // these come between the name itself and anything inside a folder of that name.
    for (int i = 0; i < 20; ++i)
        keys << start + QStringLiteral("!%1").arg(i, 2, 10, QLatin1Char('0'));
    return keys;
}

// Rows refer to cases by index, and the s3rver buckets are named by the same index, so this list
// must stay the same throughout a run. The static local is built once, on first use.
const std::vector<ExistsCase>& cases()
{
    static const std::vector<ExistsCase> all = {
        {"a file", {"docs/a.txt"}, {}, false, "docs/a.txt", true},
        {"a marker only", {"docs/sub/"}, {}, false, "docs/sub", true},
        {"a folder without a marker", {"docs/sub/x.txt"}, {}, false, "docs/sub", true},
        {"a.txt beside a.txt.bak", {"docs/a.txt", "docs/a.txt.bak"}, {}, false, "docs/a.txt", true},
        {"a.txt.b beside a.txt.bak", {"docs/a.txt", "docs/a.txt.bak"}, {}, false, "docs/a.txt.b", false},
        {"a folder listed after a.txt!", {"docs/a.txt!", "docs/a.txt/x"}, {}, false, "docs/a.txt", true},
        {"a file's case twin", {"docs/A.txt"}, {}, false, "docs/a.txt", false},
        {"a folder's case twin", {"docs/Sub/x.txt", "docs/SUB/"}, {}, false, "docs/sub", false},
        {"nothing", {"docs/other.txt", "docs/a.tx"}, {}, false, "docs/a.txt", false},
        {"a file under a connection prefix", {"p1/p2/docs/a.txt"}, "p1/p2", false, "docs/a.txt", true},
        {"a folder under a connection prefix", {"p1/sub/"}, "p1", false, "sub", true},
        {"a name outside the connection prefix", {"docs/a.txt", "p1.txt"}, "p1", false, "docs/a.txt", false},
        {"a file at a bucket's root", {"a.txt"}, {}, false, "a.txt", true},
        {"a marker at a bucket's root", {"sub/"}, {}, false, "sub", true},
        {"a file at the root of an all-buckets bucket", {"a.txt"}, {}, true, "a.txt", true},
        {"nothing at the root of an all-buckets bucket", {"a.txt.bak"}, {}, true, "a.txt", false},
        {"a folder behind a crowd of names", crowd("docs/a") << "docs/a/x", {}, false, "docs/a", true},
        {"a file before a crowd of names", crowd("docs/a.txt") << "docs/a.txt", {}, false, "docs/a.txt", true},
        {"nothing but a crowd of names", crowd("docs/a"), {}, false, "docs/a", false},
    };
    return all;
}

// What `exists` answered before it had a request of its own: the parent's rows hold the name.
bool parent_lists(StorageProvider& provider, const QString& path)
{
    // For "docs/sub" the slash is at 4, giving the parent "docs" and the name "sub". For "a.txt"
    // it is -1, so the root is listed and mid(0) keeps the whole path as the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QList<ProviderItem> rows = provider.list(slash < 0 ? QString() : path.left(slash));
    const QString name = path.mid(slash + 1);
    // The comparison is exact, so a row "Sub" does not answer for "sub".
    return std::any_of(rows.begin(), rows.end(), [&](const ProviderItem& row) { return row.name == name; });
}

// With all_buckets set, the bucket field is left blank and the caller puts the bucket's name at
// the front of the path instead.
cvn::ConnectionFields case_settings(const ExistsCase& tested, const QString& bucket)
{
    cvn::ConnectionFields fields{{"prefix", tested.prefix}, {"bucket", tested.all_buckets ? QString() : bucket}};
    if (tested.all_buckets)
        fields.set(QStringLiteral("all_buckets"), QStringLiteral("true"));
    return fields;
}

// "list-type" is the query parameter of S3's ListObjectsV2, so this separates listings from the
// HEAD requests and object downloads in the log.
bool is_listing(const cvn::test::LoggedRequest& request)
{
    return request.method == "GET" && request.has_query_param("list-type");
}

}  // namespace

class TestObjectProviderExists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void it_answers_as_the_parent_listing_does_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("index");
        for (const char* backend : {"test server", "s3rver"}) {
            // The row carries only an index, so ExistsCase need not be declared to Qt's meta-type
            // system.
            for (int i = 0; i < int(cases().size()); ++i)
                QTest::addRow("%s: %s", backend, cases()[i].name) << QString::fromLatin1(backend) << i;
        }
    }

    void it_answers_as_the_parent_listing_does()
    {
        QFETCH(QString, backend);
        QFETCH(int, index);
        const ExistsCase& tested = cases()[index];
        // Declared before `provider` so that it is destroyed after it: the server must outlive the
        // provider that talks to it. It stays null for the s3rver rows.
        std::unique_ptr<cvn::test::WritableConnection> ours;
        std::unique_ptr<StorageProvider> provider;
        QString bucket;
        if (backend == u"s3rver") {
            // The first s3rver row starts the process. If that failed, each of these rows fails
            // here with the stored reason.
            QVERIFY2(s3rver(), s3rver_failure_.c_str());
            // One process serves all the rows, so each case gets a bucket of its own and its keys
            // can't affect the answer of another.
            bucket = QStringLiteral("case-%1").arg(index);
            const auto client = cvn::test::client_for(*s3rver_);
            for (const QString& key : tested.keys)
                client->put_object({bucket.toStdString(), key.toStdString(), std::make_shared<cvn::s3::BytesBody>("x")});
            cvn::ConnectionFields fields = case_settings(tested, bucket);
            fields.set(QStringLiteral("provider"), QStringLiteral("s3"));
            fields.set(QStringLiteral("endpoint"), QString::fromStdString(s3rver_->endpoint()));
            fields.set(QStringLiteral("region"), QStringLiteral("us-east-1"));
            // On s3rver the provider is built directly from its fields, while the other branch
            // gets one from a saved connection.
            provider = std::make_unique<cvn::ObjectProvider>(
                fields, cvn::ConnectionSecrets{{"access_key", "S3RVER"}, {"secret_key", "S3RVER"}});
        } else {
            bucket = QStringLiteral("photos");
            // All buckets are offered for B2 only.
            ours = std::make_unique<cvn::test::WritableConnection>(tested.all_buckets ? "b2" : "s3",
                                                                   case_settings(tested, bucket));
            for (const QString& key : tested.keys)
                ours->server().put_object("photos", key.toStdString(), "x");
            provider = ours->provider();
        }
        // For an all-buckets case "a.txt" becomes "photos/a.txt" or "case-N/a.txt".
        const QString path = tested.all_buckets ? bucket + u'/' + tested.path : tested.path;

        // Both answers are compared with the expected value, not with each other, so a mistake
        // they share is caught as well.
        QCOMPARE(provider->exists(path), tested.expected);
        QCOMPARE(parent_lists(*provider, path), tested.expected);
    }

    void its_requests_do_not_grow_with_the_folder_data()
    {
        // `requests` counts everything sent for one `exists` call and `listings` the part of it
        // that is listings. The crowded folder takes 3 in all, of which 2 are listings and 1 is
        // the HEAD.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("listings");
        QTest::newRow("a file") << "docs/f00001" << 1 << 1;
        QTest::newRow("a folder") << "docs/sub" << 1 << 1;
        QTest::newRow("nothing") << "docs/gone" << 1 << 1;
        // Past one page of names beginning with it: a HEAD and one name under "<key>/".
        QTest::newRow("a folder behind a crowd") << "docs/crowded" << 3 << 2;
    }

    void its_requests_do_not_grow_with_the_folder()
    {
        QFETCH(QString, path);
        QFETCH(int, requests);
        QFETCH(int, listings);
        // The expected counts are the same for both sizes; that equality is what shows the cost
        // does not depend on the folder.
        for (const int files : {10, 1000}) {
            cvn::test::WritableConnection connection("r2");
            auto& server = connection.server();
            // A listing of the parent would take a page per 100 names.
            server.set_page_size(100);
            // Names run from "docs/f00000", so "docs/f00001" exists even in the folder of 10.
            for (int i = 0; i < files; ++i)
                server.put_object("photos", QStringLiteral("docs/f%1").arg(i, 5, 10, QLatin1Char('0')).toStdString(), "x");
            const QStringList others = crowd("docs/crowded") + QStringList{"docs/sub/x", "docs/crowded/x"};
            for (const QString& key : others)
                server.put_object("photos", key.toStdString(), "x");
            const auto provider = connection.provider();
            // Done before counting, so that anything init() sends is not charged to `exists`.
            provider->init();
            const int before = server.request_count();

            QVERIFY(provider->exists(path) == (path != u"docs/gone"));
            // The log still holds the earlier requests, so both the total and the count of
            // listings start from `before`.
            const std::vector<cvn::test::LoggedRequest> sent = server.requests();
            // QVERIFY2 is used for its message, which tells at which folder size the count was
            // wrong.
            QVERIFY2(int(sent.size()) - before == requests, qPrintable(QStringLiteral("%1 files").arg(files)));
            QCOMPARE(int(std::count_if(sent.begin() + before, sent.end(), is_listing)), listings);
        }
    }

private:
    // One s3rver for every row, a bucket per case.
    cvn::test::S3rverProcess* s3rver()
    {
        // A start is tried only once: after a failure the reason is kept and blocks further
        // attempts, so the remaining rows don't each wait for another one. Returns null in that
        // case.
        if (!s3rver_ && s3rver_failure_.empty()) {
            std::vector<std::string> buckets;
            // These names must match the "case-%1" the test builds from its row index, because the
            // buckets are created only here.
            for (int i = 0; i < int(cases().size()); ++i)
                buckets.push_back("case-" + std::to_string(i));
            s3rver_ = cvn::test::started_s3rver(buckets, s3rver_failure_);
        }
        return s3rver_.get();
    }

    // Held by the test object, so the process lives across rows and ends with the object.
    std::unique_ptr<cvn::test::S3rverProcess> s3rver_;
    std::string s3rver_failure_;
};

CVN_TEST_MAIN(TestObjectProviderExists)
#include "tst_object_provider_exists.moc"
