// Our client against s3rver, a server we did not write: the wire format of
// uploads, downloads, awkward keys and paged listings. (s3rver ignores
// conditions and has no versions or abort; those are tested on our server.)
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_fixture.h"


using namespace cvn::s3;
using cvn::test::S3rverProcess;

namespace {
constexpr qsizetype MIB = 1024 * 1024;
}

class TestS3Wire : public QObject {
    Q_OBJECT

    std::unique_ptr<S3rverProcess> s3rver_;

private Q_SLOTS:
    void initTestCase()
    {
        try {
            s3rver_ = std::make_unique<S3rverProcess>(std::vector<std::string>{"wire", "listing"});
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QStringLiteral("s3rver did not start: %1").arg(error.what())));
        }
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
        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(size, static_cast<quint32>(size));
        const auto client = cvn::test::client_for(*s3rver_);
        // s3rver claims one byte for a range of an empty object and sends none, so it is
        // given the size a listing would show (one plain GET for objects of one part).
        const cvn::test::RoundTrip trip(*client, tree, "wire", "round/" + std::to_string(size), data,
                                        std::uint64_t(size));
        QCOMPARE(trip.up.total, std::uint64_t(size));
        QCOMPARE(trip.down.total, std::uint64_t(size));
        QCOMPARE(trip.info.size, std::uint64_t(size));
        QCOMPARE(trip.info.metadata, (Metadata{{"created", "2024-05-06 07:08:09"}}));
        QCOMPARE(cvn::test::file_sha256(trip.target), cvn::test::sha256(data));
        QCOMPARE(cvn::test::folder_entries(tree.path()), (QStringList{"down.bin", "up.bin"}));
    }

    void awkward_keys_round_trip()
    {
        const auto client = cvn::test::client_for(*s3rver_);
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
            QCOMPARE(client->get_object({"wire", key}).body, key);
            QCOMPARE(client->head_object({"wire", key}).size, std::uint64_t(key.size()));
        }
    }

};

CVN_TEST_MAIN(TestS3Wire)
#include "tst_s3_wire.moc"
