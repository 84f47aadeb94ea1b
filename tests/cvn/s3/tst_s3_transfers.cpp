// Downloads and listings against our own server, which shows what reached it
// and pages as told. (tst_s3_wire runs the round trips on both servers.)
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_fixture.h"
#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/temp_tree.h"

#include <set>

using namespace cvn::s3;
using cvn::test::S3TestServer;

class TestS3Transfers : public QObject {
    Q_OBJECT

private Q_SLOTS:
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

    void listing_2500_keys_returns_each_once_data()
    {
        QTest::addColumn<int>("page_size");
        QTest::newRow("pages of 1000") << 1000;
        QTest::newRow("pages of 2") << 2;
    }

    void listing_2500_keys_returns_each_once()
    {
        QFETCH(int, page_size);
        S3TestServer server;
        server.create_bucket("listing");
        std::set<std::string> expected;
        for (int i = 0; i < 2500; ++i)
            expected.insert("many/" + std::to_string(i));
        for (const std::string& key : expected)
            server.put_object("listing", key, "x");
        server.set_page_size(page_size);
        const auto client = cvn::test::client_for(server);

        const cvn::test::PagedListing listing = cvn::test::list_all_pages(*client, {"listing", "many/", {}, 1000});
        QCOMPARE(listing.keys.size(), expected.size());
        QCOMPARE(std::set<std::string>(listing.keys.begin(), listing.keys.end()), expected);
        QCOMPARE(listing.pages, (2500 + page_size - 1) / page_size);
    }
};

CVN_TEST_MAIN(TestS3Transfers)
#include "tst_s3_transfers.moc"
