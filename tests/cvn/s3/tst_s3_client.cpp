// The typed S3 operations against our own loopback server: what goes on the
// wire, what comes back, and how answers that fail (or lie) are reported.
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_fixture.h"

#include <algorithm>
#include <set>
#include <thread>

using namespace cvn::s3;
using cvn::test::BucketMode;
using cvn::test::LoggedRequest;
using cvn::test::RequestSelector;
using cvn::test::S3TestServer;

namespace {

// Moves the text into a body held by shared pointer, the form in which PutObjectArgs takes it.
std::shared_ptr<BytesBody> bytes(std::string data)
{
    return std::make_shared<BytesBody>(std::move(data));
}

// Counts over the server's whole log, so requests made while a test sets up count too. Objects
// placed with server.put_object do not pass through the client and leave no entry.
int count_requests(const S3TestServer& server, const std::string& method)
{
    const auto log = server.requests();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LoggedRequest& request) {
        return request.method == method;
    }));
}

// True when the text holds nothing of the credentials behind it.
bool free_of_credentials(const std::string& text, const std::string& secret)
{
    // The searches are case-sensitive and look for the header's name, the signature field inside
    // it and the secret. An empty secret would be found at position 0 and make the result false.
    return text.find("Authorization") == std::string::npos && text.find("Signature=") == std::string::npos
        && text.find(secret) == std::string::npos;
}

}  // namespace

