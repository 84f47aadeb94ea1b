// Our client on both S3 servers: s3rver, which we did not write, for the wire
// format, and our own, which also shows what reached it. Round trips of every
// size and awkward keys run as one body with a row per server. (s3rver ignores
// conditions and has no versions or abort; those are tested on our server.)
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_fixture.h"
#include "support/s3/cloud_account_server.h"

#include <algorithm>

using namespace cvn::s3;
using cvn::test::LoggedRequest;
using cvn::test::S3Backend;
using cvn::test::S3rverProcess;
using cvn::test::S3TestServer;

namespace {

constexpr qsizetype MIB = 1024 * 1024;

// The row's server: the shared s3rver, or a fresh one of ours with a "wire"
// bucket, whose log then holds this row's requests alone.
struct RowServer {
    std::unique_ptr<S3TestServer> own;
    std::shared_ptr<S3Client> client;

    RowServer(S3Backend backend, const S3rverProcess& s3rver)
    {
        if (backend == S3Backend::s3rver) {
            client = cvn::test::client_for(s3rver);
            return;
        }
        own = std::make_unique<S3TestServer>();
        own->create_bucket("wire");
        client = cvn::test::client_for(*own);
    }
};

}  // namespace

class TestS3Wire : public QObject {
    Q_OBJECT

    std::unique_ptr<S3rverProcess> s3rver_;

private Q_SLOTS:
    void initTestCase()
    {
        std::string failure;
        s3rver_ = cvn::test::started_s3rver({"wire"}, failure);
        QVERIFY2(s3rver_, failure.c_str());
    }

    void files_round_trip_with_the_same_sha256_data()
    {
        QTest::addColumn<S3Backend>("backend");
        QTest::addColumn<qsizetype>("size");
        const std::pair<const char*, qsizetype> sizes[] = {
            {"0 B", 0}, {"1 B", 1}, {"8 MiB", 8 * MIB}, {"8 MiB + 1", 8 * MIB + 1}, {"40 MiB", 40 * MIB}};
        for (const auto& [server, backend] : cvn::test::s3_backends()) {
            for (const auto& [name, size] : sizes)
                QTest::addRow("%s, %s", server, name) << backend << size;
        }
    }

    void files_round_trip_with_the_same_sha256()
    {
        QFETCH(S3Backend, backend);
        QFETCH(qsizetype, size);
        const RowServer server(backend, *s3rver_);
        cvn::test::TempTree tree;
        const QByteArray data = cvn::test::pattern(size, static_cast<quint32>(size));
        const std::string key = "round/" + std::to_string(size) + ".bin";
        // s3rver claims one byte for a range of an empty object and sends none, so it is
        // given the size a listing would show (one plain GET for objects of one part).
        const std::optional<std::uint64_t> known_size =
            backend == S3Backend::s3rver ? std::optional(std::uint64_t(size)) : std::nullopt;
        const cvn::test::RoundTrip trip(*server.client, tree, "wire", key, data, known_size);
        QCOMPARE(trip.up.total, std::uint64_t(size));
        QCOMPARE(trip.down.total, std::uint64_t(size));
        QVERIFY(!trip.up.off_thread && !trip.down.off_thread);
        QCOMPARE(trip.info.size, std::uint64_t(size));
        QCOMPARE(trip.info.metadata, (Metadata{{"created", "2024-05-06 07:08:09"}}));
        QCOMPARE(cvn::test::file_sha256(trip.target), cvn::test::sha256(data));
        QCOMPARE(cvn::test::folder_entries(tree.path()), (QStringList{"down.bin", "up.bin"}));
        if (!server.own)
            return;

        const auto stored = server.own->object("wire", key);
        QCOMPARE(cvn::test::sha256(QByteArray::fromStdString(stored->data)), cvn::test::sha256(data));
        // Parts of 8 MiB above 8 MiB, and every range after the first bound to the ETag.
        const qsizetype ranges = std::max<qsizetype>(1, (size + 8 * MIB - 1) / (8 * MIB));
        const auto parts = cvn::test::matching(*server.own, [](const LoggedRequest& r) {
            return r.method == "PUT" && r.has_query_param("partNumber");
        });
        QCOMPARE(qsizetype(parts.size()), size > 8 * MIB ? ranges : 0);
        const auto gets = cvn::test::matching(*server.own, [](const LoggedRequest& r) { return r.method == "GET"; });
        QCOMPARE(qsizetype(gets.size()), ranges);
        QVERIFY(!gets.front().has_header("if-match"));
        for (std::size_t i = 1; i < gets.size(); ++i)
            QCOMPARE(gets[i].header("if-match"), stored->etag);
        QVERIFY(server.own->unfinished_uploads().empty());
    }

    void awkward_keys_round_trip_data()
    {
        QTest::addColumn<S3Backend>("backend");
        for (const auto& [server, backend] : cvn::test::s3_backends())
            QTest::newRow(server) << backend;
    }

    void awkward_keys_round_trip()
    {
        QFETCH(S3Backend, backend);
        const RowServer server(backend, *s3rver_);
        const std::vector<std::string> keys = cvn::test::awkward_keys();
        for (const std::string& key : keys)
            server.client->put_object({"wire", key, std::make_shared<BytesBody>(key)});
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(cvn::test::list_all_pages(*server.client, {"wire", "keys/"}).keys, sorted);
        for (const std::string& key : keys) {
            QCOMPARE(server.client->get_object({"wire", key}).body, key);
            QCOMPARE(server.client->head_object({"wire", key}).size, std::uint64_t(key.size()));
            if (server.own)
                QCOMPARE(server.own->object("wire", key)->data, key);
        }
    }
};

CVN_TEST_MAIN(TestS3Wire)
#include "tst_s3_wire.moc"
