// `operate`: a new provider for every call, closed whether the call returns
// or throws, its result and its failure passed through.
#include "window/named_cloud/cloud_operate.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

using namespace cvn;

namespace {

// The counts live outside the provider, because each provider is gone by the time the test reads
// them.
struct Opened {
    int built = 0;
    int closed = 0;
};

class CountingProvider final : public StorageProvider {
public:
    // Building counts as opening, so `built` tells how many providers the factory was asked for.
    explicit CountingProvider(Opened& opened) : opened_(opened) { ++opened_.built; }
    bool offers(ProviderOperation) const override { return true; }

protected:
    void do_close() override { ++opened_.closed; }

private:
    Opened& opened_;
};

}  // namespace

class TestCloudOperate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_call_opens_and_closes_its_own_provider()
    {
        Opened opened;
        // The factory calls this for each provider it needs, so one provider shared between calls
        // would leave `built` at 1.
        const ProviderFactory providers(cloud::AccountSettings(), {}, [&opened](const Location&) {
            return std::make_unique<CountingProvider>(opened);
        });
        const Location connection(QStringLiteral("connection:c1"), QStringLiteral("Work"), QStringLiteral("cloud"),
                                  QStringLiteral("c1"));
        // The callable's result comes back through `operate` unchanged, after which both counts
        // stand at 1.
        QCOMPARE(operate(providers, connection, [](StorageProvider&) { return 7; }), 7);
        QCOMPARE(opened.built, 1);
        QCOMPARE(opened.closed, 1);
        // The exception must arrive with its own type, and the provider must be closed on this way
        // out too: both counts go to 2.
        QVERIFY_THROWS_EXCEPTION(OperationError, operate(providers, connection, [](StorageProvider&) {
                                     throw OperationError(QStringLiteral("refused"));
                                 }));
        QCOMPARE(opened.built, 2);
        QCOMPARE(opened.closed, 2);
    }
};

CVN_TEST_MAIN(TestCloudOperate)
#include "tst_cloud_operate.moc"
