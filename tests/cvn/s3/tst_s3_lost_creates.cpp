// Managed uploads whose CreateMultipartUpload answers are lost after the
// server opened the upload: the uploads those tries opened are aborted, and
// no other upload, of this key or another, is touched.
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_fixture.h"
#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/temp_tree.h"

#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace cvn::s3;
using cvn::test::LoggedRequest;
using cvn::test::pick;
using cvn::test::S3TestServer;

namespace {

constexpr qsizetype MIB = 1024 * 1024;
constexpr int EVERY_TIME = 100;

// An upload of our key opened this long before our first try is another's.
// Past the margin taken for a server that sends no Date.
constexpr std::chrono::milliseconds BEFORE_OUR_TRIES{2500};

enum class Ending { success, lost_connection, part_refused, cancelled };

std::set<std::string> open_upload_ids(const S3TestServer& server)
{
    std::set<std::string> ids;
    for (const auto& upload : server.unfinished_uploads())
        ids.insert(upload.upload_id);
    return ids;
}

bool is_listing(const LoggedRequest& request)
{
    return request.method == "GET" && request.has_query_param("uploads");
}

}  // namespace

Q_DECLARE_METATYPE(Ending)

class TestS3LostCreates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void strays_of_lost_answers_are_aborted_and_no_other_upload_data()
    {
        QTest::addColumn<int>("lost");  // CreateMultipartUpload answers lost in a row
        QTest::addColumn<bool>("without_date");
        QTest::addColumn<int>("clock_ahead_ms");
        // The listings before the retry and after its answer miss the stray:
        // only the look once the upload ended finds it.
        QTest::addColumn<bool>("opening_listings_miss");
        QTest::addColumn<Ending>("ending");
        QTest::newRow("nothing lost") << 0 << false << 0 << false << Ending::success;
        QTest::newRow("lost once") << 1 << false << 0 << false << Ending::success;
        QTest::newRow("lost every time") << EVERY_TIME << false << 0 << false << Ending::lost_connection;
        QTest::newRow("lost once, no Date header") << 1 << true << 0 << false << Ending::success;
        QTest::newRow("lost every time, server clock 10 min ahead")
            << EVERY_TIME << false << 600000 << false << Ending::lost_connection;
        QTest::newRow("lost once, listed late, success") << 1 << false << 0 << true << Ending::success;
        QTest::newRow("lost once, listed late, a part refused") << 1 << false << 0 << true << Ending::part_refused;
        QTest::newRow("lost once, listed late, cancelled") << 1 << false << 0 << true << Ending::cancelled;
    }

    void strays_of_lost_answers_are_aborted_and_no_other_upload()
    {
        QFETCH(int, lost);
        QFETCH(bool, without_date);
        QFETCH(int, clock_ahead_ms);
        QFETCH(bool, opening_listings_miss);
        QFETCH(Ending, ending);

        cvn::test::S3TestServerOptions options;
        options.clock_ahead = std::chrono::milliseconds(clock_ahead_ms);
        S3TestServer server(options);
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        // Another client's upload of the same key from before our tries, and
        // one of a key ours is a prefix of, opened just before them.
        const std::string earlier = client->create_multipart_upload({"docs", "report.pdf"});
        std::this_thread::sleep_for(BEFORE_OUR_TRIES);
        const std::string sibling = client->create_multipart_upload({"docs", "report.pdf.bak"});

        if (lost > 0)
            server.drop_connection(pick(1, lost, "POST", "uploads"));
        if (without_date)
            server.strip_header(pick(1, EVERY_TIME), "Date");
        if (opening_listings_miss)
            server.answer_with(pick(1, 2, "GET", "uploads"), [](const std::string&) {
                return "<ListMultipartUploadsResult><Bucket>docs</Bucket><IsTruncated>false</IsTruncated>"
                       "</ListMultipartUploadsResult>";
            });
        if (ending == Ending::part_refused)
            server.fail(pick(1, EVERY_TIME, "PUT", "partNumber"), 403, "AccessDenied");

        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(8 * MIB + 1, 17);
        UploadFileArgs upload{tree.make_file("report.pdf", data).toStdString(), "docs", "report.pdf"};
        bool parts_moving = false;
        upload.transfer.progress = [&](std::uint64_t) { parts_moving = true; };
        if (ending == Ending::cancelled)
            upload.transfer.cancelled = [&] { return parts_moving; };
        try {
            upload_file(*client, upload);
            QCOMPARE(ending, Ending::success);
            QCOMPARE(server.object("docs", "report.pdf")->data, data.toStdString());
        } catch (const TransportError& error) {
            QCOMPARE(ending, Ending::lost_connection);
            QVERIFY2(QString::fromUtf8(error.what())
                         .startsWith("Could not reach the storage service for CreateMultipartUpload"),
                     error.what());
        } catch (const ServiceError& error) {
            QCOMPARE(ending, Ending::part_refused);
            QCOMPARE(error.code(), std::string("AccessDenied"));
        } catch (const UploadLeftOpen&) {
            QFAIL("the cancelled upload was left open");
        } catch (const TransferCancelled&) {
            QCOMPARE(ending, Ending::cancelled);
        }
        if (ending != Ending::success)
            QVERIFY(!server.object("docs", "report.pdf"));

        QCOMPARE(open_upload_ids(server), (std::set<std::string>{earlier, sibling}));
        // With no answer lost nothing is looked for, let alone aborted.
        if (lost == 0)
            QVERIFY(cvn::test::matching(server, is_listing).empty());
    }

    // s3rver, for one, answers ListMultipartUploads with 501: the look is
    // best effort, so the upload goes on and only the stray stays open.
    void a_service_that_cannot_list_uploads_still_gets_the_upload()
    {
        S3TestServer server;
        server.create_bucket("docs");
        const auto client = cvn::test::client_for(server);
        server.drop_connection(pick(1, 1, "POST", "uploads"));
        server.fail(pick(1, EVERY_TIME, "GET", "uploads"), 501, "NotImplemented");
        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(8 * MIB + 1, 19);
        upload_file(*client, {tree.make_file("report.pdf", data).toStdString(), "docs", "report.pdf"});
        QCOMPARE(server.object("docs", "report.pdf")->data, data.toStdString());
        QCOMPARE(server.unfinished_uploads().size(), std::size_t(1));
        QVERIFY(cvn::test::matching(server, [](const LoggedRequest& r) { return r.method == "DELETE"; }).empty());
    }
};

CVN_TEST_MAIN(TestS3LostCreates)
#include "tst_s3_lost_creates.moc"
