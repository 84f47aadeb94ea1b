// The built-in drive as the window sees it, against s3rver and our own S3 test
// server: bucket rows, "<bucket>/<key>" paths and their refusals, account-wide
// search, moves across buckets that lose nothing, and one instance shared by
// several threads while another closes it.
#include "storage/builtin/cloud_buckets_provider.h"

#include "cvn/errors.h"
#include "cvn/s3/s3_errors.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <thread>

using cvn::CloudBucketsProvider;
using cvn::ProviderItem;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::S3TestServer;

using BucketsCall = std::function<void(CloudBucketsProvider&)>;
// QTest columns store their values in a QVariant, so the call type has to be known as a metatype
// before the tables can hold it.
Q_DECLARE_METATYPE(BucketsCall)

namespace {

// Gives a test one row per S3 backend, so the same steps and expected results have to hold on each
// of them.
void add_backend_rows()
{
    QTest::addColumn<S3Backend>("backend");
    for (const auto& [name, backend] : cvn::test::s3_backends())
        QTest::newRow(name) << backend;
}

// Keeps the order of the rows, because the tests compare whole lists and so check the sorting as
// well.
QStringList names(const QList<ProviderItem>& rows)
{
    QStringList result;
    for (const ProviderItem& row : rows)
        result.append(row.name);
    return result;
}

QStringList paths(const QList<ProviderItem>& rows)
{
    QStringList result;
    for (const ProviderItem& row : rows)
        result.append(row.path);
    return result;
}

// S3 copies on the server through a PUT that names its source in a header. An ordinary upload is
// also a PUT but lacks that header, so it is not counted.
int copy_requests(const S3TestServer& server)
{
    int count = 0;
    for (const auto& request : server.requests())
        count += request.method == "PUT" && request.has_header("x-amz-copy-source") ? 1 : 0;
    return count;
}

// S3 deletes either one object with DELETE or a batch with a POST that carries the delete
// parameter. Both count, and a batch counts once however many keys it names.
int delete_requests(const S3TestServer& server)
{
    int count = 0;
    for (const auto& request : server.requests())
        count += request.method == "DELETE" || (request.method == "POST" && request.has_query_param("delete")) ? 1 : 0;
    return count;
}

}  // namespace

