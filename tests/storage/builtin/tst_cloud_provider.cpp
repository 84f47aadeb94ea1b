// The provider of one bucket, against s3rver and our own S3 test server: key
// mapping, listings and their times, transfers and the creation-time rule,
// trash and restore, batched deletes, copies and moves that lose nothing.
#include "storage/builtin/cloud_provider.h"

#include "cvn/cloud/account_client.h"
#include "cvn/errors.h"
#include "cvn/platform/time_text.h"
#include "cvn/s3/s3_errors.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QRegularExpression>

#include <atomic>
#include <functional>

using cvn::CloudProvider;
using cvn::ProviderItem;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;
using cvn::test::S3TestServer;

using ProviderCall = std::function<void(CloudProvider&)>;
// Makes the callable storable in a QVariant, which is how Qt Test carries a column value from a
// _data slot to QFETCH. The macro has to stand outside any namespace and before the first
// addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(ProviderCall)

namespace {

// Has to be the same name as the "bkt" that every test passes to its server, because the provider
// is bound to this bucket and the helpers look nowhere else.
const QString BUCKET = QStringLiteral("bkt");
// Anchored at both ends, so the original path must follow the stamp unchanged. A key such as
// .wayfold-trash/20240301-080000-000000/docs/a.txt matches; one with a lost docs/ or an added
// suffix does not.
const QRegularExpression TRASHED_A_TXT(QStringLiteral("^\\.wayfold-trash/\\d{8}-\\d{6}-\\d{6}/docs/a\\.txt$"));

// Gives the calling test one row for each backend, so its whole body runs once against each of
// them. The column name must stay "backend", since the tests fetch it with QFETCH under that name.
void add_backend_rows()
{
    QTest::addColumn<S3Backend>("backend");
    for (const auto& [name, backend] : cvn::test::s3_backends())
        QTest::newRow(name) << backend;
}

// As the all-buckets provider builds it: the account's client from the environment.
CloudProvider provider_for(const CloudAccountServer& server,
                           cvn::cloud::TransferLimits limits = cvn::cloud::TransferLimits::built_in_account())
{
    // The client is built from the server's settings, so its requests go to that one server. Tests
    // declare the server before the provider, which makes C++ destroy the provider first.
    return CloudProvider(BUCKET, cvn::cloud::make_account_client(server.settings()), limits);
}

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the content.
QStringList names(const QList<ProviderItem>& rows)
{
    QStringList result;
    for (const ProviderItem& row : rows)
        result.append(row.name);
    return result;
}

// The pointer leads into the caller's list, so that list must be a named variable that outlives it
// and is not changed meanwhile. Null means that no row has the name; with duplicates the first one
// wins.
const ProviderItem* row_named(const QList<ProviderItem>& rows, const QString& name)
{
    for (const ProviderItem& row : rows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

// Reads the object's metadata from the server and not through the provider. A missing object and a
// missing entry give two different marker texts, neither of which can be mistaken for a time, so a
// failed comparison shows which of the two happened.
QString metadata(const CloudAccountServer& server, const QString& key, const char* name)
{
    const auto object = server.head(BUCKET, key);
    if (!object)
        return QStringLiteral("<no object>");
    const auto found = object->metadata.find(name);
    return found == object->metadata.end() ? QStringLiteral("<none>") : QString::fromStdString(found->second);
}

// Requests of one kind in the log: the method, and a query parameter or a header that must be there.
int count_requests(const S3TestServer& server, const std::string& method, const std::string& query_param = {},
                   const std::string& header = {})
{
    int count = 0;
    for (const auto& request : server.requests()) {
        // An empty filter lets every request through, and filters that are given must all hold.
        // With only "POST" and "delete", for example, any header will do, but a POST without the
        // delete parameter is not counted.
        if (request.method == method && (query_param.empty() || request.has_query_param(query_param))
            && (header.empty() || request.has_header(header)))
            ++count;
    }
    return count;
}

// Counts whole-object copies only. In S3 both CopyObject and UploadPartCopy are PUTs with
// x-amz-copy-source; the part number is what tells them apart, so a request that has one is left
// out.
int copy_object_requests(const S3TestServer& server)
{
    int count = 0;
    for (const auto& request : server.requests()) {
        if (request.method == "PUT" && request.has_header("x-amz-copy-source") && !request.has_query_param("partNumber"))
            ++count;
    }
    return count;
}

// Finds the first object in the trash, skipping folder markers, whose keys end in a slash. The
// stamp in a key is not known beforehand, so tests look it up here. An empty string means that the
// trash holds no file.
QString trashed_key(const CloudAccountServer& server)
{
    for (const QString& key : server.keys(BUCKET)) {
        if (key.startsWith(u".wayfold-trash/") && !key.endsWith(u'/'))
            return key;
    }
    return {};
}

// The text has whole seconds only, so the lower bound is cut to its second. If the call began at
// 10:00:00.700 and the object says 10:00:00, the plain bound would reject it; taking off 700 ms
// accepts it. The upper bound needs no slack, as dropping milliseconds can only make a time
// earlier. Text that does not parse gives false.
bool within_now(const QString& text, const QDateTime& before, const QDateTime& after)
{
    const auto instant = cvn::platform::parse_time_text(text);
    return instant && *instant >= before.addMSecs(-before.time().msec()) && *instant <= after;
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first to
// get its rows, so the two names must be changed together. Each test starts its own server and
// fills it itself, so no test relies on what another one left behind.
class TestCloudProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void maps_dot_and_empty_components_data() { add_backend_rows(); }
    // One object is written and read under three spellings of its path. Single dots, doubled
    // slashes, backslashes and slashes at either end all have to lead to the key a/b/c, whichever
    // method receives them.
    void maps_dot_and_empty_components()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        cvn::test::TempTree local;
        auto provider = provider_for(server);

        QVERIFY(provider.upload_file(local.make_file("c", "content"), QStringLiteral("a/./b//c")));

        // Asks the server for the raw key. Reading back through the provider alone would not
        // notice a wrong mapping that upload and download share.
        QCOMPARE(server.keys(BUCKET), QStringList{"a/b/c"});
        QVERIFY(provider.exists(QStringLiteral("\\a\\b\\.\\c\\")));
        QCOMPARE(provider.download(QStringLiteral("/a//b/c")), QByteArray("content"));
    }

    // One row for each call that takes a cloud path, and two where there is a source and a
    // destination, since each argument needs its own check. A method added to the provider needs a
    // row here to be covered.
    void refuses_escaping_paths_before_any_request_data()
    {
        QTest::addColumn<ProviderCall>("call");
        // Resolved, this path would be plain b and stay inside the bucket. It must be refused all
        // the same: the rule is about the ".." component, not about where the path ends up.
        const QString up = QStringLiteral("a/../b");
        const QString local = cvn::test::sandbox_root() + "/upload.txt";
        // The lambdas capture by value because they run in the test, after this function and its
        // local strings are gone.
        QTest::newRow("list") << ProviderCall([=](CloudProvider& p) { p.list(up); });
        QTest::newRow("exists") << ProviderCall([=](CloudProvider& p) { p.exists(up); });
        QTest::newRow("list_tree") << ProviderCall([=](CloudProvider& p) { p.list_tree(QStringLiteral("..")); });
        QTest::newRow("get_modified") << ProviderCall([=](CloudProvider& p) { p.get_modified(up); });
        QTest::newRow("download") << ProviderCall([=](CloudProvider& p) { p.download(up); });
        QTest::newRow("download_file") << ProviderCall([=](CloudProvider& p) { p.download_file(up, local); });
        QTest::newRow("upload_file") << ProviderCall([=](CloudProvider& p) { p.upload_file(local, up); });
        QTest::newRow("create_folder") << ProviderCall([=](CloudProvider& p) { p.create_folder(up); });
        QTest::newRow("delete") << ProviderCall([=](CloudProvider& p) { p.delete_item(up); });
        QTest::newRow("trash") << ProviderCall([=](CloudProvider& p) { p.trash(up); });
        // Starts inside the trash, so the check that a path belongs to the trash is not an obvious
        // reason to refuse it. The message compared in the test shows that it was the ".." that
        // stopped it.
        QTest::newRow("restore_from_trash")
            << ProviderCall([=](CloudProvider& p) { p.restore_from_trash(".wayfold-trash/s/../../x"); });
        QTest::newRow("copy source") << ProviderCall([=](CloudProvider& p) { p.copy_item(up, "x"); });
        QTest::newRow("copy destination") << ProviderCall([=](CloudProvider& p) { p.copy_item("x", up); });
        QTest::newRow("move source") << ProviderCall([=](CloudProvider& p) { p.move(up, "x", true); });
        QTest::newRow("move destination") << ProviderCall([=](CloudProvider& p) { p.move("x", up, true); });
    }

    void refuses_escaping_paths_before_any_request()
    {
        QFETCH(ProviderCall, call);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        // Leaves an empty file at the path the upload row uses, so a missing local file cannot be
        // the reason why that call fails.
        QFile(cvn::test::sandbox_root() + "/upload.txt").open(QIODevice::WriteOnly);
        auto provider = provider_for(server);
        try {
            call(provider);
            QFAIL("the path was accepted");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("Path escapes cloud user root"));
        }
        // Nothing was put on this server, so the count covers the whole test: neither building the
        // provider nor the refused call may send a request.
        QCOMPARE(server.own()->request_count(), 0);
    }

    void folder_with_only_its_marker_is_empty_data() { add_backend_rows(); }
    // A folder marker is an object whose key ends in a slash. It makes the folder visible one
    // level up, but must not show up as an entry of the folder itself.
    void folder_with_only_its_marker_is_empty()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/");
        auto provider = provider_for(server);

        // S3 returns the marker docs/ too when asked for the prefix docs/, so the provider has to
        // drop the key that equals the prefix.
        QCOMPARE(provider.list("docs").size(), 0);
        const auto top = provider.list();
        QCOMPARE(names(top), QStringList{"docs"});
        QVERIFY(top.first().is_dir);
        // In a listing the name has no trailing slash but the path of a folder keeps it.
        QCOMPARE(top.first().path, QStringLiteral("docs/"));
    }

