// Managed transfers that fail: retried and cancelled uploads, downloads cut off
// or overtaken by a new version, lost completion answers, and multipart copies.
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_fixture.h"
#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/temp_tree.h"

#include <algorithm>
#include <memory>


using namespace cvn::s3;
using cvn::test::BucketMode;
using cvn::test::LoggedRequest;
using cvn::test::pick;
using cvn::test::S3TestServer;

namespace {

constexpr qsizetype MIB = 1024 * 1024;

struct UserStop : std::runtime_error {
    UserStop() : std::runtime_error("stopped by the user") {}
};

}  // namespace

class TestS3TransferFailures : public QObject {
    Q_OBJECT

    std::unique_ptr<S3TestServer> server_;

private Q_SLOTS:
    void initTestCase()
    {
        server_ = std::make_unique<S3TestServer>();
        server_->create_bucket("wire");
        server_->create_bucket("listing");
    }

    void init()
    {
        server_->clear_faults();
        server_->set_page_size(1000);
    }

    void a_retried_part_is_counted_once()
    {
        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(20 * MIB, 7);
        const auto client = cvn::test::client_for(*server_);
        server_->fail(pick(2, 1, "PUT", "partNumber"), 500, "InternalError");
        cvn::test::ProgressLog up;
        UploadFileArgs upload{tree.make_file("f", data).toStdString(), "wire", "retried"};
        upload.transfer.progress = up.callback();
        upload_file(*client, upload);
        QCOMPARE(up.total, std::uint64_t(data.size()));
        QCOMPARE(cvn::test::sha256(QByteArray::fromStdString(server_->object("wire", "retried")->data)),
                 cvn::test::sha256(data));
    }

    void a_cancelled_upload_leaves_no_unfinished_upload_data()
    {
        QTest::addColumn<bool>("by_exception");
        QTest::newRow("cancel flag") << false;
        QTest::newRow("progress callback throws") << true;
    }

    void a_cancelled_upload_leaves_no_unfinished_upload()
    {
        QFETCH(bool, by_exception);
        cvn::test::TempTree tree;
        const QString source = tree.make_file("big", cvn::test::pattern(40 * MIB, 3));
        S3TestServer server;
        server.create_bucket("wire");
        const auto client = cvn::test::client_for(server);
        // Slow parts, so the cancel lands while parts are in flight.
        server.delay(pick(1, 100, "PUT", "partNumber"), std::chrono::milliseconds(150));
        std::uint64_t seen = 0;
        UploadFileArgs upload{source.toStdString(), "wire", "cancelled"};
        upload.transfer.progress = [&](std::uint64_t bytes) {
            seen += bytes;
            if (by_exception && seen > 0)
                throw UserStop();
        };
        upload.transfer.cancelled = [&] { return seen > 0; };
        try {
            upload_file(*client, upload);
            QFAIL("the cancelled upload finished");
        } catch (const UserStop&) {
            QVERIFY(by_exception);
        } catch (const TransferCancelled&) {
            QVERIFY(!by_exception);
        }
        QVERIFY(server.unfinished_uploads().empty());
        QVERIFY(!server.object("wire", "cancelled"));
        const auto started = cvn::test::matching(server, [](const LoggedRequest& r) {
            return r.method == "POST" && r.has_query_param("uploads");
        });
        QVERIFY(!started.empty());
        QVERIFY(!cvn::test::matching(server, [](const LoggedRequest& r) {
                     return r.method == "DELETE" && r.has_query_param("uploadId");
                 }).empty());
        QCOMPARE(cvn::test::matching(server, [](const LoggedRequest& r) {
                     return r.method == "POST" && r.has_query_param("uploadId");
                 }).size(),
                 std::size_t(0));
    }

    void a_failed_download_leaves_nothing_under_the_target_name_data()
    {
        QTest::addColumn<bool>("target_exists");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("dropped connections, no target yet") << false << false;
        QTest::newRow("dropped connections, earlier file kept") << true << false;
        QTest::newRow("object replaced midway") << false << true;
    }