// Most tests seed buckets through the server helper, act through the provider, and then read the
// keys back from the server instead of trusting the provider's own listing. Where a refusal must
// come before any traffic, the request count of our own server is checked, since that one records
// what it receives.
class TestCloudBucketsProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splits_bucket_and_key_data() { add_backend_rows(); }
    void splits_bucket_and_key()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"alpha", "bravo"});
        cvn::test::TempTree local;
        CloudBucketsProvider provider(server.settings());

        // The first part names the bucket and the rest is the key. The dot and the empty part are
        // dropped, so alpha/./b//c ends up as key b/c in alpha.
        QVERIFY(provider.upload_file(local.make_file("c", "content"), "alpha/./b//c"));

        QCOMPARE(server.keys("alpha"), QStringList{"b/c"});
        QCOMPARE(server.keys("bravo"), QStringList{});
        // Backslashes count as separators and a leading one is ignored, so this reads the object
        // that was just uploaded.
        QCOMPARE(provider.download("\\alpha\\b\\c"), QByteArray("content"));
    }

    void refuses_escaping_paths_before_any_request_data()
    {
        QTest::addColumn<BucketsCall>("call");
        // Taken literally, this path would still end inside the account. It is refused all the
        // same, because a parent step is not resolved but rejected wherever it stands.
        const QString up = QStringLiteral("a/../b");
        const QString local = cvn::test::sandbox_root() + "/upload.txt";
        // The calls capture by value, since they run in the test function after this data function
        // and its local strings are gone.
        QTest::newRow("list") << BucketsCall([=](CloudBucketsProvider& p) { p.list(".."); });
        QTest::newRow("exists") << BucketsCall([=](CloudBucketsProvider& p) { p.exists(up); });
        QTest::newRow("list_tree") << BucketsCall([=](CloudBucketsProvider& p) { p.list_tree(up); });
        QTest::newRow("get_modified") << BucketsCall([=](CloudBucketsProvider& p) { p.get_modified(up); });
        QTest::newRow("download") << BucketsCall([=](CloudBucketsProvider& p) { p.download(up); });
        QTest::newRow("download_file") << BucketsCall([=](CloudBucketsProvider& p) { p.download_file(up, local); });
        QTest::newRow("upload_file") << BucketsCall([=](CloudBucketsProvider& p) { p.upload_file(local, up); });
        QTest::newRow("create_folder") << BucketsCall([=](CloudBucketsProvider& p) { p.create_folder(up); });
        QTest::newRow("delete") << BucketsCall([=](CloudBucketsProvider& p) { p.delete_item(up); });
        // Resolved, this path would be plain c, so the key would have turned into a bucket name.
        QTest::newRow("trash") << BucketsCall([=](CloudBucketsProvider& p) { p.trash("a/b/../../c"); });
        QTest::newRow("restore_from_trash")
            << BucketsCall([=](CloudBucketsProvider& p) { p.restore_from_trash("a/.wayfold-trash/s/../x"); });
        QTest::newRow("copy source") << BucketsCall([=](CloudBucketsProvider& p) { p.copy_item(up, "a/x"); });
        // Copy and move each get a row for a bad source and one for a bad destination, so checking
        // just one of the two paths is not enough to pass.
        QTest::newRow("copy destination") << BucketsCall([=](CloudBucketsProvider& p) { p.copy_item("a/x", up); });
        QTest::newRow("move source") << BucketsCall([=](CloudBucketsProvider& p) { p.move(up, "a/x", true); });
        QTest::newRow("move destination") << BucketsCall([=](CloudBucketsProvider& p) { p.move("a/x", "../b/x", true); });
    }

    void refuses_escaping_paths_before_any_request()
    {
        QFETCH(BucketsCall, call);
        CloudAccountServer server(S3Backend::own, {"alpha", "bravo"});
        // Creates the local file, so that an upload cannot fail for want of it before its cloud
        // path is looked at.
        QFile(cvn::test::sandbox_root() + "/upload.txt").open(QIODevice::WriteOnly);
        CloudBucketsProvider provider(server.settings());
        try {
            call(provider);
            QFAIL("the path was accepted");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("Path escapes cloud bucket"));
        }
        // The message alone could also come after a first request, so the count has to be zero.
        // Creating the buckets is not part of it, and nothing else is seeded here.
        QCOMPARE(server.own()->request_count(), 0);
    }

    void lists_buckets_in_case_folded_order_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<QStringList>("expected");
        // Our own server keeps S3's rule of lower-case bucket names; s3rver
        // takes any name, as older accounts have them.
        QTest::newRow("s3rver") << S3Backend::s3rver << QStringList{"alpha", "Beta", "photos"};
        QTest::newRow("own server") << S3Backend::own << QStringList{"alpha", "beta", "photos"};
    }

    void lists_buckets_in_case_folded_order()
    {
        QFETCH(S3Backend, backend);
        QFETCH(QStringList, expected);
        std::vector<std::string> buckets;
        // The buckets are created in reverse, so the expected order cannot simply be the order of
        // creation.
        for (auto it = expected.crbegin(); it != expected.crend(); ++it)
            buckets.push_back(it->toStdString());
        CloudAccountServer server(backend, buckets);
        CloudBucketsProvider provider(server.settings());

        const auto rows = provider.list("");
        // Compared byte by byte, Beta would come before alpha, because capitals sort ahead of
        // small letters. Folding the case puts it second.
        QCOMPARE(names(rows), expected);
        QCOMPARE(paths(rows), expected);
        for (const ProviderItem& row : rows) {
            QVERIFY(row.is_dir && row.is_bucket);
            // A bucket row has no size or dates to show, so it carries zero and dashes.
            QCOMPARE(row.size, 0);
            QCOMPARE(row.created, QStringLiteral("-"));
            QCOMPARE(row.modified, QStringLiteral("-"));
        }
    }

    void lists_inside_a_bucket_with_bucket_paths_data() { add_backend_rows(); }
    void lists_inside_a_bucket_with_bucket_paths()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"photos"});
        server.put("photos", "sub/x.jpg", "x");
        server.put("photos", "top.jpg", "t");
        server.put("photos", ".wayfold-trash/20240301-080000-000000/old.jpg", "o");
        CloudBucketsProvider provider(server.settings());

        const auto rows = provider.list("/photos/");
        // A folder's path ends in a slash and a file's does not, and both start with the bucket.
        // The trash folder is left out of this listing.
        QCOMPARE(paths(rows), (QStringList{"photos/sub/", "photos/top.jpg"}));
        QCOMPARE(paths(provider.list("photos/sub")), QStringList{"photos/sub/x.jpg"});

        const auto tree = provider.list_tree("photos");
        // The tree does include the trash, unlike the listing above, which makes three objects.
        // The trash entry comes first because a dot sorts before letters.
        QCOMPARE(tree.size(), 3);
        QCOMPARE(tree.first().key, QStringLiteral("photos/.wayfold-trash/20240301-080000-000000/old.jpg"));
    }

    void object_actions_need_a_key_inside_a_bucket_data()
    {
        QTest::addColumn<BucketsCall>("call");
        QTest::addColumn<QString>("message");
        // One message covers both a bare bucket and the top of the account, since neither holds a
        // key to act on.
        const QString inside = QStringLiteral("Choose a folder or file inside a cloud bucket");
        const QString local = cvn::test::sandbox_root() + "/upload.txt";
        QTest::newRow("trash a bucket") << BucketsCall([](CloudBucketsProvider& p) { p.trash("photos"); }) << inside;
        QTest::newRow("new folder as a bucket")
            << BucketsCall([](CloudBucketsProvider& p) { p.create_folder("photos"); }) << inside;
        QTest::newRow("delete a bucket") << BucketsCall([](CloudBucketsProvider& p) { p.delete_item("/photos/"); })
                                         << inside;
        QTest::newRow("delete the top") << BucketsCall([](CloudBucketsProvider& p) { p.delete_item(""); }) << inside;
        QTest::newRow("upload as a bucket")
            << BucketsCall([=](CloudBucketsProvider& p) { p.upload_file(local, "photos"); }) << inside;
        QTest::newRow("download a bucket") << BucketsCall([](CloudBucketsProvider& p) { p.download("photos"); })
                                           << inside;
        QTest::newRow("restore a bucket")
            << BucketsCall([](CloudBucketsProvider& p) { p.restore_from_trash("photos"); }) << inside;
        QTest::newRow("copy a bucket")
            << BucketsCall([](CloudBucketsProvider& p) { p.copy_item("photos", "alpha/photos"); }) << inside;
        // The source here is a proper key, so the refusal has to come from checking the
        // destination.
        QTest::newRow("move onto a bucket")
            << BucketsCall([](CloudBucketsProvider& p) { p.move("alpha/x", "photos", true); }) << inside;
        // Listing a whole bucket as a tree is allowed, as the listing test shows, so only the top
        // is refused, with a message that asks for a bucket and not for a key.
        QTest::newRow("tree of the top") << BucketsCall([](CloudBucketsProvider& p) { p.list_tree(""); })
                                         << "Choose a cloud bucket first";
    }

    void object_actions_need_a_key_inside_a_bucket()
    {
        QFETCH(BucketsCall, call);
        QFETCH(QString, message);
        CloudAccountServer server(S3Backend::own, {"alpha", "photos"});
        QFile(cvn::test::sandbox_root() + "/upload.txt").open(QIODevice::WriteOnly);
        CloudBucketsProvider provider(server.settings());
        try {
            call(provider);
            QFAIL("the action was accepted");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), message);
        }
        // The refusal must be made from the path alone. Asking the server first would already be a
        // request, and for the delete and trash rows a late check could cost data.
        QCOMPARE(server.own()->request_count(), 0);
    }

    void tests_buckets_through_their_listing()
    {
        CloudAccountServer server(S3Backend::own, {"photos"});
        server.put("photos", "x.jpg", "x");
        S3TestServer& own = *server.own();
        CloudBucketsProvider provider(server.settings());

        // Seeding the object may itself be counted, so the later checks are relative to this
        // number.
        const int seeded = own.request_count();
        // The top of the account exists by definition, so no request is spent on it.
        QVERIFY(provider.exists(""));
        QCOMPARE(own.request_count(), seeded);

        QVERIFY(!provider.exists("nobucket/x"));
        // One request to the root path is S3's call for listing buckets. A bucket missing from it
        // settles the answer, and its objects are never asked for.
        QCOMPARE(own.request_count(), seeded + 1);
        QCOMPARE(own.requests().back().path, std::string("/"));

        QVERIFY(provider.exists("photos"));
        QVERIFY(provider.exists("photos/x.jpg"));
        QVERIFY(!provider.exists("photos/y.jpg"));
    }

    void searches_buckets_and_their_objects_data() { add_backend_rows(); }
    void searches_buckets_and_their_objects()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"alpha", "photos"});
        server.put("alpha", "phone.txt", "p");
        server.put("alpha", "docs/telephone.jpg", "t");
        server.put("photos", "sub/photo1.jpg", "1");
        server.put("photos", ".wayfold-trash/20240301-080000-000000/photo2.jpg", "2");
        CloudBucketsProvider provider(server.settings());

        const auto hits = provider.search("pho");
        // The text matches anywhere in a name, which is how telephone.jpg is found. The bucket
        // comes first and the files follow by name across both buckets. The photo in the trash
        // must not turn up.
        QCOMPARE(names(hits), (QStringList{"photos", "phone.txt", "photo1.jpg", "telephone.jpg"}));
        QCOMPARE(hits.at(0).location, QStringLiteral("/"));
        QCOMPARE(hits.at(0).path, QStringLiteral("photos"));
        QCOMPARE(hits.at(1).path, QStringLiteral("alpha/phone.txt"));
        // The location is the containing folder with a leading slash, while the path has none and
        // can be handed back to the provider as it is.
        QCOMPARE(hits.at(1).location, QStringLiteral("/alpha"));
        QCOMPARE(hits.at(2).path, QStringLiteral("photos/sub/photo1.jpg"));
        QCOMPARE(hits.at(2).location, QStringLiteral("/photos/sub"));

        // With a star the text is a pattern for the name, so phone.txt and the photos bucket drop
        // out.
        const auto jpegs = provider.search("*.jpg");
        QCOMPARE(names(jpegs), (QStringList{"photo1.jpg", "telephone.jpg"}));
        QCOMPARE(jpegs.at(1).location, QStringLiteral("/alpha/docs"));
    }

    void moves_a_folder_across_buckets_data() { add_backend_rows(); }
    void moves_a_folder_across_buckets()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"alpha", "bravo"});
        // An object whose key ends in a slash marks the folder itself. Its created date is kept as
        // metadata and has to survive the copy to the other bucket.
        server.put("alpha", "docs/", {}, {{"created", "2020-01-01 00:00:00"}});
        server.put("alpha", "docs/x", "x");
        server.put("alpha", "docs/sub/y", "y");
        // Shares the letters docs but not the prefix docs/, so a move that matched without the
        // slash would take it along.
        server.put("alpha", "docsx/kept", "k");
        CloudBucketsProvider provider(server.settings());

        QVERIFY(provider.move("alpha/docs", "bravo/docs2", true));

        QCOMPARE(server.keys("bravo"), (QStringList{"docs2/", "docs2/sub/y", "docs2/x"}));
        // The originals are gone and the neighbour is still there, so the move took exactly what
        // lay under docs/.
        QCOMPARE(server.keys("alpha"), QStringList{"docsx/kept"});
        QCOMPARE(server.get("bravo", "docs2/sub/y"), QByteArray("y"));
        QCOMPARE(QString::fromStdString(server.head("bravo", "docs2/")->metadata.at("created")),
                 QStringLiteral("2020-01-01 00:00:00"));
    }

    void copies_a_file_across_buckets_data() { add_backend_rows(); }
    void copies_a_file_across_buckets()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"alpha", "bravo"});
        server.put("alpha", "x", "the file");
        // S3 allows an object x beside keys below x/. The copy and the move must then take the
        // file alone and leave x/y where it is.
        server.put("alpha", "x/y", "a folder beside it");
        CloudBucketsProvider provider(server.settings());

        QVERIFY(provider.copy_item("alpha/x", "bravo/x"));
        QCOMPARE(server.keys("bravo"), QStringList{"x"});
        try {
            // With false as the last argument an existing destination is an error. The message
            // names it with its bucket, in the form the caller used.
            provider.copy_item("alpha/x", "bravo/x", false);
            QFAIL("the destination was replaced");
        } catch (const cvn::AlreadyExistsError& error) {
            QCOMPARE(error.message(), QStringLiteral("Destination already exists: bravo/x"));
        }

        QVERIFY(provider.move("alpha/x", "bravo/moved", true));
        QCOMPARE(server.keys("alpha"), QStringList{"x/y"});
        QCOMPARE(server.get("bravo", "moved"), QByteArray("the file"));
        // A missing source is answered with false and not with an exception.
        QVERIFY(!provider.move("alpha/missing", "bravo/missing", true));
    }

    void refused_head_stops_a_move_across_buckets()
    {
        CloudAccountServer server(S3Backend::own, {"alpha", "bravo"});
        server.put("alpha", "docs/x", "x");
        S3TestServer& own = *server.own();
        // Makes the server refuse the HEAD request on docs, which is how the move finds out
        // whether the source is a single object.
        cvn::test::RequestSelector head_of_docs;
        head_of_docs.method = "HEAD";
        head_of_docs.key = "docs";
        own.fail(head_of_docs, 403, "AccessDenied", "Access Denied");
        CloudBucketsProvider provider(server.settings());

        try {
            provider.move("alpha/docs", "bravo/docs2", true);
            QFAIL("the move went on after access was denied");
        } catch (const cvn::s3::ServiceError& error) {
            // A 403 does not say that docs is missing. Taking it for "not found" would let the
            // move go on as if docs were a folder, so the error has to reach the caller.
            QCOMPARE(error.http_status(), 403);
        }
        // Counting requests shows more than the final keys do: a copy that was made and then
        // undone would leave the same keys behind.
        QCOMPARE(copy_requests(own), 0);
        QCOMPARE(delete_requests(own), 0);
        QCOMPARE(server.keys("alpha"), QStringList{"docs/x"});
        QCOMPARE(server.keys("bravo"), QStringList{});
    }

    void moves_and_trashes_within_a_bucket_data() { add_backend_rows(); }
    void moves_and_trashes_within_a_bucket()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"alpha", "bravo"});
        server.put("alpha", "docs/a.txt", "a");
        server.put("alpha", "docs/b.txt", "b");
        CloudBucketsProvider provider(server.settings());

        QVERIFY(provider.move("alpha/docs/b.txt", "alpha/b.txt", true));
        QVERIFY(provider.trash("alpha/docs/a.txt"));
        const QStringList keys = server.keys("alpha");
        QCOMPARE(keys.size(), 2);
        // The trashed key starts with a dot and sorts first, so the moved file is the second one.
        QCOMPARE(keys.at(1), QStringLiteral("b.txt"));
        // A trashed object keeps its whole key behind a time stamp of 8, 6 and 6 digits. That is
        // what lets the restore below put it back under docs/ without being told where.
        QVERIFY2(QRegularExpression("^\\.wayfold-trash/\\d{8}-\\d{6}-\\d{6}/docs/a\\.txt$").match(keys.at(0)).hasMatch(),
                 qPrintable(keys.at(0)));

        QVERIFY(provider.restore_from_trash("alpha/" + keys.at(0)));
        QCOMPARE(server.keys("alpha"), (QStringList{"b.txt", "docs/a.txt"}));
        // No object is called docs. The path is taken as a folder, and what lies below it is
        // deleted.
        QVERIFY(provider.delete_item("alpha/docs"));
        QCOMPARE(server.keys("alpha"), QStringList{"b.txt"});
        QCOMPARE(server.keys("bravo"), QStringList{});
    }

    void builds_its_client_on_first_use_only()
    {
        CloudAccountServer server(S3Backend::own, {"alpha"});
        CloudBucketsProvider provider(server.settings());
        provider.init();
        // init() may build the client but must not contact the server.
        QCOMPARE(server.own()->request_count(), 0);
        QCOMPARE(names(provider.list()), QStringList{"alpha"});
        provider.close();
        // Closing is not final. The next call has to build a new client and give the same answer.
        QCOMPARE(names(provider.list()), QStringList{"alpha"});
    }

    void refuses_to_work_unconfigured()
    {
        CloudBucketsProvider provider(cvn::cloud::AccountSettings{});
        try {
            provider.init();
            QFAIL("an unconfigured account built a client");
        } catch (const cvn::UserError& error) {
            QCOMPARE(error.message(), QStringLiteral("Halvorn configuration is incomplete. Check .env."));
        }
        // list() has to refuse by itself as well, since callers may use it without calling init()
        // first.
        QVERIFY_THROWS_EXCEPTION(cvn::UserError, provider.list(""));
    }

    void close_on_one_thread_never_frees_the_client_under_another()
    {
        CloudAccountServer server(S3Backend::own, {"alpha"});
        server.put("alpha", "docs/x.txt", "x");
        CloudBucketsProvider provider(server.settings());
        // The counters are atomic because four threads change them. The worker threads only count
        // failures and leave the checks to the main thread.
        std::atomic<int> failures{0};
        std::atomic<int> done{0};
        // Declared after the provider, the server and the counters, so the threads are joined
        // before anything they refer to is destroyed, even when the test ends early.
        std::vector<std::jthread> users;
        for (int t = 0; t < 4; ++t) {
            users.emplace_back([&] {
                // Each thread makes 25 rounds of two calls, 200 calls in all, so that closes land
                // before, during and between them.
                for (int i = 0; i < 25; ++i) {
                    try {
                        if (provider.list("alpha/docs").size() != 1 || !provider.exists("alpha/docs/x.txt"))
                            ++failures;
                    } catch (...) {
                        // An exception that left the thread function would end the whole process,
                        // so each one is caught and counted as a failure.
                        ++failures;
                    }
                }
                ++done;
            });
        }
        int closes = 0;
        while (done.load() < 4) {
            // Closes again and again while the others work. A call under way must keep its client
            // until it is done, and the next one must get a fresh client.
            provider.close();
            ++closes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Clearing the vector joins the threads, so the failure count is final when it is read.
        users.clear();
        QCOMPARE(failures.load(), 0);
        // If the threads were done after a single close, hardly anything would have overlapped and
        // the result would mean little.
        QVERIFY(closes > 1);
    }
};

CVN_TEST_MAIN(TestCloudBucketsProvider)
#include "tst_cloud_buckets_provider.moc"
