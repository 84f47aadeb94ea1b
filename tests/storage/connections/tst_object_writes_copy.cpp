// Copies and moves inside a connection: nothing lands inside its own source or
// over what is there, a source that changed stops the copy or keeps itself,
// and the loser of a race hears which side moved.
#include "storage/connections/object_writes.h"

#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/writable_connection.h"

using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;
using cvn::test::user_error_text;
using cvn::test::WritableConnection;

namespace {

// INSIDE also answers a copy of a folder onto itself. TAKEN is worded differently from the text an
// upload gives for a taken name, so the two can't be swapped.
const QString INSIDE = "Choose a different destination outside the source folder.";
const QString TAKEN = "Destination exists. Existing cloud files are not overwritten.";
const QString CHANGED = "Source changed during transfer. Remaining source files were retained.";

// Three objects: the folder's own marker, a file, and a file one level down. "docs/sub" gets no
// marker, so it exists only through "docs/sub/b.txt", and a copy of the whole folder makes three
// puts.
void seed_docs(S3TestServer& server)
{
    server.put_object("photos", "docs/", "");
    server.put_object("photos", "docs/a.txt", "alpha");
    server.put_object("photos", "docs/sub/b.txt", "beta");
}

// Keeps log order and matches the method exactly. Server-side copies are PUT requests, so asking
// for "PUT" finds copies as well as uploads.
std::vector<LoggedRequest> requests_of(const S3TestServer& server, const std::string& method)
{
    std::vector<LoggedRequest> found;
    for (const LoggedRequest& request : server.requests()) {
        if (request.method == method)
            found.push_back(request);
    }
    return found;
}

}  // namespace

