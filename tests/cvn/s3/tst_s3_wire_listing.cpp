// A paged listing of 2,500 keys on s3rver, a server we did not write: every key
// comes back once. (Seeding s3rver takes most of the time, so this runs alone.)
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_fixture.h"

#include <set>

using namespace cvn::s3;
using cvn::test::S3rverProcess;

// Fills a bucket through eight threads, lists it page by page and compares the result with the
// keys put in. initTestCase runs before the test and starts the server that both steps talk to. If
// it fails, Qt Test skips the test, so s3rver_ is set when it is dereferenced.
class TestS3WireListing : public QObject {
    Q_OBJECT

    std::unique_ptr<S3rverProcess> s3rver_;

private Q_SLOTS:
    void initTestCase()
    {
        std::string failure;
        s3rver_ = cvn::test::started_s3rver({"listing"}, failure);
        QVERIFY2(s3rver_, failure.c_str());
    }

    void listing_2500_keys_in_pages_of_1000_returns_each_once()
    {
        const auto client = cvn::test::client_for(*s3rver_);
        std::vector<std::string> keys;
        for (int i = 0; i < 2500; ++i)
            keys.push_back("many/" + std::to_string(i));
        std::atomic<std::size_t> next{0};
        std::atomic<int> failures{0};
        {
            std::vector<std::jthread> seeders;
            for (int t = 0; t < 8; ++t)
                seeders.emplace_back([&] {
                    // next++ hands each index to one thread, so no key is put twice and none is
                    // left out.
                    for (std::size_t i = next++; i < keys.size(); i = next++) {
                        try {
                            client->put_object({"listing", keys[i], std::make_shared<BytesBody>("x")});
                        } catch (const std::exception&) {
                            ++failures;
                        }
                    }
                });
        }
        // Leaving the block joins the jthreads, so failures is final here and the listing starts
        // after the last put.
        QCOMPARE(failures.load(), 0);

        const cvn::test::PagedListing listing = cvn::test::list_all_pages(*client, {"listing", "many/", {}, 1000});
        QCOMPARE(listing.pages, 3);
        QCOMPARE(listing.keys.size(), keys.size());
        // Equal counts and equal sets together rule out duplicates. Order is not compared: many/10
        // sorts before many/2.
        QCOMPARE(std::set<std::string>(listing.keys.begin(), listing.keys.end()),
                 std::set<std::string>(keys.begin(), keys.end()));
    }
};

CVN_TEST_MAIN(TestS3WireListing)
#include "tst_s3_wire_listing.moc"