// Drives an S3Client against a loopback S3TestServer that each test starts for itself, so request
// counts and injected faults begin at nothing. A typical test seeds the store, tells the server
// which requests to fail, drop or answer oddly, and makes the client call. It then checks the
// call's result or exception together with the server's stored objects or request log. Both sides
// matter: a retry that is missing, or one too many, often shows only in the log.
class TestS3Client : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void put_head_get_keep_metadata_content_headers_and_tags()
    {
        S3TestServer server;
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        // The space and the plus sign put the key's encoding to the test: a plus sent as it is can
        // be read back as a space, which would name another object.
        PutObjectArgs put{"docs", "notes/a b+c.txt", bytes("hello world")};
        put.metadata = {{"created", "2024-01-02 03:04:05"}, {"modified", "2024-02-03 04:05:06"}};
        put.content.content_type = "text/plain";
        put.content.cache_control = "no-cache";
        put.content.content_disposition = "attachment";
        put.content.content_language = "en";
        // Tags travel as one query-style string, so the ampersand and equals sign inside these
        // names and values would split them into different tags if they were not escaped.
        put.tagging = {{"team", "blue sky"}, {"a&b", "c=d"}};
        const PutObjectResult written = client->put_object(put);
        // For an object uploaded in one piece this is the MD5 of its bytes. The double quotes
        // belong to the value, and conditions elsewhere pass it back with them.
        QCOMPARE(written.etag, std::string("\"5eb63bbbe01eeed093cb22bb8f5acdc3\""));

        const ObjectInfo head = client->head_object({"docs", "notes/a b+c.txt"});
        QCOMPARE(head.etag, written.etag);
        QCOMPARE(head.size, std::uint64_t(11));
        QCOMPARE(head.metadata, put.metadata);
        QCOMPARE(head.content.content_type, put.content.content_type);
        QCOMPARE(head.content.cache_control, put.content.cache_control);
        QCOMPARE(head.content.content_disposition, put.content.content_disposition);
        QCOMPARE(head.content.content_language, put.content.content_language);
        QVERIFY(head.last_modified.isValid());
        QCOMPARE(client->get_object_tagging({"docs", "notes/a b+c.txt"}), put.tagging);

        const GetObjectResult whole = client->get_object({"docs", "notes/a b+c.txt"});
        QCOMPARE(whole.body, std::string("hello world"));
        QCOMPARE(whole.total_size, std::uint64_t(11));
        GetObjectArgs ranged{"docs", "notes/a b+c.txt"};
        // Both ends of the range are included: 6 to 9 is four bytes, "worl". The total size still
        // reports the whole object's 11 bytes, not the length of the part.
        ranged.range = ByteRange{6, 9};
        const GetObjectResult part = client->get_object(ranged);
        QCOMPARE(part.body, std::string("worl"));
        QCOMPARE(part.total_size, std::uint64_t(11));
    }

    void requests_are_signed_with_the_headers_s3_expects()
    {
        S3TestServer server;
        server.create_bucket("docs");
        auto settings = cvn::test::settings_for(server);
        settings.session_token = "session-token-value";
        // The server checks signatures only; the token must travel and be signed all the same.
        const auto client = S3Client::create(settings);
        client->put_object({"docs", "k", bytes("x")});
        // The second request covers a different shape: a query parameter selects the operation,
        // and the key list travels in a body that needs its own MD5 header.
        client->delete_objects({"docs", {{"k", {}}}});
        const auto log = server.requests();
        QCOMPARE(log.size(), std::size_t(2));
        for (const LoggedRequest& request : log) {
            QCOMPARE(request.header("x-amz-security-token"), std::string("session-token-value"));
            // Finding the header's name inside the authorization value shows it is in the list of
            // signed headers; sending the token alone would not put it there.
            QVERIFY(request.header("authorization").find("x-amz-security-token") != std::string::npos);
            QVERIFY(request.has_header("x-amz-date"));
        }
        QCOMPARE(log[0].header("x-amz-content-sha256"), sha256_hex("x"));
        QVERIFY(log[1].has_query_param("delete"));
        QVERIFY(log[1].has_header("content-md5"));
        // A SHA-256 in hex has 64 digits, so a marker such as UNSIGNED-PAYLOAD in place of a real
        // hash would fail here.
        QCOMPARE(log[1].header("x-amz-content-sha256").size(), std::size_t(64));
    }

    void conditions_are_sent_and_refusals_are_precondition_failures()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.create_bucket("other");
        const auto client = cvn::test::client_for(server);
        // The last positional argument is the create-only flag. Where a string follows it, as in
        // the calls below, that is the ETag the stored object must have.
        const PutObjectResult first = client->put_object({"docs", "a", bytes("one"), {}, {}, {}, true});

        // Yields true only for a ServiceError that is a precondition failure. A call that
        // succeeds, or a ServiceError of another kind, yields false, while other exception types
        // pass through and fail the test.
        const auto expect_refusal = [&](const std::function<void()>& call) {
            try {
                call();
            } catch (const ServiceError& error) {
                return error.is_precondition_failure();
            }
            return false;
        };
        QVERIFY(expect_refusal([&] { client->put_object({"docs", "a", bytes("two"), {}, {}, {}, true}); }));
        QVERIFY(expect_refusal([&] { client->put_object({"docs", "a", bytes("two"), {}, {}, {}, false, "\"nope\""}); }));
        QVERIFY(expect_refusal([&] { client->delete_object({"docs", "a", {}, "\"nope\""}); }));
        CopyObjectArgs copy{"docs", "a", {}, "other", "copied/a", "\"nope\""};
        QVERIFY(expect_refusal([&] { client->copy_object(copy); }));
        // The refused calls must have changed nothing: the first content is still there and the
        // copy's target was never created.
        QCOMPARE(server.object("docs", "a")->data, std::string("one"));
        QVERIFY(!server.object("other", "copied/a"));

        const PutObjectResult second = client->put_object({"docs", "a", bytes("two"), {}, {}, {}, false, first.etag});
        // The same copy arguments are used again with only the ETag corrected, so the condition
        // alone decides between refusal and success.
        copy.if_source_match = second.etag;
        // The copy holds the same bytes as its source, hence the same ETag.
        QCOMPARE(client->copy_object(copy).etag, second.etag);
        QCOMPARE(server.object("other", "copied/a")->data, std::string("two"));
        client->delete_object({"docs", "a", {}, second.etag});
        QVERIFY(!server.object("docs", "a"));
    }

    void copy_replaces_metadata_only_when_asked()
    {
        S3TestServer server;
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        server.put_object("docs", "src", "data", {{"created", "old"}});

        // With no directive given, the copy takes over the source's metadata.
        client->copy_object({"docs", "src", {}, "docs", "kept"});
        QCOMPARE(client->head_object({"docs", "kept"}).metadata, (Metadata{{"created", "old"}}));
        CopyObjectArgs replace{"docs", "src", {}, "docs", "replaced"};
        replace.metadata_directive = MetadataDirective::replace;
        replace.metadata = {{"created", "new"}};
        replace.content.content_type = "text/csv";
        client->copy_object(replace);
        const ObjectInfo head = client->head_object({"docs", "replaced"});
        // Replacing does not merge: the source's "old" value is gone and only what the request
        // carried is left.
        QCOMPARE(head.metadata, (Metadata{{"created", "new"}}));
        QCOMPARE(head.content.content_type, std::optional<std::string>("text/csv"));
    }

    void versions_and_delete_markers_are_listed_and_addressable()
    {
        S3TestServer server;
        server.create_bucket("vers", BucketMode::versioned);
        // Two entries to a page make the four entries created below span two pages, so the listing
        // has to carry its position across a page boundary.
        server.set_page_size(2);
        const auto client = cvn::test::client_for(server);
        const std::string v1 = client->put_object({"vers", "f", bytes("one")}).version_id;
        const std::string v2 = client->put_object({"vers", "f", bytes("two")}).version_id;
        client->put_object({"vers", "g", bytes("three")});
        // A delete that names no version removes no data in a versioned bucket. It puts a delete
        // marker on top, which is itself listed as a version.
        const DeleteObjectResult marker = client->delete_object({"vers", "f"});
        QVERIFY(marker.delete_marker);
        QVERIFY(!v1.empty() && v1 != v2);

        std::vector<ObjectVersion> all;
        int pages = 0;
        client->list_object_versions_pages({"vers"}, [&](const ListObjectVersionsPage& page) {
            ++pages;
            all.insert(all.end(), page.versions.begin(), page.versions.end());
        });
        QCOMPARE(pages, 2);
        QCOMPARE(all.size(), std::size_t(4));
        QCOMPARE(std::count_if(all.begin(), all.end(), [](const ObjectVersion& v) { return v.is_delete_marker; }), 1);
        // Each key has one latest entry: for "f" it is the delete marker, for "g" its only
        // version.
        QCOMPARE(std::count_if(all.begin(), all.end(), [](const ObjectVersion& v) { return v.is_latest; }), 2);

        GetObjectArgs old{"vers", "f", v1};
        QCOMPARE(client->get_object(old).body, std::string("one"));
        // Naming a version removes that version for good and adds no marker, so "f" is left with
        // its second version and the marker.
        client->delete_object({"vers", "f", v1});
        QCOMPARE(server.versions("vers", "f").size(), std::size_t(2));
    }

    void listing_follows_continuations_and_splits_prefixes()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.set_page_size(2);
        for (const char* key : {"a/1", "a/2", "b/x/1", "c", "d", "e"})
            server.put_object("docs", key, "x");
        const auto client = cvn::test::client_for(server);
        std::vector<std::string> keys;
        std::vector<std::string> prefixes;
        int pages = 0;
        // The delimiter folds the keys below a slash into common prefixes, and each prefix takes
        // one place on a page. That leaves a/, b/, c, d and e: five entries at two to a page,
        // hence three pages. The key "b/x/1" shows only as "b/", cut at the first slash.
        client->list_objects_v2_pages({"docs", "", "/"}, [&](const ListObjectsV2Page& page) {
            ++pages;
            for (const ObjectSummary& object : page.objects)
                keys.push_back(object.key);
            prefixes.insert(prefixes.end(), page.common_prefixes.begin(), page.common_prefixes.end());
        });
        QCOMPARE(keys, (std::vector<std::string>{"c", "d", "e"}));
        QCOMPARE(prefixes, (std::vector<std::string>{"a/", "b/"}));
        QCOMPARE(pages, 3);

        const ListBucketsResult buckets = client->list_buckets();
        QCOMPARE(buckets.buckets.size(), std::size_t(1));
        QCOMPARE(buckets.buckets[0].name, std::string("docs"));
    }

    void a_stopping_page_callback_ends_the_listing()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.set_page_size(1);
        for (const char* key : {"a", "b", "c"})
            server.put_object("docs", key, "x");
        const auto client = cvn::test::client_for(server);
        int pages = 0;
        try {
            client->list_objects_v2_pages({"docs"}, [&](const ListObjectsV2Page&) {
                // Pages are fetched as the callback takes them. Throwing on the second of three
                // must bring the exception out unchanged, and the request count of two shows the
                // third page was never asked for.
                if (++pages == 2)
                    throw std::runtime_error("disconnected");
            });
            QFAIL("the listing went on");
        } catch (const std::runtime_error& error) {
            QCOMPARE(std::string(error.what()), std::string("disconnected"));
        }
        QCOMPARE(server.request_count(), 2);
    }

    void a_listing_that_circles_back_fails_instead_of_going_round()
    {
        S3TestServer server;
        server.create_bucket("docs");
        // Tokens a, b, a, ...: never the same twice in a row.
        server.answer_with({.count = 100, .method = "GET"}, [](const std::string& query) {
            // The first request has no token and is given "a"; "a" leads to "b", and "b" back to
            // "a". Comparing a token only with the one before it would never notice the circle.
            return std::string("<ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>")
                + (query.find("continuation-token=a") != std::string::npos ? "b" : "a")
                + "</NextContinuationToken></ListBucketResult>";
        });
        const auto client = cvn::test::client_for(server);
        int pages = 0;
        try {
            client->list_objects_v2_pages({"docs"}, [&](const ListObjectsV2Page&) { ++pages; });
            QFAIL("the listing ended as if whole");
        } catch (const cvn::s3::ServiceError& error) {
            QCOMPARE(error.code(), std::string("MalformedResponse"));
        }
        // The third page hands out "a" for the second time. That page still reaches the callback
        // before the listing fails, so a caller may already have handled pages when the error
        // comes.
        QCOMPARE(pages, 3);
    }

    void unavailable_five_times_is_five_attempts_then_a_clean_error()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.put_object("docs", "k", "x");
        const auto client = cvn::test::client_for(server);
        // As many failures as the client makes attempts: the error must come from the fifth
        // answer, with no sixth request.
        server.fail(cvn::test::pick(1, 5), 503, "SlowDown", "Please reduce your request rate.");
        try {
            client->get_object({"docs", "k"});
            QFAIL("five 503 answers did not fail");
        } catch (const ServiceError& error) {
            QCOMPARE(error.http_status(), 503);
            QCOMPARE(error.code(), std::string("SlowDown"));
            QCOMPARE(error.operation(), std::string("GetObject"));
            QVERIFY2(free_of_credentials(error.what(), server.secret()), error.what());
            // The server did answer, so this is no connection error, even though the request was
            // worth repeating.
            QVERIFY(!is_connection_error(error));
        }
        QCOMPARE(server.request_count(), 5);
    }

    void retryable_answers_are_retried_until_one_succeeds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("500 internal error") << 500 << "InternalError";
        QTest::newRow("503 slow down") << 503 << "SlowDown";
        QTest::newRow("429 too many requests") << 429 << "TooManyRequests";
        // Status 400 normally means the request itself is wrong; the code RequestTimeout is what
        // sets this case apart, so the status alone is not enough to decide on a retry.
        QTest::newRow("400 request timeout") << 400 << "RequestTimeout";
    }

    void retryable_answers_are_retried_until_one_succeeds()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        S3TestServer server;
        server.create_bucket("docs");
        server.put_object("docs", "k", "payload");
        const auto client = cvn::test::client_for(server);
        // Four failures leave just the fifth and last attempt to succeed, which also checks that
        // the client does not give up early.
        server.fail(cvn::test::pick(1, 4), status, code.toStdString());
        QCOMPARE(client->get_object({"docs", "k"}).body, std::string("payload"));
        QCOMPARE(server.request_count(), 5);
    }

    void refusals_are_not_retried_and_not_connection_errors()
    {
        S3TestServer server;
        server.create_bucket("docs");
        auto settings = cvn::test::settings_for(server);
        settings.secret = "not-the-secret";
        const auto client = S3Client::create(settings);
        try {
            client->list_objects_v2({"docs"});
            QFAIL("a wrong secret was accepted");
        } catch (const ServiceError& error) {
            QCOMPARE(error.http_status(), 403);
            QCOMPARE(error.code(), std::string("SignatureDoesNotMatch"));
            QVERIFY(!is_connection_error(error));
            // The secret to look for is the wrong one set above, since that is what this client
            // signs with.
            QVERIFY2(free_of_credentials(error.what(), "not-the-secret"), error.what());
        }
        // A refused signature would be refused again with the same secret, so there is exactly one
        // request.
        QCOMPARE(server.request_count(), 1);

        const auto good = cvn::test::client_for(server);
        try {
            // An answer to HEAD has no body and so no error code in XML; that the object is
            // missing has to be told from the status.
            good->head_object({"docs", "missing"});
            QFAIL("a missing object was found");
        } catch (const ServiceError& error) {
            QVERIFY(error.is_not_found());
        }
    }

    void an_error_inside_a_200_copy_answer_is_retried_then_raised()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.put_object("docs", "src", "data");
        const auto client = cvn::test::client_for(server);

        // S3 may send status 200 for a copy before the work is done and then report the failure in
        // the body. The client therefore has to read the body before it takes the copy as made.
        server.answer_error_in_200(cvn::test::pick(1, 1));
        client->copy_object({"docs", "src", {}, "docs", "once"});
        QCOMPARE(server.object("docs", "once")->data, std::string("data"));

        server.answer_error_in_200(cvn::test::pick(1, 5));
        try {
            client->copy_object({"docs", "src", {}, "docs", "never"});
            QFAIL("a 200 answer with an <Error> was taken for success");
        } catch (const ServiceError& error) {
            QCOMPARE(error.code(), std::string("InternalError"));
            // The status is reported as it came, so callers must judge such an error by its code,
            // not by the number 200.
            QCOMPARE(error.http_status(), 200);
        }
        QVERIFY(!server.object("docs", "never"));
    }

    void delete_objects_raises_for_keys_it_did_not_delete()
    {
        S3TestServer server;
        server.create_bucket("docs");
        for (const char* key : {"a", "b", "c"})
            server.put_object("docs", key, "x");
        // The request as a whole succeeds and only "b" is reported as failed inside the answer.
        server.fail_delete_key("docs", "b", "AccessDenied", "Access Denied");
        const auto client = cvn::test::client_for(server);
        try {
            client->delete_objects({"docs", {{"a", {}}, {"b", {}}, {"c", {}}}});
            QFAIL("a per-key error was taken for success");
        } catch (const DeleteObjectsError& error) {
            QCOMPARE(error.failures().size(), std::size_t(1));
            QCOMPARE(error.failures()[0].key, std::string("b"));
            QCOMPARE(error.code(), std::string("AccessDenied"));
        }
        // The exception does not mean nothing was deleted: "a" and "c" are gone, and only the key
        // named in the failures remains.
        QCOMPARE(server.keys("docs"), (std::vector<std::string>{"b"}));
    }

    void bad_arguments_are_refused_before_any_request_data()
    {
        // The number picks a case in the switch of the test below, so rows and cases must be kept
        // in step. A number without a case would reach the QFAIL after the switch.
        QTest::addColumn<int>("which");
        QTest::newRow("no bucket") << 0;
        QTest::newRow("no key") << 1;
        QTest::newRow("line break in metadata") << 2;
        QTest::newRow("upper case metadata name") << 3;
        QTest::newRow("1001 keys to delete") << 4;
        QTest::newRow("create-only and replace-only at once") << 5;
        QTest::newRow("parts out of order") << 6;
    }

    void bad_arguments_are_refused_before_any_request()
    {
        QFETCH(int, which);
        S3TestServer server;
        const auto client = cvn::test::client_for(server);
        try {
            switch (which) {
            case 0: client->head_object({"", "k"}); break;
            case 1: client->get_object({"docs", ""}); break;
            // Sent as it stands, the line break would end the metadata header and turn the rest of
            // the value into an x-amz-acl header of its own.
            case 2: client->put_object({"docs", "k", bytes("x"), {{"note", "a\r\nx-amz-acl: public"}}}); break;
            // Metadata names travel as part of header names, where case does not count, so a
            // capital letter could not be relied on to come back.
            case 3: client->put_object({"docs", "k", bytes("x"), {{"Note", "a"}}}); break;
            // One more than the 1000 keys S3 accepts in a single DeleteObjects request.
            case 4: client->delete_objects({"docs", std::vector<ObjectIdentifier>(1001, {"k", {}})}); break;
            // One condition asks that no object exists, the other that one exists with this ETag;
            // no state of the key can meet both.
            case 5: client->put_object({"docs", "k", bytes("x"), {}, {}, {}, true, "\"e\""}); break;
            case 6: client->complete_multipart_upload({"docs", "k", "id", {{2, "\"a\""}, {1, "\"b\""}}}); break;
            }
            QFAIL("the arguments were accepted");
        } catch (const cvn::ValueError&) {
        }
        // The exception type alone could leave open where the refusal came from; the empty log
        // shows nothing was sent.
        QCOMPARE(server.request_count(), 0);
    }

    void one_client_serves_many_threads()
    {
        S3TestServer server;
        server.create_bucket("docs");
        auto settings = cvn::test::settings_for(server);
        // Fewer than the eight threads started below, so they compete for the pool instead of
        // having a place each.
        settings.pool_size = 3;
        const auto client = S3Client::create(settings);
        std::atomic<int> failures{0};
        {
            // The inner scope ends by joining the threads, as a jthread does when destroyed. Only
            // then are the failure count and the stored keys read; without it the checks would run
            // while uploads were still under way.
            std::vector<std::jthread> threads;
            for (int t = 0; t < 8; ++t) {
                // The thread number is captured by value because the loop goes on changing it. The
                // counter is captured by reference and outlives the threads, being declared
                // outside their scope.
                threads.emplace_back([client, t, &failures] {
                    try {
                        for (int i = 0; i < 10; ++i) {
                            const std::string key = "t" + std::to_string(t) + "/" + std::to_string(i);
                            client->put_object({"docs", key, std::make_shared<BytesBody>(key)});
                            if (client->get_object({"docs", key}).body != key)
                                ++failures;
                        }
                    } catch (const std::exception&) {
                        // An exception leaving a thread's function would terminate the whole
                        // program, so it is counted here instead and ends that thread's remaining
                        // rounds.
                        ++failures;
                    }
                });
            }
        }
        QCOMPARE(failures.load(), 0);
        // Eight threads with ten keys each. The thread number in the key keeps them from
        // overwriting one another.
        QCOMPARE(server.keys("docs").size(), std::size_t(80));
    }

    void a_conditional_put_whose_answer_is_lost_is_settled_by_reading_the_object_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("reused_connection");
        QTest::newRow("create only (If-None-Match *)") << false << false;
        QTest::newRow("replace only (If-Match)") << true << false;
        // libcurl would send it again unseen and read its own write as a conflict.
        QTest::newRow("create only, on a reused connection") << false << true;
    }

    void a_conditional_put_whose_answer_is_lost_is_settled_by_reading_the_object()
    {
        QFETCH(bool, replace);
        QFETCH(bool, reused_connection);
        S3TestServer server;
        server.create_bucket("vers", BucketMode::versioned);
        const auto client = cvn::test::client_for(server);
        if (reused_connection)
            client->list_objects_v2({"vers"});
        PutObjectArgs put{"vers", "doc", bytes("new content")};
        std::size_t versions_before = 0;
        if (replace) {
            // Placed directly in the store, so it does not add to the PUT count checked at the
            // end, but it is a version and is allowed for as one.
            put.if_match = server.put_object("vers", "doc", "old content").etag;
            versions_before = 1;
        } else {
            put.if_none_match_any = true;
        }
        // The server applies the first PUT and closes the connection without an answer.
        server.drop_connection(cvn::test::pick(1, 1, "PUT"));
        // The write took effect, so sending it again would be refused by its own condition: the
        // object now exists, or its ETag is no longer the old one. The client instead reads the
        // object with HEAD, recognises its own content and returns the ETag and version found
        // there.
        const PutObjectResult result = client->put_object(put);

        const auto stored = server.object("vers", "doc");
        QVERIFY(stored);
        QCOMPARE(stored->data, std::string("new content"));
        QCOMPARE(result.etag, stored->etag);
        QCOMPARE(result.version_id, stored->version_id);
        // Exactly one new version: one in all for a create, two for a replace.
        QCOMPARE(server.versions("vers", "doc").size(), versions_before + 1);
        QCOMPARE(count_requests(server, "PUT"), 1);
        QCOMPARE(count_requests(server, "HEAD"), 1);
    }

    void a_conditional_put_that_failed_unapplied_is_sent_again()
    {
        S3TestServer server;
        server.create_bucket("vers", BucketMode::versioned);
        const auto client = cvn::test::client_for(server);
        server.fail(cvn::test::pick(1, 1, "PUT"), 503, "ServiceUnavailable");
        client->put_object({"vers", "doc", bytes("content"), {}, {}, {}, true});
        // One version after two PUTs: the failed one stored nothing, and the second was not
        // refused by the create-only condition.
        QCOMPARE(server.versions("vers", "doc").size(), std::size_t(1));
        QCOMPARE(count_requests(server, "PUT"), 2);
    }

    void a_lost_answer_over_someone_elses_object_is_a_conflict()
    {
        S3TestServer server;
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        // The create-only put is refused unapplied, and someone else's object appears meanwhile.
        server.fail(cvn::test::pick(1, 1, "PUT"), 503, "ServiceUnavailable");
        // The hook runs as the client looks at the key after its failed PUT, so what it finds
        // there is an object it did not write.
        server.before(cvn::test::pick(1, 1, "HEAD"), [&server] { server.put_object("docs", "doc", "theirs"); });
        try {
            client->put_object({"docs", "doc", bytes("ours"), {}, {}, {}, true});
            QFAIL("someone else's object was taken for ours");
        } catch (const ServiceError& error) {
            // An object being present is not enough to claim success: its content is "theirs", not
            // "ours", so the caller must be told of a conflict.
            QVERIFY(error.is_precondition_failure());
        }
        QCOMPARE(server.object("docs", "doc")->data, std::string("theirs"));
    }

    void a_conditional_delete_whose_answer_is_lost_succeeds_once()
    {
        S3TestServer server;
        server.create_bucket("vers", BucketMode::versioned);
        const std::string etag = server.put_object("vers", "doc", "content").etag;
        const auto client = cvn::test::client_for(server);
        server.drop_connection(cvn::test::pick(1, 1, "DELETE"));
        // The object is already gone when the answer is lost. A second DELETE with the same ETag
        // would find that content no longer current and could report a failure for work that was
        // done.
        client->delete_object({"vers", "doc", {}, etag});
        QVERIFY(!server.object("vers", "doc"));
        const auto versions = server.versions("vers", "doc");
        // The old content and a single delete marker; a repeated delete could have added another.
        QCOMPARE(versions.size(), std::size_t(2));
        QVERIFY(versions.front().delete_marker);
        QCOMPARE(count_requests(server, "DELETE"), 1);
    }

    void an_upload_opened_by_a_lost_answer_is_aborted_and_no_other()
    {
        S3TestServer server;
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        // Asks the server's own state, not the client, so looking adds no request to the log.
        const auto open_ids = [&] {
            std::set<std::string> ids;
            for (const auto& upload : server.unfinished_uploads())
                ids.insert(upload.upload_id);
            return ids;
        };
        // Another upload of the same key from before the tries, and one of a
        // key it is a prefix of opened just before them.
        const std::string earlier = client->create_multipart_upload({"docs", "doc"});
        // HTTP dates hold whole seconds. Waiting 1.2 seconds puts the earlier upload in a
        // different second from the tries, so its start time can tell it apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const std::string sibling = client->create_multipart_upload({"docs", "doc.bak"});
        // The connection those opened is reused: the loss must not be hidden by a silent re-send.
        server.drop_connection(cvn::test::pick(1, 1, "POST"));

        const std::string opened = client->create_multipart_upload({"docs", "doc"});
        // Three uploads stay open: the two from before and the one whose answer arrived. The one
        // opened by the lost try is missing because the client aborted it, the single DELETE
        // counted next.
        QCOMPARE(open_ids(), (std::set<std::string>{earlier, sibling, opened}));
        QCOMPARE(count_requests(server, "DELETE"), 1);

        // Every try's answer lost: the failure is reported, and each try's
        // upload is aborted before the next try goes out.
        server.drop_connection(cvn::test::pick(1, 100, "POST"));
        // Starts at the second POST, since before the first there is nothing to clean up. A
        // failing QVERIFY returns only from this lambda, but Qt still records the failure.
        server.before(cvn::test::pick(2, 100, "POST"), [&] {
            for (const auto& upload : server.unfinished_uploads())
                QVERIFY(upload.key != "lost");
        });
        QVERIFY_THROWS_EXCEPTION(TransportError, client->create_multipart_upload({"docs", "lost"}));
        QCOMPARE(open_ids(), (std::set<std::string>{earlier, sibling, opened}));
        // One abort from the first half, then one for every attempt of the second. The last
        // attempt is included, though no further try follows it.
        QCOMPARE(count_requests(server, "DELETE"), 1 + BUILT_IN_ATTEMPTS);
    }
};

CVN_TEST_MAIN(TestS3Client)
#include "tst_s3_client.moc"