// A move is tested as a copy followed by a delete of the source, and most tests rig the server to
// change something between two of those requests. Afterwards both sides are read directly from the
// server: the destination shows whether the copy landed, the source whether the delete was held
// back.
class TestObjectWritesCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_is_copied_beside_but_never_into_itself_data() { cvn::test::vendor_rows(); }

    void a_folder_is_copied_beside_but_never_into_itself()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        seed_docs(server);
        const auto provider = connection.provider();

        // "docs/sub/x" lies below the source and would grow the tree while it is being copied;
        // "docs" onto itself is the edge of the same rule. Both must fail before the first put.
        QCOMPARE(user_error_text([&] { provider->copy_item("docs", "docs/sub/x"); }), INSIDE);
        QCOMPARE(user_error_text([&] { provider->copy_item("docs", "docs"); }), INSIDE);
        QVERIFY(requests_of(server, "PUT").empty());

        // "docs2" begins with the letters of "docs" but isn't inside it. A prefix test without the
        // closing slash would wrongly refuse this copy.
        QVERIFY(provider->copy_item("docs", "docs2"));
        QCOMPARE(server.object("photos", "docs2/a.txt")->data, std::string("alpha"));
        QCOMPARE(server.object("photos", "docs2/sub/b.txt")->data, std::string("beta"));
        QVERIFY(server.object("photos", "docs2/"));
        QVERIFY(server.object("photos", "docs/a.txt"));
        const auto copies = requests_of(server, "PUT");
        // One copy each for "docs2/", "docs2/a.txt" and "docs2/sub/b.txt".
        QCOMPARE(copies.size(), std::size_t(3));
        for (const LoggedRequest& copy : copies) {
            // The condition on the source ties the copy to the object that was looked at. Without
            // it, a source replaced in between would be copied unnoticed.
            QVERIFY(!copy.header("x-amz-copy-source-if-match").empty());
            // The condition on the destination travels in a different header for each vendor: S3
            // takes if-none-match, R2 takes cf-copy-destination-if-none-match, and B2 is sent
            // neither.
            QCOMPARE(QString::fromStdString(copy.header("if-none-match")), kind == u"s3" ? "*" : "");
            QCOMPARE(QString::fromStdString(copy.header("cf-copy-destination-if-none-match")),
                     kind == u"r2" ? "*" : "");
        }
        // The destination now exists from the first copy. B2 must refuse it too, although its
        // copies carry no condition on the destination.
        QCOMPARE(user_error_text([&] { provider->copy_item("docs", "docs2"); }), TAKEN);
    }

    void a_large_copy_lands_only_where_nothing_is_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("appears");
        for (const char* kind : {"r2", "s3"}) {
            QTest::addRow("%s onto a free path", kind) << kind << false;
            QTest::addRow("%s, the destination appearing before completion", kind) << kind << true;
        }
    }

    // Past the single-copy limit the client copies in parts, and only the
    // completion can refuse a destination that appeared meanwhile.
    void a_large_copy_lands_only_where_nothing_is()
    {
        QFETCH(QString, kind);
        QFETCH(bool, appears);
        cvn::UploadLimits limits = cvn::test::SMALL_PARTS;
        // With the limit at 1 MiB the 2 MiB source is too large for a single copy, yet it fits in
        // one part. That is why one part copy and one completion are expected at the end.
        limits.single_copy_limit = 1024 * 1024;
        WritableConnection connection(kind, {}, limits);
        auto& server = connection.server();
        const std::string data(2 * 1024 * 1024, 'x');
        server.put_object("photos", "big.bin", data);
        // A POST with uploadId is the completion; the one that opens an upload carries "uploads"
        // instead. The rival object thus appears after the part has been copied.
        if (appears)
            server.before({.method = "POST", .query_param = "uploadId"},
                          [&] { server.put_object("photos", "copy.bin", "theirs"); });
        const auto provider = connection.provider();

        // The text is empty when nothing was thrown, so the same call serves the row that succeeds
        // and the row that fails.
        const QString message = user_error_text([&] { provider->copy_item("big.bin", "copy.bin"); });

        QCOMPARE(message, appears ? TAKEN : QString());
        QCOMPARE(server.object("photos", "copy.bin")->data, appears ? std::string("theirs") : data);
        // This holds for both rows: a refused completion must be followed by an abort, or the
        // copied part would stay behind in an open upload.
        QVERIFY(server.unfinished_uploads().empty());
        int part_copies = 0;
        int completions = 0;
        for (const LoggedRequest& request : server.requests()) {
            // The copy-source header tells a part copied within the service from a part sent with
            // a body.
            part_copies += request.has_query_param("partNumber") && request.has_header("x-amz-copy-source");
            if (request.method == "POST" && request.has_query_param("uploadId")) {
                ++completions;
                QCOMPARE(request.header("if-none-match"), std::string("*"));
            }
        }
        QCOMPARE(part_copies, 1);
        // A refused completion must not be sent again, so one is expected even when the
        // destination was taken.
        QCOMPARE(completions, 1);
    }

    // All buckets is for Backblaze B2 only.
    void a_folder_moves_to_another_bucket()
    {
        WritableConnection connection("b2", {{"all_buckets", "true"}, {"bucket", ""}});
        auto& server = connection.server();
        // The target bucket is made with the same mode as the connection's own vendor.
        server.create_bucket("archive", connection.vendor.bucket_mode());
        seed_docs(server);
        const auto provider = connection.provider();

        QVERIFY(provider->move("photos/docs", "archive/docs"));
        // The marker and the nested file keep their places under the new folder. Only once no key
        // below "docs" is left does the folder stop existing, since a single leftover would keep
        // it alive.
        QCOMPARE(server.keys("archive"), (std::vector<std::string>{"docs/", "docs/a.txt", "docs/sub/b.txt"}));
        QVERIFY(server.keys("photos").empty());
        QVERIFY(!provider->exists("photos/docs"));
    }

    // Backblaze B2 has no destination test on a copy: there the exists test is the only guard.
    void a_destination_that_appears_after_its_test_is_kept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("conflict_409");
        for (const char* kind : {"r2", "s3"}) {
            QTest::addRow("%s, another's appears", kind) << kind << false;
            QTest::addRow("%s, 409", kind) << kind << true;
        }
    }

    void a_destination_that_appears_after_its_test_is_kept()
    {
        QFETCH(QString, kind);
        QFETCH(bool, conflict_409);
        WritableConnection connection(kind);
        auto& server = connection.server();
        server.put_object("photos", "a.txt", "mine");
        // The key filter ties the fault to the put of the destination, so it strikes after the
        // test that found "b.txt" free. The 409 stores nothing, while the other row really puts
        // "theirs" there first.
        if (conflict_409)
            server.fail({.method = "PUT", .key = "b.txt"}, 409, "ConditionalRequestConflict");
        else
            server.before({.method = "PUT", .key = "b.txt"}, [&] { server.put_object("photos", "b.txt", "theirs"); });
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { provider->move("a.txt", "b.txt"); }), TAKEN);
        QCOMPARE(server.object("photos", "b.txt").has_value(), !conflict_409);
        if (!conflict_409)
            QCOMPARE(server.object("photos", "b.txt")->data, std::string("theirs"));
        // The copy failed, so the move must not get as far as deleting its source.
        QCOMPARE(server.object("photos", "a.txt")->data, std::string("mine"));
    }

    void a_copy_whose_answer_was_lost_is_settled_by_its_destination_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Cloudflare R2") << "r2";
        QTest::newRow("Amazon S3") << "s3";
    }

    // The connection breaks on the copy request, so the provider can't tell from an answer whether
    // the copy took place. Sending it again blindly could meet the first copy and be refused as a
    // taken name. The move must count as done when the destination holds the copied object, and
    // only then remove the source.
    void a_copy_whose_answer_was_lost_is_settled_by_its_destination()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        server.put_object("photos", "a.txt", "mine");
        server.drop_connection({.method = "PUT", .key = "b.txt"});
        const auto provider = connection.provider();

        QVERIFY(provider->move("a.txt", "b.txt"));
        QCOMPARE(server.object("photos", "b.txt")->data, std::string("mine"));
        QVERIFY(!server.object("photos", "a.txt"));
    }

    void a_source_replaced_before_its_copy_stops_it_data() { cvn::test::vendor_rows(); }

    void a_source_replaced_before_its_copy_stops_it()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        seed_docs(server);
        // The source changes just before its own copy is handled, so the condition on the source
        // no longer matches and the copy is refused.
        server.before({.method = "PUT", .key = "docs2/sub/b.txt"},
                      [&] { server.put_object("photos", "docs/sub/b.txt", "beta, edited"); });
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { provider->move("docs", "docs2"); }), CHANGED);
        // Copies made before the failure stay where they are; nothing is rolled back.
        QCOMPARE(server.object("photos", "docs2/a.txt")->data, std::string("alpha"));
        QVERIFY(!server.object("photos", "docs2/sub/b.txt"));
        // Deletes must wait until the whole folder has been copied. If each file were deleted
        // right after its copy, "docs/a.txt" would already be gone here.
        QVERIFY(requests_of(server, "DELETE").empty());
        QCOMPARE(server.object("photos", "docs/sub/b.txt")->data, std::string("beta, edited"));
    }

    // Each row names the request before which the source is replaced: the nth one with this method
    // and query parameter. Together they walk through the gaps between the finished copy and the
    // removal of the source, which differ by vendor because R2 and S3 delete on a condition and B2
    // by version.
    void a_source_replaced_before_its_delete_is_kept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query_param");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("older_version");
        // The third HEAD of the key is the delete's own test; the first two collect and copy.
        for (const char* kind : {"b2", "r2", "s3"})
            QTest::addRow("%s, before its test", kind) << kind << "HEAD" << "" << 3 << false;
        // B2 is left out of this loop because its delete names a version and carries no if-match.
        for (const char* kind : {"r2", "s3"})
            QTest::addRow("%s, before its conditional delete", kind) << kind << "DELETE" << "" << 1 << false;
        // B2 lists the key's versions after its test to choose how to delete.
        QTest::newRow("b2, before its version listing") << "b2" << "GET" << "versions" << 1 << false;
        // With an older version B2 hides the key under a delete marker, which
        // must not hide a write that lands just before it.
        QTest::newRow("b2 with an older version, before its delete marker") << "b2" << "DELETE" << "" << 1 << true;
    }

    void a_source_replaced_before_its_delete_is_kept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, method);
        QFETCH(QString, query_param);
        QFETCH(int, nth);
        QFETCH(bool, older_version);
        WritableConnection connection(kind);
        auto& server = connection.server();
        // Stored first, so it becomes the older version and "mine" the current one.
        if (older_version)
            server.put_object("photos", "a.txt", "first draft");
        server.put_object("photos", "a.txt", "mine");
        // A listing names no key of its own.
        server.before({.nth = nth,
                       .method = method.toStdString(),
                       .query_param = query_param.toStdString(),
                       .key = query_param.isEmpty() ? "a.txt" : ""},
                      [&] { server.put_object("photos", "a.txt", "edited"); });
        const auto provider = connection.provider();

        // The copy had already succeeded, so both objects remain: "b.txt" with the bytes that were
        // copied and "a.txt" with the later edit. The user is told that the source was kept.
        QCOMPARE(user_error_text([&] { provider->move("a.txt", "b.txt"); }), CHANGED);
        QCOMPARE(server.object("photos", "a.txt")->data, std::string("edited"));
        QCOMPARE(server.object("photos", "b.txt")->data, std::string("mine"));
    }

    void b2_deletes_exactly_the_copied_version()
    {
        WritableConnection connection("b2");
        auto& server = connection.server();
        // The stored object is kept for its version id, which the delete must name exactly.
        const cvn::test::StoredObject copied = server.put_object("photos", "a.txt", "mine");
        const auto provider = connection.provider();

        QVERIFY(provider->move("a.txt", "b.txt"));
        const auto deletes = requests_of(server, "DELETE");
        QCOMPARE(deletes.size(), std::size_t(1));
        // Deleting by version id removes that version and adds no delete marker, so the key has no
        // versions left afterwards. A delete without the id would only hide the object.
        QCOMPARE(deletes.front().query, "versionId=" + copied.version_id);
        QVERIFY(!deletes.front().has_header("if-match"));
        QVERIFY(server.versions("photos", "a.txt").empty());
        // B2 takes no such condition, so the header must be missing from reads, copies and deletes
        // alike.
        for (const LoggedRequest& request : server.requests())
            QVERIFY(!request.has_header("if-none-match"));
    }

    void a_b2_source_whose_head_names_no_version_is_kept()
    {
        WritableConnection connection("b2");
        auto& server = connection.server();
        server.put_object("photos", "a.txt", "mine");
        // The third HEAD of the key is the delete's own test.
        server.strip_header({.nth = 3, .method = "HEAD", .key = "a.txt"}, "x-amz-version-id");
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { provider->move("a.txt", "b.txt"); }),
                 "Cannot safely remove this B2 source version. The Trash copy and source are retained.");
        QVERIFY(requests_of(server, "DELETE").empty());
        QCOMPARE(server.object("photos", "a.txt")->data, std::string("mine"));
        QCOMPARE(server.object("photos", "b.txt")->data, std::string("mine"));
    }

    void a_missing_source_or_a_bucket_is_refused()
    {
        WritableConnection connection("b2", {{"all_buckets", "true"}, {"bucket", ""}});
        const auto provider = connection.provider();
        // Nothing was stored on the server, so the source is missing. In the next call the path
        // names a bucket and no item in it, which is refused for what it is and not as a missing
        // source.
        QCOMPARE(user_error_text([&] { provider->move("photos/gone", "photos/b"); }), "The source no longer exists.");
        QCOMPARE(user_error_text([&] { provider->copy_item("photos", "photos/b"); }),
                 "Buckets cannot be changed or deleted here.");
    }
};

// Expands to the test program's entry point for this class; the moc output after it is needed
// because the class is declared in this .cpp file.
CVN_TEST_MAIN(TestObjectWritesCopy)
#include "tst_object_writes_copy.moc"