    void hides_the_trash_at_the_top_only_data() { add_backend_rows(); }
    // Only .wayfold-trash directly under the bucket is the trash. A folder of that name further
    // down is the user's own and has to stay visible.
    void hides_the_trash_at_the_top_only()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, ".wayfold-trash/20240301-080000-000000/x.txt", "x");
        server.put(BUCKET, "docs/.wayfold-trash/y.txt", "y");
        server.put(BUCKET, "docs/z.txt", "z");
        auto provider = provider_for(server);

        QCOMPARE(names(provider.list()), QStringList{"docs"});
        QCOMPARE(names(provider.list("docs")), (QStringList{".wayfold-trash", "z.txt"}));
    }

    void lists_folders_first_by_lower_case_name_data() { add_backend_rows(); }
    // Covers both kinds of folder at once: C exists through its marker, z only because a key lies
    // below it. In plain key order A.txt would come first of all; here both folders go ahead of
    // the files.
    void lists_folders_first_by_lower_case_name()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        for (const char* key : {"b.txt", "A.txt", "z/x.txt", "C/"})
            server.put(BUCKET, key, "1");
        auto provider = provider_for(server);

        const auto rows = provider.list();
        QCOMPARE(names(rows), (QStringList{"C", "z", "A.txt", "b.txt"}));
        QCOMPARE(rows.at(2).path, QStringLiteral("A.txt"));
        QCOMPARE(rows.at(2).size, 1);
        QCOMPARE(rows.at(1).path, QStringLiteral("z/"));
    }

    // Midnight UTC on 1 March has to read 08:00, since Singapore is eight hours ahead. S3 keeps no
    // creation time of its own, so without metadata the created column is a dash and not a copy of
    // the modified time.
    void shows_last_modified_in_singapore_time_without_metadata()
    {
        CloudAccountServer server(S3Backend::s3rver, {"bkt"});
        server.put(BUCKET, "docs/old.txt", "old");
        server.set_last_modified(BUCKET, "docs/old.txt", QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));
        auto provider = provider_for(server);

        const auto rows = provider.list("docs");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().modified, QStringLiteral("2024-03-01 08:00:00"));
        QCOMPARE(rows.first().created, QStringLiteral("-"));
        // The single lookup must give the same text as the listing, or an item would show two
        // different times.
        QCOMPARE(provider.get_modified("docs/old.txt"), QStringLiteral("2024-03-01 08:00:00"));
    }

    void a_download_tells_the_time_of_what_it_fetched_data()
    {
        QTest::addColumn<bool>("with_metadata");
        QTest::newRow("modified metadata") << true;
        QTest::newRow("last-modified only") << false;
    }

    // The time has to describe the very content that was downloaded. Both sources are tried: the
    // modified metadata where there is some, otherwise the object's Last-Modified.
    void a_download_tells_the_time_of_what_it_fetched()
    {
        QFETCH(bool, with_metadata);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "alpha",
                   with_metadata ? std::map<std::string, std::string>{{"modified", "2024-05-01 23:30:00"}}
                                 : std::map<std::string, std::string>{});
        const QString expected = with_metadata ? QStringLiteral("2024-05-01 23:30:00")
                                               : cvn::platform::time_text(server.last_modified(BUCKET, "docs/a.txt"));
        cvn::test::TempTree local;
        auto provider = provider_for(server);
        // Taken after the object is put and its time is read, so the difference further down
        // counts the download alone.
        const int seeded = server.own()->request_count();

        QCOMPARE(provider.download_file_and_time("docs/a.txt", local.path("a.txt")), expected);
        QCOMPARE(local.read("a.txt"), QByteArray("alpha"));
        // A single request means that content and time come from the same answer. With a second
        // request for the time, the object could be replaced in between and the new time be paired
        // with the old content.
        QCOMPARE(server.own()->request_count() - seeded, 1);
        QCOMPARE(provider.get_modified("docs/a.txt"), expected);
    }

    void shows_preserved_times_from_metadata_data() { add_backend_rows(); }
    // Four items for four cases: a file with metadata, a file without, a folder whose marker has
    // metadata, and a folder that exists only through a key below it.
    void shows_preserved_times_from_metadata()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "kept.txt", "k", {{"created", "2020-01-01 00:00:00"}, {"modified", "2021-02-03 04:05:06"}});
        server.put(BUCKET, "plain.txt", "p");
        server.put(BUCKET, "marked/", {}, {{"created", "2019-09-09 09:09:09"}, {"modified", "2019-10-10 10:10:10"}});
        server.put(BUCKET, "implicit/x.txt", "x");
        auto provider = provider_for(server);

        const auto rows = provider.list();
        const ProviderItem* kept = row_named(rows, "kept.txt");
        const ProviderItem* plain = row_named(rows, "plain.txt");
        const ProviderItem* marked = row_named(rows, "marked");
        const ProviderItem* implicit = row_named(rows, "implicit");
        // The rows are looked up by name, and a missing one gives null, so all four must be there
        // before any of them is read.
        QVERIFY(kept && plain && marked && implicit);
        QCOMPARE(kept->created, QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(kept->modified, QStringLiteral("2021-02-03 04:05:06"));
        QCOMPARE(plain->created, QStringLiteral("-"));
        // Without modified metadata the listing falls back to the server's Last-Modified, written
        // in the provider's time format.
        QCOMPARE(plain->modified, cvn::platform::time_text(server.last_modified(BUCKET, "plain.txt")));
        QCOMPARE(marked->created, QStringLiteral("2019-09-09 09:09:09"));
        QCOMPARE(marked->modified, QStringLiteral("2019-10-10 10:10:10"));
        // No object stands for this folder, so there is nothing to take a time from. The time of
        // x.txt must not be passed off as the folder's.
        QCOMPARE(implicit->created, QStringLiteral("-"));
        QCOMPARE(implicit->modified, QStringLiteral("-"));
        QCOMPARE(provider.get_modified("kept.txt"), QStringLiteral("2021-02-03 04:05:06"));
    }

    void upload_keeps_the_first_creation_time_data() { add_backend_rows(); }
    // An S3 PUT replaces an object together with its metadata. The provider therefore has to carry
    // the old created entry over to the new object, while modified takes the value given by the
    // caller.
    void upload_keeps_the_first_creation_time()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "old", {{"created", "2020-01-01 00:00:00"}});
        cvn::test::TempTree local;
        auto provider = provider_for(server);

        QVERIFY(provider.upload_file(local.make_file("a.txt", "new"), "docs/a.txt", "2024-05-05 10:00:00"));

        QCOMPARE(server.get(BUCKET, "docs/a.txt"), QByteArray("new"));
        QCOMPARE(metadata(server, "docs/a.txt", "created"), QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(metadata(server, "docs/a.txt", "modified"), QStringLiteral("2024-05-05 10:00:00"));
    }

    // Runs each backend on both sides of the multipart threshold, because metadata is sent by a
    // different request in each case: with the PUT itself, or with the request that starts the
    // multipart upload.
    void upload_of_a_new_object_is_created_now_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<qint64>("size");
        for (const auto& [name, backend] : cvn::test::s3_backends()) {
            QTest::addRow("%s, one request", name) << backend << qint64(3);
            // 8 MiB plus one byte is 8388609 bytes, the smallest size that lies above the 8 MiB
            // border this test works with.
            QTest::addRow("%s, multipart", name) << backend << qint64(8 * 1024 * 1024 + 1);
        }
    }

    // The creation time is the clock's, so the test can only bracket it: it reads the time before
    // and after the upload and accepts what lies between.
    void upload_of_a_new_object_is_created_now()
    {
        QFETCH(S3Backend, backend);
        QFETCH(qint64, size);
        CloudAccountServer server(backend, {"bkt"});
        cvn::test::TempTree local;
        const QByteArray content(size, 'u');
        auto provider = provider_for(server);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(provider.upload_file(local.make_file("n.bin", content), "new/n.bin"));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QString created = metadata(server, "new/n.bin", "created");
        QVERIFY2(within_now(created, before, after), qPrintable(created));
        // No modification time was passed, so none may be made up. The entry stays away, and
        // readers fall back to Last-Modified.
        QCOMPARE(metadata(server, "new/n.bin", "modified"), QStringLiteral("<none>"));
        QCOMPARE(server.get(BUCKET, "new/n.bin"), content);
        // A POST with the uploads parameter starts a multipart upload: one for the large row, none
        // for the small one. Only our own server keeps a request log, and own() is null for the
        // other backend.
        if (server.own())
            QCOMPARE(count_requests(*server.own(), "POST", "uploads"), size > 8 * 1024 * 1024 ? 1 : 0);
    }

    // With overwrite off the upload throws instead of returning false, and the object's old
    // content must still be there afterwards.
    void upload_without_overwrite_refuses_an_existing_object()
    {
        CloudAccountServer server(S3Backend::own, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "old");
        cvn::test::TempTree local;
        auto provider = provider_for(server);
        try {
            provider.upload_file(local.make_file("a.txt", "new"), "docs/a.txt", {}, {}, false);
            QFAIL("the object was replaced");
        } catch (const cvn::AlreadyExistsError& error) {
            QCOMPARE(error.message(), QStringLiteral("Destination already exists: docs/a.txt"));
        }
        QCOMPARE(server.get(BUCKET, "docs/a.txt"), QByteArray("old"));
    }

    void downloads_whole_objects_and_files_data() { add_backend_rows(); }
    // Fetches one object in ranges to a file and then whole into memory. Both results are compared
    // byte for byte, and the progress reports are checked along the way.
    void downloads_whole_objects_and_files()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        QByteArray content(3 * 1024 * 1024 + 5, '\0');
        // The pattern repeats every 253 bytes, which does not divide 1 MiB. The second part
        // therefore starts with another byte (249) than the first (0), and parts written in the
        // wrong place are noticed.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 % 253);
        server.put(BUCKET, "big.bin", content);
        cvn::test::TempTree local;
        // Ranged parts of 1 MiB instead of 8, so that a small object takes several.
        auto limits = cvn::cloud::TransferLimits::built_in_account();
        // The threshold has to come down together with the part size; at 8 MiB this object of 3
        // MiB and 5 bytes would not count as large.
        limits.multipart_threshold = limits.part_size = 1024 * 1024;
        auto provider = provider_for(server, limits);

        qint64 reported = 0;
        qint64 reported_total = -1;
        cvn::OperationContext context;
        // The size is unknown (-1) until the first range's answer tells it;
        // a report repeats its count only to bring that size.
        context.progress = [&](qint64 done, qint64 total) {
            // QVERIFY in a lambda leaves only the lambda. The download goes on, but the test is
            // still marked as failed.
            QVERIFY(total == -1 || total == qint64(content.size()));
            QVERIFY(done > reported || (done == reported && total != reported_total));
            reported = done;
            reported_total = total;
        };
        const QString target = local.path("new/folder/big.bin");
        QVERIFY(provider.download_file("big.bin", target, context));
        QCOMPARE(local.read("new/folder/big.bin"), content);
        // The last report has to reach the full size; counts that only rise could still stop short
        // of it.
        QCOMPARE(reported, qint64(content.size()));
        QCOMPARE(reported_total, qint64(content.size()));
        QCOMPARE(provider.download("big.bin"), content);
        // 3145733 bytes in parts of 1 MiB make three full ranges and one of 5 bytes, so four. The
        // in-memory download has already run by now, so this also shows that it asks for no range.
        if (server.own())
            QCOMPARE(count_requests(*server.own(), "GET", {}, "range"), 4);
    }

    void creates_folder_markers_data() { add_backend_rows(); }
    // Follows one marker through three calls: made, refused because it exists, and replaced with
    // overwrite on.
    void creates_folder_markers()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        auto provider = provider_for(server);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(provider.create_folder("new", "2024-01-02 03:04:05"));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(server.keys(BUCKET), QStringList{"new/"});
        const QString created = metadata(server, "new/", "created");
        QVERIFY2(within_now(created, before, after), qPrintable(created));
        QCOMPARE(metadata(server, "new/", "modified"), QStringLiteral("2024-01-02 03:04:05"));

        // An existing folder gives false, unlike an upload without overwrite, which throws.
        // Callers can thus tell a new folder from one that was there already.
        QVERIFY(!provider.create_folder("new"));
        QVERIFY(provider.create_folder("new", "2025-01-01 00:00:00", {}, true));
        // Replacing the marker follows the same rule as replacing a file: created stays the exact
        // text of the first call, and only modified changes.
        QCOMPARE(metadata(server, "new/", "created"), created);
        QCOMPARE(metadata(server, "new/", "modified"), QStringLiteral("2025-01-01 00:00:00"));
    }

    void tells_what_exists_data() { add_backend_rows(); }
    // A path exists if it is the top level, an object, a marker, or a folder implied by a deeper
    // key.
    void tells_what_exists()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "file.txt", "f");
        server.put(BUCKET, "marked/");
        server.put(BUCKET, "a/bc/x", "x");
        auto provider = provider_for(server);

        QVERIFY(provider.exists(""));
        QVERIFY(provider.exists("file.txt"));
        QVERIFY(provider.exists("marked"));
        QVERIFY(provider.exists("a"));
        QVERIFY(provider.exists("a/bc"));
        // a/b is the beginning of the key a/bc/x but not a folder. The lookup must search for a/b/
        // with the slash, or half a name would count as existing.
        QVERIFY(!provider.exists("a/b"));
        QVERIFY(!provider.exists("missing"));
    }

    void lists_a_tree_below_a_folder_data() { add_backend_rows(); }
    // Of the five keys, f/ is the folder asked for and fx/c only shares its first letter, so three
    // entries are left, in key order.
    void lists_a_tree_below_a_folder()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        for (const char* key : {"f/", "f/a", "f/sub/", "f/sub/b", "fx/c"})
            server.put(BUCKET, key, "1");
        auto provider = provider_for(server);

        const auto entries = provider.list_tree("f");
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).key, QStringLiteral("f/a"));
        QCOMPARE(entries.at(0).relative, QStringLiteral("a"));
        QVERIFY(!entries.at(0).is_dir);
        QCOMPARE(entries.at(0).size, 1);
        // The key of a subfolder keeps the slash, as it is the marker's real key, while the
        // relative path drops it and is_dir carries that information.
        QCOMPARE(entries.at(1).key, QStringLiteral("f/sub/"));
        QCOMPARE(entries.at(1).relative, QStringLiteral("sub"));
        QVERIFY(entries.at(1).is_dir);
        QCOMPARE(entries.at(2).relative, QStringLiteral("sub/b"));
        // The server set this time on its own, so the test checks only that it is in the format
        // the rest of the program can parse.
        QVERIFY(cvn::platform::parse_time_text(entries.at(2).modified).has_value());
        // Without an argument the tree starts at the top, where no key is the folder's own marker,
        // so all five are entries.
        QCOMPARE(provider.list_tree().size(), 5);
    }

    void searches_names_outside_the_trash_data() { add_backend_rows(); }
    // Matches item names, not whole paths, and ignores case. Folders are found as well, even those
    // that exist only as part of a key.
    void searches_names_outside_the_trash()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/Report.pdf", "r", {{"created", "2020-01-01 00:00:00"}});
        server.put(BUCKET, "docs/old/report.pdf.bak", "b");
        server.put(BUCKET, "pics/");
        server.put(BUCKET, "pics/sun.jpg", "s");
        server.put(BUCKET, ".wayfold-trash/20240301-080000-000000/docs/report.pdf", "t");
        auto provider = provider_for(server);

        // The spaces around the text are cut off and case does not count. The third report.pdf
        // lies in the trash and must not be found.
        const auto reports = provider.search("  REPORT ");
        QCOMPARE(names(reports), (QStringList{"Report.pdf", "report.pdf.bak"}));
        QCOMPARE(reports.at(0).path, QStringLiteral("docs/Report.pdf"));
        QCOMPARE(reports.at(0).location, QStringLiteral("docs"));
        QCOMPARE(reports.at(0).created, QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(reports.at(1).location, QStringLiteral("docs/old"));
        QCOMPARE(reports.at(1).created, QStringLiteral("-"));

        // With a wildcard the pattern has to fit the whole name, so report.pdf.bak drops out,
        // although the plain text search above found it.
        QCOMPARE(names(provider.search("*.pdf")), QStringList{"Report.pdf"});

        const auto folders = provider.search("o");
        // The letter also occurs in the two report files, which come after the folders, so only
        // the first two rows are compared.
        QCOMPARE(names(folders).mid(0, 2), (QStringList{"docs", "old"}));
        QCOMPARE(folders.at(0).location, QStringLiteral("/"));
        // Here the path of a folder has no trailing slash, unlike in list(), where it is docs/.
        QCOMPARE(folders.at(1).path, QStringLiteral("docs/old"));
        QCOMPARE(folders.at(1).modified, QStringLiteral("-"));

        const auto pics = provider.search("pics");
        // pics/sun.jpg has the text in its path but not in its name, so the folder is the only
        // hit.
        QCOMPARE(pics.size(), 1);
        QVERIFY(pics.first().is_dir);
        QCOMPARE(pics.first().modified, cvn::platform::time_text(server.last_modified(BUCKET, "pics/")));
        // Text of blanks alone is empty after trimming. It gives no rows, rather than matching
        // every object in the bucket.
        QVERIFY(provider.search("   ").isEmpty());
    }

    // Cancelling must take effect between the pages of a listing, not only after the last one.
    void a_cancelled_search_stops_within_a_page()
    {
        CloudAccountServer server(S3Backend::own, {"bkt"});
        S3TestServer& own = *server.own();
        // At 1000 keys a page, 2500 objects need three pages. Four digits with leading zeros make
        // the names f0000 to f2499.
        for (int i = 0; i < 2500; ++i)
            own.put_object("bkt", QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')).toStdString(), "x");
        // Both values are atomic because the server's hook changes them while the search is under
        // way and reads the flag.
        std::atomic_bool cancel{false};
        std::atomic<int> pages{0};
        cvn::test::RequestSelector listings;
        listings.count = 100;
        listings.method = "GET";
        listings.query_param = "list-type";
        // The cancel comes while the second page is asked for.
        own.before(listings, [&] {
            if (++pages == 2)
                cancel = true;
        });
        auto provider = provider_for(server);
        QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled,
                                 provider.search("f1", cvn::OperationContext::watching(cancel)));
        // The flag is set during the second request, so a third one would mean that the search
        // went on after the cancel.
        QCOMPARE(pages.load(), 2);

        // Control: uncancelled, the same search reads all three pages.
        cancel = false;
        // Starts well past 2, so the hook, which is still in place, does not cancel this run.
        // Three more pages bring the count to 13.
        pages = 10;
        // The names that contain f1 are f1000 to f1999, spread over the second page and its
        // neighbours only as the listing cuts them; a search that missed a page would come out
        // short.
        QCOMPARE(provider.search("f1").size(), 1000);
        QCOMPARE(pages.load(), 13);
    }

    // Each page gives the same object again under a token never seen before:
    // the search fails at the second page instead of listing for ever.
    void a_listing_that_gives_an_object_again_fails_the_search()
    {
        CloudAccountServer server(S3Backend::own, {"bkt"});
        S3TestServer& own = *server.own();
        std::atomic<int> pages{0};
        cvn::test::RequestSelector listings;
        listings.count = 1000;
        listings.method = "GET";
        listings.query_param = "list-type";
        // Every answer claims that there is more and gives a new token: 1, then 2, and so on. A
        // guard against repeated tokens would not notice, so the repeated key has to be what ends
        // the listing.
        own.answer_with(listings, [&](const std::string&) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>bkt</Name>"
                   "<KeyCount>1</KeyCount><IsTruncated>true</IsTruncated><Contents><Key>a.pdf</Key><Size>1</Size>"
                   "<LastModified>2026-01-01T00:00:00.000Z</LastModified><ETag>\"0\"</ETag></Contents>"
                   "<NextContinuationToken>"
                + std::to_string(++pages) + "</NextContinuationToken></ListBucketResult>";
        });
        auto provider = provider_for(server);
        try {
            provider.search("pdf");
            QFAIL("the search succeeded");
        } catch (const cvn::s3::ServiceError& error) {
            QCOMPARE(error.code(), std::string("MalformedResponse"));
        }
        // The first page is valid by itself; only the second one shows the repetition, so exactly
        // two requests are needed to find it.
        QCOMPARE(pages.load(), 2);
    }

    // S3 accepts at most 1000 keys in one DeleteObjects request, so 2500 objects need batches of
    // 1000, 1000 and 500.
    void deletes_a_large_folder_in_batches_of_1000()
    {
        CloudAccountServer server(S3Backend::own, {"bkt"});
        S3TestServer& own = *server.own();
        for (int i = 0; i < 2500; ++i)
            own.put_object("bkt", QStringLiteral("big/f%1").arg(i, 4, 10, QLatin1Char('0')).toStdString(), "x");
        // Begins with "big" but not with "big/", so it must survive the delete. It is also the
        // extra 1 in the counts below.
        own.put_object("bkt", "bigger/kept", "x");
        std::mutex mutex;
        std::vector<std::size_t> remaining_before_each;
        cvn::test::RequestSelector deletes;
        deletes.count = 100;
        deletes.method = "POST";
        deletes.query_param = "delete";
        own.before(deletes, [&] {
            // Counted before the lock is taken, so the mutex guards nothing but the vector and is
            // not held during a call into the server.
            const std::size_t remaining = own.keys("bkt").size();
            std::lock_guard lock(mutex);
            remaining_before_each.push_back(remaining);
        });
        auto provider = provider_for(server);

        QVERIFY(provider.delete_item("big"));

        QCOMPARE(count_requests(own, "POST", "delete"), 3);
        std::lock_guard lock(mutex);
        // 2500 objects and the sibling make 2501; each later count is 1000 lower. The batches thus
        // go out one after the other, each only when the one before has taken effect.
        QCOMPARE(remaining_before_each, (std::vector<std::size_t>{2501, 1501, 501}));
        QCOMPARE(server.keys(BUCKET), QStringList{"bigger/kept"});
    }

    // The index decides the batch: 0 lies in the first, 1500 in the second (1000 to 1999), 2499 in
    // the third. The second column expects that no batch follows the one with the failure.
    void a_key_that_fails_to_delete_fails_the_delete_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("batches_sent");
        QTest::newRow("first batch") << 0 << 1;
        QTest::newRow("middle batch") << 1500 << 2;
        QTest::newRow("last batch") << 2499 << 3;
    }

    // DeleteObjects can succeed as a request and still report single keys as failed. The provider
    // has to read those out of the answer and throw, or a half-deleted folder would pass for a
    // deleted one.
    void a_key_that_fails_to_delete_fails_the_delete()
    {
        QFETCH(int, failing);
        QFETCH(int, batches_sent);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        S3TestServer& own = *server.own();
        for (int i = 0; i < 2500; ++i)
            own.put_object("bkt", QStringLiteral("big/f%1").arg(i, 4, 10, QLatin1Char('0')).toStdString(), "x");
        // Must be built exactly like the keys above. The leading zeros make key order equal number
        // order; without them f10 would come before f2 and the index would no longer tell the
        // batch.
        const std::string failing_key = QStringLiteral("big/f%1").arg(failing, 4, 10, QLatin1Char('0')).toStdString();
        own.fail_delete_key("bkt", failing_key, "AccessDenied", "Access Denied");
        auto provider = provider_for(server);

        try {
            provider.delete_item("big");
            QFAIL("a key that was not deleted was reported as deleted");
        } catch (const cvn::s3::DeleteObjectsError& error) {
            QCOMPARE(error.failures().size(), std::size_t(1));
            QCOMPARE(error.failures().front().key, failing_key);
        }
        QVERIFY(own.object("bkt", failing_key).has_value());
        // Together with the key still being there, this shows that the delete stops at the batch
        // that failed.
        QCOMPARE(count_requests(own, "POST", "delete"), batches_sent);
    }

    // Three spellings that all map to the empty path. For delete or trash that would mean the
    // whole bucket, so each has to be refused and not taken as a folder without a name.
    void refuses_to_remove_the_top_level_data()
    {
        QTest::addColumn<ProviderCall>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete empty") << ProviderCall([](CloudProvider& p) { p.delete_item(""); })
                                      << "folder not allowed to be deleted";
        QTest::newRow("delete slash") << ProviderCall([](CloudProvider& p) { p.delete_item("/./"); })
                                      << "folder not allowed to be deleted";
        // The message of trash starts with a capital letter and that of delete does not. The test
        // compares the exact text, so the two must not be unified on one side only.
        QTest::newRow("trash empty") << ProviderCall([](CloudProvider& p) { p.trash("\\"); })
                                     << "Folder not allowed to be deleted";
    }

    void refuses_to_remove_the_top_level()
    {
        QFETCH(ProviderCall, call);
        QFETCH(QString, message);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        server.put(BUCKET, "kept.txt", "k");
        // Read after the object is put, so the later comparison shows that the refusal itself
        // sends nothing.
        const int before = server.own()->request_count();
        auto provider = provider_for(server);
        try {
            call(provider);
            QFAIL("the top level was removed");
        } catch (const cvn::PermissionError& error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(server.own()->request_count(), before);
        QCOMPARE(server.keys(BUCKET), QStringList{"kept.txt"});
    }

    void nothing_to_delete_or_move_gives_false_data() { add_backend_rows(); }
    // A missing source is an ordinary result, not an error. The sibling missingx is there because
    // a search by bare prefix would find it and wrongly act on it.
    void nothing_to_delete_or_move_gives_false()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "missingx", "sibling");
        auto provider = provider_for(server);
        QVERIFY(!provider.delete_item("missing"));
        QVERIFY(!provider.trash("missing"));
        QVERIFY(!provider.copy_item("missing", "copy"));
        QVERIFY(!provider.move("missing", "moved", true));
        QCOMPARE(server.keys(BUCKET), QStringList{"missingx"});
    }

    void a_sibling_sharing_the_name_prefix_survives_data() { add_backend_rows(); }
    // Both a/bc/x and a/b.txt begin with a/b. Moving or deleting the folder a/b may touch only
    // keys that begin with a/b/. Each object holds its own key as content, so a mixed-up object
    // would be noticed.
    void a_sibling_sharing_the_name_prefix_survives()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        for (const char* key : {"a/b/x", "a/b/y", "a/bc/x", "a/b.txt"})
            server.put(BUCKET, key, key);
        auto provider = provider_for(server);

        QVERIFY(provider.move("a/b", "a/moved", true));
        QCOMPARE(server.keys(BUCKET), (QStringList{"a/b.txt", "a/bc/x", "a/moved/x", "a/moved/y"}));
        QVERIFY(provider.delete_item("a/moved"));
        QCOMPARE(server.keys(BUCKET), (QStringList{"a/b.txt", "a/bc/x"}));
        QCOMPARE(server.get(BUCKET, "a/bc/x"), QByteArray("a/bc/x"));
    }

    void moving_a_file_leaves_a_folder_of_the_same_name_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<bool>("to_trash");
        for (const auto& [name, backend] : cvn::test::s3_backends()) {
            QTest::addRow("%s, move", name) << backend << false;
            QTest::addRow("%s, trash", name) << backend << true;
        }
    }

    // S3 allows an object x next to keys below x/. When both exist, the path x means the file, and
    // the folder's content has to stay where it is.
    void moving_a_file_leaves_a_folder_of_the_same_name()
    {
        QFETCH(S3Backend, backend);
        QFETCH(bool, to_trash);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "x", "the file");
        server.put(BUCKET, "x/y", "inside the folder");
        auto provider = provider_for(server);

        QVERIFY(to_trash ? provider.trash("x") : provider.move("x", "z", true));

        const QStringList keys = server.keys(BUCKET);
        QVERIFY2(keys.contains("x/y"), qPrintable(keys.join(", ")));
        QCOMPARE(server.get(BUCKET, "x/y"), QByteArray("inside the folder"));
        QVERIFY(!keys.contains("x"));
        // Two keys are left: x/y and the moved file. More would mean that the folder was copied
        // along with it.
        QCOMPARE(keys.size(), 2);
        // The keys are sorted and a dot comes before a letter, so the trashed file is the first
        // one.
        const QString moved = to_trash ? keys.first() : QStringLiteral("z");
        QCOMPARE(server.get(BUCKET, moved), QByteArray("the file"));
    }

    void trashes_under_a_stamped_folder_data() { add_backend_rows(); }
    // Trashing is a move to .wayfold-trash, a stamp folder and then the full original path, which
    // is what restoring later relies on. Content and metadata go along.
    void trashes_under_a_stamped_folder()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "a", {{"created", "2020-01-01 00:00:00"}});
        auto provider = provider_for(server);

        QVERIFY(provider.trash("docs/a.txt"));

        const QStringList keys = server.keys(BUCKET);
        QCOMPARE(keys.size(), 1);
        QVERIFY2(TRASHED_A_TXT.match(keys.first()).hasMatch(), qPrintable(keys.first()));
        QCOMPARE(server.get(BUCKET, keys.first()), QByteArray("a"));
        QCOMPARE(metadata(server, keys.first(), "created"), QStringLiteral("2020-01-01 00:00:00"));
        // The only object left lies in the trash, which the top listing hides, so the bucket looks
        // empty to the user.
        QCOMPARE(names(provider.list()), QStringList{});
    }

    void restores_a_deep_path_beside_what_remains_data() { add_backend_rows(); }
    // Trashes one of two files, so that the original folder docs still exists when the restore is
    // tried, first for the whole stamp folder and then for the single file.
    void restores_a_deep_path_beside_what_remains()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "a");
        server.put(BUCKET, "docs/b.txt", "b");
        auto provider = provider_for(server);
        QVERIFY(provider.trash("docs/a.txt"));
        const QString trashed = trashed_key(server);
        // Takes the first two components: .wayfold-trash/STAMP/docs/a.txt gives
        // .wayfold-trash/STAMP.
        const QString stamp_folder = trashed.section(u'/', 0, 1);

        try {
            // Restoring the stamp folder brings back what lies directly in it, here docs. As docs
            // still exists through b.txt, the call refuses instead of merging the two.
            provider.restore_from_trash(stamp_folder);
            QFAIL("restored over an existing folder");
        } catch (const cvn::AlreadyExistsError& error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot restore because an item already exists at: docs"));
        }
        // The refusal must come before anything is moved: the trashed file is still in place and
        // docs has gained nothing.
        QCOMPARE(server.keys(BUCKET), (QStringList{trashed, "docs/b.txt"}));

        // Given the full key, only docs/a.txt itself has to be free. That its folder exists is no
        // obstacle.
        QVERIFY(provider.restore_from_trash(trashed));
        QCOMPARE(server.keys(BUCKET), (QStringList{"docs/a.txt", "docs/b.txt"}));
        QCOMPARE(server.get(BUCKET, "docs/a.txt"), QByteArray("a"));
    }

    void restores_a_whole_stamp_folder_data() { add_backend_rows(); }
    // The whole of docs went into the trash, so nothing is in the way of the stamp folder. The
    // slash at the end must not change what the path means.
    void restores_a_whole_stamp_folder()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "docs/a.txt", "a");
        server.put(BUCKET, "docs/sub/b.txt", "b");
        auto provider = provider_for(server);
        QVERIFY(provider.trash("docs"));
        const QString stamp_folder = trashed_key(server).section(u'/', 0, 1);

        QVERIFY(provider.restore_from_trash(stamp_folder + u'/'));
        QCOMPARE(server.keys(BUCKET), (QStringList{"docs/a.txt", "docs/sub/b.txt"}));
    }

    // The trash folder itself names no item to restore, and the look-alike shows that the check
    // needs the complete folder name, not just its first letters.
    void restores_only_from_the_trash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("outside") << "docs/a.txt";
        QTest::newRow("the trash itself") << ".wayfold-trash";
        QTest::newRow("a look-alike") << ".wayfold-trashed/s/docs/a.txt";
    }

    // The path alone decides, so the refusal costs no request, even though none of these objects
    // exists.
    void restores_only_from_the_trash()
    {
        QFETCH(QString, path);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        auto provider = provider_for(server);
        try {
            provider.restore_from_trash(path);
            QFAIL("restored from outside the trash");
        } catch (const cvn::ValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("The selected item is not in Cloud Trash"));
        }
        QCOMPARE(server.own()->request_count(), 0);
    }

    void copies_a_folder_with_its_marker_and_metadata_data() { add_backend_rows(); }
    // A folder in S3 is nothing but keys with a common prefix, so each object is copied by itself.
    // The marker is one of them and has to take its metadata along, or the copy would lose the
    // folder's times.
    void copies_a_folder_with_its_marker_and_metadata()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "src/", {}, {{"created", "2019-01-01 00:00:00"}});
        server.put(BUCKET, "src/a", "a", {{"modified", "2020-01-01 00:00:00"}});
        server.put(BUCKET, "src/sub/b", "b");
        auto provider = provider_for(server);

        QVERIFY(provider.copy_item("src", "dst/"));

        QCOMPARE(server.keys(BUCKET), (QStringList{"dst/", "dst/a", "dst/sub/b", "src/", "src/a", "src/sub/b"}));
        QCOMPARE(metadata(server, "dst/", "created"), QStringLiteral("2019-01-01 00:00:00"));
        QCOMPARE(metadata(server, "dst/a", "modified"), QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(server.get(BUCKET, "dst/sub/b"), QByteArray("b"));
    }

    void without_overwrite_an_existing_destination_is_refused_data()
    {
        QTest::addColumn<ProviderCall>("call");
        QTest::newRow("copy") << ProviderCall([](CloudProvider& p) { p.copy_item("a.txt", "dst", false); });
        QTest::newRow("move") << ProviderCall([](CloudProvider& p) { p.move("a.txt", "dst", false); });
    }

    // The source is a file and dst only a folder implied by dst/inner. Their keys would not
    // collide, yet the name is taken and the call must be refused.
    void without_overwrite_an_existing_destination_is_refused()
    {
        QFETCH(ProviderCall, call);
        CloudAccountServer server(S3Backend::own, {"bkt"});
        server.put(BUCKET, "a.txt", "a");
        server.put(BUCKET, "dst/inner", "d");
        auto provider = provider_for(server);
        try {
            call(provider);
            QFAIL("the destination was replaced");
        } catch (const cvn::AlreadyExistsError& error) {
            QCOMPARE(error.message(), QStringLiteral("Destination already exists: dst"));
        }
        QCOMPARE(server.keys(BUCKET), (QStringList{"a.txt", "dst/inner"}));
    }

    // A move of a folder first copies everything and deletes the sources only once every copy has
    // succeeded. One failed copy must therefore leave all sources in place.
    void a_failed_copy_keeps_every_source()
    {
        CloudAccountServer server(S3Backend::own, {"bkt"});
        for (int i = 0; i < 12; ++i)
            server.put(BUCKET, QStringLiteral("src/f%1").arg(i), "x");
        S3TestServer& own = *server.own();
        cvn::test::RequestSelector third_copy;
        // Armed after the sources are put, so the third PUT it meets is one of the copies made by
        // the move.
        third_copy.nth = 3;
        third_copy.method = "PUT";
        own.fail(third_copy, 403, "AccessDenied", "Access Denied");
        auto provider = provider_for(server);

        QVERIFY_THROWS_EXCEPTION(cvn::s3::ServiceError, provider.move("src", "dst", true));

        // Counts the sources alone. Copies that succeeded before the failure may lie under dst,
        // and the test makes no demand on them.
        int sources = 0;
        for (const QString& key : server.keys(BUCKET))
            sources += key.startsWith(u"src/") ? 1 : 0;
        QCOMPARE(sources, 12);
        QCOMPARE(count_requests(own, "POST", "delete"), 0);
    }

    void large_objects_are_copied_in_parts_data()
    {
        QTest::addColumn<ProviderCall>("call");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("source_kept");
        QTest::newRow("copy") << ProviderCall([](CloudProvider& p) { p.copy_item("big.bin", "copy.bin"); })
                              << "copy.bin" << true;
        QTest::newRow("rename") << ProviderCall([](CloudProvider& p) { p.move("big.bin", "renamed.bin", false); })
                                << "renamed.bin" << false;
        // The key of the trashed object holds a stamp and cannot be written down here; the empty
        // destination tells the test to look it up.
        QTest::newRow("trash") << ProviderCall([](CloudProvider& p) { p.trash("big.bin"); }) << "" << false;
    }

    // Copy, rename and trash all have to switch to a multipart copy above the limit, since a
    // rename and a trash are a copy followed by a delete.
    void large_objects_are_copied_in_parts()
    {
        QFETCH(ProviderCall, call);
        QFETCH(QString, destination);
        QFETCH(bool, source_kept);
        // CopyObject's limit and the parts scaled down from 5 GiB and 512 MiB;
        // the server refuses CopyObject above the limit, as S3 does.
        const std::size_t limit = 2 * 1024 * 1024;
        cvn::test::S3TestServerOptions options;
        options.max_copy_size = limit;
        options.min_part_size = 1024 * 1024;
        CloudAccountServer server(S3Backend::own, {"bkt"}, options);
        // 3145723 bytes are more than the limit of 2 MiB and make three parts of at most 1 MiB,
        // the last one 5 bytes short.
        QByteArray content(3 * 1024 * 1024 - 5, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 251);
        server.put(BUCKET, "big.bin", content, {{"created", "2020-01-01 00:00:00"}});
        auto limits = cvn::cloud::TransferLimits::built_in_account();
        limits.single_copy_limit = limit;
        limits.copy_part_size = 1024 * 1024;
        auto provider = provider_for(server, limits);

        call(provider);

        const QString target = destination.isEmpty() ? trashed_key(server) : destination;
        QVERIFY2(!target.isEmpty(), qPrintable(server.keys(BUCKET).join(", ")));
        QCOMPARE(server.get(BUCKET, target), content);
        // A multipart copy does not take over metadata by itself as CopyObject does. It has to be
        // read from the source and given when the upload is started.
        QCOMPARE(metadata(server, target, "created"), QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(server.keys(BUCKET).contains("big.bin"), source_kept);
        QCOMPARE(copy_object_requests(*server.own()), 0);
        QCOMPARE(count_requests(*server.own(), "PUT", "partNumber", "x-amz-copy-source"), 3);
        // Parts of an upload that is never completed or aborted stay stored in S3, so none may be
        // left open.
        QVERIFY(server.own()->unfinished_uploads().empty());
    }

    void a_move_onto_itself_keeps_the_object_data() { add_backend_rows(); }
    // A move is a copy and then a delete of the source. With both on the same key the delete would
    // remove the only object, so the provider has to recognise equal paths after mapping and do
    // nothing.
    void a_move_onto_itself_keeps_the_object()
    {
        QFETCH(S3Backend, backend);
        CloudAccountServer server(backend, {"bkt"});
        server.put(BUCKET, "a.txt", "a");
        server.put(BUCKET, "f/x", "x");
        auto provider = provider_for(server);

        QVERIFY(provider.move("a.txt", "./a.txt", true));
        QVERIFY(provider.move("f", "f/", true));
        // The destination lies inside the source, so the folder would be moved into a part of
        // itself. This is refused as an invalid argument and not treated like the harmless cases
        // above.
        QVERIFY_THROWS_EXCEPTION(cvn::ValueError, provider.move("f", "f/inner", true));

        QCOMPARE(server.keys(BUCKET), (QStringList{"a.txt", "f/x"}));
        QCOMPARE(server.get(BUCKET, "a.txt"), QByteArray("a"));
    }
};

CVN_TEST_MAIN(TestCloudProvider)
#include "tst_cloud_provider.moc"
