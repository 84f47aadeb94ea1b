// Where two providers' paths land in an object store: the endpoint however
// it is written, and the built-in account beside a connection on its bucket.
#include "storage/object_place.h"

#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/connections/object_provider.h"
#include "support/fixtures/test_main.h"

// Two providers can name the same stored object by different paths. The tests check that endpoints
// are brought to one form, and that places from both providers can then be compared.
class TestObjectPlace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void one_service_however_its_endpoint_is_written_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("as given") << "https://s3.example.com" << "https://s3.example.com";
        // Scheme and host are compared without regard to case, so both come out in lower case.
        QTest::newRow("letter case") << "HTTPS://S3.Example.COM" << "https://s3.example.com";
        QTest::newRow("trailing slash") << "https://s3.example.com/" << "https://s3.example.com";
        QTest::newRow("default port") << "https://s3.example.com:443" << "https://s3.example.com";
        QTest::newRow("plain http's default port") << "http://127.0.0.1:80/" << "http://127.0.0.1";
        QTest::newRow("no scheme") << "s3.example.com" << "https://s3.example.com";
        QTest::newRow("another port stays") << "https://s3.example.com:9000/" << "https://s3.example.com:9000";
        // A port is dropped only where it is the default of its own scheme: 80 goes with http, but
        // with https it names another service.
        QTest::newRow("https on port 80 stays") << "https://s3.example.com:80" << "https://s3.example.com:80";
    }

    void one_service_however_its_endpoint_is_written()
    {
        QFETCH(QString, written);
        QFETCH(QString, normalised);
        QCOMPARE(cvn::normalised_endpoint(written), normalised);
    }

    void a_connection_on_the_built_in_bucket_names_the_same_objects()
    {
        cvn::cloud::AccountSettings account;
        account.endpoint = QStringLiteral("https://s3.example.com");
        const cvn::CloudBucketsProvider builtin(account);
        // Same service and bucket as the built-in account, with the endpoint written differently
        // on purpose. The comparisons below would fail if it were not normalised.
        const cvn::ObjectProvider connection({{"provider", "s3"},
                                              {"name", "Photos"},
                                              {"endpoint", "HTTPS://S3.EXAMPLE.COM:443/"},
                                              {"bucket", "photos"},
                                              {"prefix", "albums"}},
                                             {});
        // The built-in path begins with the bucket, while the connection takes bucket and prefix
        // from its settings and puts "albums" before the path.
        const auto outer = builtin.object_place(QStringLiteral("photos/albums/A"));
        const auto inner = connection.object_place(QStringLiteral("A/sub"));
        // Both results are dereferenced below, so they must hold a value first.
        QVERIFY(outer && inner);
        QCOMPARE(inner->key, QStringLiteral("albums/A/sub"));
        QVERIFY(cvn::is_at_or_below(*inner, *outer));
        QVERIFY(!cvn::is_at_or_below(*outer, *inner));
        // "albums/AB" begins with the text "albums/A" but is a sibling, so the comparison has to
        // respect whole steps.
        QVERIFY(!cvn::is_at_or_below(*connection.object_place(QStringLiteral("AB")), *outer));
    }
};

CVN_TEST_MAIN(TestObjectPlace)
#include "tst_object_place.moc"
