// Which provider serves a location, for a worker and for the window's quick
// checks, and that a test's builder receives every worker's location.
#include "storage/provider_factory.h"

#include "cvn/errors.h"
#include "cvn/locations.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/test_main.h"

namespace {

// Stands for the concrete provider class, so a data row can state which one it expects.
enum class Served { local, builtin_cloud, none };

// Also the root of the built-in cloud's location. A cloud location with another root, such as
// "conn-7", belongs to no provider here.
const QString USER = QStringLiteral("Yarrow58");

cvn::cloud::AccountSettings account()
{
    cvn::cloud::AccountSettings settings;
    settings.username = USER;
    return settings;
}

// Tells the class by dynamic_cast. A null provider fails both casts and counts as none.
Served served_by(cvn::StorageProvider* provider)
{
    if (dynamic_cast<cvn::LocalProvider*>(provider))
        return Served::local;
    if (dynamic_cast<cvn::CloudBucketsProvider*>(provider))
        return Served::builtin_cloud;
    return Served::none;
}

}  // namespace

// Lets Served be a column of test data. The macro has to stand at global scope, so it comes after
// the unnamed namespace closes.
Q_DECLARE_METATYPE(Served)

class TestProviderFactory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooses_by_location_data()
    {
        QTest::addColumn<cvn::Location>("location");
        QTest::addColumn<Served>("served");
        QTest::newRow("local drive") << cvn::Location("local", "Local Drive", cvn::LOCAL_BACKEND, "/") << Served::local;
        QTest::newRow("local folder") << cvn::Location("usb", "Stick", cvn::LOCAL_BACKEND, "/media/stick")
                                      << Served::local;
        QTest::newRow("built-in cloud") << cvn::Location("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, USER)
                                        << Served::builtin_cloud;
        QTest::newRow("unknown cloud") << cvn::Location("conn:7", "Work", cvn::CLOUD_BACKEND, "conn-7")
                                       << Served::none;
    }

    // create() and shared() must agree on the kind of provider but differ in ownership: a worker
    // gets one of its own, while quick checks get the shared one.
    void chooses_by_location()
    {
        QFETCH(cvn::Location, location);
        QFETCH(Served, served);
        const auto shared_cloud = std::make_shared<cvn::CloudBucketsProvider>(account());
        const cvn::ProviderFactory providers(account(), shared_cloud);

        // Both ways must refuse an unknown location with an exception and not with a null
        // provider, so there is nothing further to inspect.
        if (served == Served::none) {
            QVERIFY_THROWS_EXCEPTION(cvn::LookupError, providers.create(location));
            QVERIFY_THROWS_EXCEPTION(cvn::LookupError, providers.shared(location));
            return;
        }
        const std::unique_ptr<cvn::StorageProvider> created = providers.create(location);
        const std::shared_ptr<cvn::StorageProvider> quick = providers.shared(location);
        QCOMPARE(served_by(created.get()), served);
        QCOMPARE(served_by(quick.get()), served);
        if (served == Served::local) {
            // The static casts rely on served_by() having just confirmed the class; a failed
            // comparison above leaves the test before this point.
            QCOMPARE(static_cast<cvn::LocalProvider&>(*created).root(), location.root());
            QCOMPARE(static_cast<cvn::LocalProvider&>(*quick).root(), location.root());
        } else {
            // The very object handed to the factory comes back here, while create() must have
            // built another.
            QCOMPARE(quick, shared_cloud);
            QVERIFY(created.get() != shared_cloud.get());
        }
    }

    void unknown_location_names_its_id()
    {
        const cvn::ProviderFactory providers(account());
        try {
            providers.create(cvn::Location("conn:7", "Work", cvn::CLOUD_BACKEND, "conn-7"));
            // Reached only if create() returns, which would otherwise let the test pass without
            // checking the message.
            QFAIL("a connection got a provider");
        } catch (const cvn::LookupError& error) {
            QCOMPARE(error.message(), QStringLiteral("No storage provider serves location: conn:7"));
        }
    }

    void a_builder_serves_every_worker()
    {
        // Filled by the builder through a reference, so it is declared before the factory that
        // keeps the builder.
        QList<cvn::Location> asked;
        const cvn::ProviderFactory providers(account(), {}, [&](const cvn::Location& location) {
            asked.append(location);
            return std::make_unique<cvn::LocalProvider>(QStringLiteral("/tmp"));
        });
        const cvn::Location cloud("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, USER);
        // A cloud location that yields a local provider shows that the builder replaced the usual
        // choice.
        QCOMPARE(served_by(providers.create(cloud).get()), Served::local);
        // One entry means that create() asked the builder once, with the location unchanged.
        QCOMPARE(asked, QList<cvn::Location>{cloud});
        // Quick checks keep the window's own providers.
        QCOMPARE(served_by(providers.shared(cloud).get()), Served::builtin_cloud);
    }
};

CVN_TEST_MAIN(TestProviderFactory)
#include "tst_provider_factory.moc"