    void a_failed_download_leaves_nothing_under_the_target_name()
    {
        QFETCH(bool, target_exists);
        QFETCH(bool, replaced);
        cvn::test::TempTree tree;
        server_->put_object("wire", "download/big", cvn::test::text(cvn::test::pattern(20 * MIB, 9)));
        const QString target = tree.path("file.bin");
        if (target_exists)
            tree.make_file("file.bin", "earlier content");
        if (replaced)
            server_->before(pick(2, 1, "GET"), [this] { server_->put_object("wire", "download/big", "replacement"); });
        else
            server_->drop_connection(pick(2, 100, "GET"));
        const auto client = cvn::test::client_for(*server_);
        try {
            download_file(*client, {"wire", "download/big", {}, {}, target.toStdString()});
            QFAIL("the download succeeded");
        } catch (const TransportError& error) {
            QVERIFY2(!replaced, error.what());
            QCOMPARE(error.kind(), TransportErrorKind::closed);
        } catch (const ServiceError& error) {
            QVERIFY2(replaced, error.what());
            QVERIFY(error.is_precondition_failure());
        }
        QCOMPARE(cvn::test::folder_entries(tree.path()), target_exists ? QStringList{"file.bin"} : QStringList{});
        if (target_exists)
            QCOMPARE(tree.read("file.bin"), QByteArray("earlier content"));
    }

    // Create-only, the lost answer is settled by a look at the object; plain,
    // the completion is sent again and finds the upload gone. Either way
    // the object is ours and the upload succeeded.
    void an_upload_whose_completion_answer_is_lost_succeeds_data()
    {
        QTest::addColumn<bool>("create_only");
        QTest::newRow("create-only") << true;
        QTest::newRow("plain") << false;
    }
    void an_upload_whose_completion_answer_is_lost_succeeds()
    {
        QFETCH(bool, create_only);
        cvn::test::TempTree tree;
        S3TestServer server;
        server.create_bucket("vers", BucketMode::versioned);
        const QByteArray data = cvn::test::pattern(8 * MIB + 1, 11);
        const auto client = cvn::test::client_for(server);
        server.drop_connection(pick(1, 1, "POST", "uploadId"));
        UploadFileArgs upload{tree.make_file("f", data).toStdString(), "vers", "doc"};
        upload.if_none_match_any = create_only;
        const PutObjectResult result = upload_file(*client, upload);
        QCOMPARE(server.versions("vers", "doc").size(), std::size_t(1));
        QCOMPARE(result.etag, server.object("vers", "doc")->etag);
        QVERIFY(server.unfinished_uploads().empty());
    }

    void copies_of_any_size_carry_the_source_over()
    {
        const auto client = cvn::test::client_for(*server_);
        const std::string data = cvn::test::text(cvn::test::pattern(12 * MIB, 5));
        client->put_object({"wire", "copy/src", std::make_shared<BytesBody>(data), {{"created", "then"}},
                            ContentHeaders{.content_type = "application/x-test"}, {{"tag", "kept"}}});
        CopyAnySizeArgs copy{{"wire", "copy/src", {}, "listing", "copy/dst"}};
        copy.single_copy_limit = 6 * MIB;
        copy.part_size = 5 * MIB;
        copy_object_any_size(*client, copy);

        QCOMPARE(server_->object("listing", "copy/dst")->data, data);
        const ObjectInfo head = client->head_object({"listing", "copy/dst"});
        QCOMPARE(head.metadata, (Metadata{{"created", "then"}}));
        QCOMPARE(head.content.content_type, std::optional<std::string>("application/x-test"));
        QCOMPARE(client->get_object_tagging({"listing", "copy/dst"}), (TagSet{{"tag", "kept"}}));
        QCOMPARE(cvn::test::matching(*server_, [](const LoggedRequest& r) { return r.has_header("x-amz-copy-source-range"); })
                     .size(),
                 std::size_t(3));
        QVERIFY(server_->unfinished_uploads().empty());
    }

    void a_source_changed_during_a_multipart_copy_fails_it_cleanly()
    {
        const auto client = cvn::test::client_for(*server_);
        server_->put_object("wire", "copy/moving", cvn::test::text(cvn::test::pattern(12 * MIB, 6)));
        server_->before(pick(2, 1, "PUT", "partNumber"), [this] { server_->put_object("wire", "copy/moving", "new"); });
        CopyAnySizeArgs copy{{"wire", "copy/moving", {}, "listing", "copy/never"}};
        copy.single_copy_limit = 6 * MIB;
        copy.part_size = 5 * MIB;
        copy.concurrency = 1;
        try {
            copy_object_any_size(*client, copy);
            QFAIL("a changed source was copied");
        } catch (const ServiceError& error) {
            QVERIFY2(error.is_precondition_failure() || error.http_status() == 416, error.what());
        }
        QVERIFY(!server_->object("listing", "copy/never"));
        QVERIFY(server_->unfinished_uploads().empty());
    }
};

CVN_TEST_MAIN(TestS3TransferFailures)
#include "tst_s3_transfer_failures.moc"
