// Managed uploads, downloads and copies against our own server, which can fail
// on purpose and shows what reached it. (tst_s3_wire runs the same round trips
// against s3rver.)
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_fixture.h"
#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/temp_tree.h"

#include <algorithm>
#include <set>

using namespace cvn::s3;
using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;

namespace {

constexpr qsizetype MIB = 1024 * 1024;

}  // namespace

class TestS3Transfers : public QObject {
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

    void files_round_trip_with_the_same_sha256_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("0 B") << qsizetype(0);
        QTest::newRow("1 B") << qsizetype(1);
        QTest::newRow("8 MiB") << 8 * MIB;
        QTest::newRow("8 MiB + 1") << 8 * MIB + 1;
        QTest::newRow("40 MiB") << 40 * MIB;
    }

    void files_round_trip_with_the_same_sha256()
    {
        QFETCH(qsizetype, size);
        S3TestServer server;
        server.create_bucket("wire");
        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(size, static_cast<quint32>(size));
        const std::string key = "round/" + std::to_string(size) + ".bin";
        const auto client = cvn::test::client_for(server);
        const cvn::test::RoundTrip trip(*client, tree, "wire", key, data);
        QCOMPARE(trip.up.total, std::uint64_t(size));
        QCOMPARE(trip.down.total, std::uint64_t(size));
        QVERIFY(!trip.up.off_thread && !trip.down.off_thread);
        QCOMPARE(trip.info.size, std::uint64_t(size));
        QCOMPARE(trip.info.metadata, (Metadata{{"created", "2024-05-06 07:08:09"}}));
        QCOMPARE(cvn::test::file_sha256(trip.target), cvn::test::sha256(data));
        QCOMPARE(cvn::test::folder_entries(tree.path()), (QStringList{"down.bin", "up.bin"}));
        const auto stored = server.object("wire", key);
        QCOMPARE(cvn::test::sha256(QByteArray::fromStdString(stored->data)), cvn::test::sha256(data));

        // Parts of 8 MiB above 8 MiB, and every range after the first bound to the ETag.
        const qsizetype ranges = std::max<qsizetype>(1, (size + 8 * MIB - 1) / (8 * MIB));
        const auto parts = cvn::test::matching(server, [](const LoggedRequest& r) {
            return r.method == "PUT" && r.has_query_param("partNumber");
        });
        QCOMPARE(qsizetype(parts.size()), size > 8 * MIB ? ranges : 0);
        const auto gets = cvn::test::matching(server, [](const LoggedRequest& r) { return r.method == "GET"; });
        QCOMPARE(qsizetype(gets.size()), ranges);
        QVERIFY(!gets.front().has_header("if-match"));
        for (std::size_t i = 1; i < gets.size(); ++i)
            QCOMPARE(gets[i].header("if-match"), stored->etag);
        QVERIFY(server.unfinished_uploads().empty());
    }

    void a_known_small_size_takes_one_plain_get()
    {
        S3TestServer server;
        server.create_bucket("wire");
        server.put_object("wire", "small", "0123456789");
        cvn::test::TempTree tree;
        const auto client = cvn::test::client_for(server);
        DownloadFileArgs download{"wire", "small", {}, {}, tree.path("small").toStdString()};
        download.expected_size = 10;
        download_file(*client, download);
        QCOMPARE(tree.read("small"), QByteArray("0123456789"));
        const auto log = server.requests();
        QCOMPARE(log.size(), std::size_t(1));
        QVERIFY(!log[0].has_header("range"));
    }

    void awkward_keys_round_trip()
    {
        const auto client = cvn::test::client_for(*server_);
        const std::vector<std::string> keys = cvn::test::awkward_keys();
        for (const std::string& key : keys)
            client->put_object({"wire", key, std::make_shared<BytesBody>(key)});
        std::vector<std::string> listed;
        client->list_objects_v2_pages({"wire", "keys/"}, [&](const ListObjectsV2Page& page) {
            for (const ObjectSummary& object : page.objects)
                listed.push_back(object.key);
        });
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(listed, sorted);
        for (const std::string& key : keys) {
            QCOMPARE(server_->object("wire", key)->data, key);
            QCOMPARE(client->get_object({"wire", key}).body, key);
        }
    }

    void listing_2500_keys_returns_each_once_data()
    {
        QTest::addColumn<int>("page_size");
        QTest::newRow("pages of 1000") << 1000;
        QTest::newRow("pages of 2") << 2;
    }

    void listing_2500_keys_returns_each_once()
    {
        QFETCH(int, page_size);
        std::set<std::string> expected;
        for (int i = 0; i < 2500; ++i)
            expected.insert("many/" + std::to_string(i));
        for (const std::string& key : expected)
            server_->put_object("listing", key, "x");
        server_->set_page_size(page_size);
        const auto client = cvn::test::client_for(*server_);

        std::vector<std::string> listed;
        int pages = 0;
        client->list_objects_v2_pages({"listing", "many/", {}, 1000}, [&](const ListObjectsV2Page& page) {
            ++pages;
            for (const ObjectSummary& object : page.objects)
                listed.push_back(object.key);
        });
        QCOMPARE(listed.size(), expected.size());
        QCOMPARE(std::set<std::string>(listed.begin(), listed.end()), expected);
        QCOMPARE(pages, (2500 + page_size - 1) / page_size);
    }

};

CVN_TEST_MAIN(TestS3Transfers)
#include "tst_s3_transfers.moc"
