// The entry points every provider shares: what is not offered never reaches
// a provider's hook, nor does a call whose context was cancelled before it.
#include "storage/storage_provider.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <functional>

using cvn::ProviderOperation;

namespace {

// Offers exists and move only, and counts the hooks that ran.
class CountingProvider final : public cvn::StorageProvider {
public:
    int hooks = 0;

    // The entry points answer by this list, so list and upload_file count as not offered here,
    // whatever arguments they get.
    bool offers(ProviderOperation operation) const override
    {
        return operation == ProviderOperation::exists || operation == ProviderOperation::move;
    }

protected:
    // Pre-increment counts the run and yields true in the same expression.
    bool do_exists(const QString&, const cvn::OperationContext&) override { return ++hooks > 0; }
    // Handing back the flag it was given lets a caller of move see which overwrite value reached
    // the hook.
    bool do_move(const QString&, const QString&, bool overwrite, const cvn::OperationContext&) override
    {
        ++hooks;
        return overwrite;
    }
};

using Call = std::function<void(cvn::StorageProvider&, const cvn::OperationContext&)>;

}  // namespace

// QtTest can hold a Call in a data column only as a registered metatype, and the macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)

class TestStorageProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refuses_before_the_hook_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("refusal");
        const Call exists = [](cvn::StorageProvider& p, const cvn::OperationContext& c) { p.exists("a", c); };
        const Call list = [](cvn::StorageProvider& p, const cvn::OperationContext& c) { p.list("a", c); };
        const Call upload = [](cvn::StorageProvider& p, const cvn::OperationContext& c) {
            p.upload_file("/tmp/a", "a", {}, {}, true, c);
        };
        // An empty refusal stands for a call that gets through.
        QTest::newRow("offered, runs") << exists << false << "";
        QTest::newRow("offered, cancelled first") << exists << true << "Cancelled";
        QTest::newRow("not offered") << list << false << "storage provider does not offer list";
        // Both grounds apply here, so the text shows which is tested first: the offer, then the
        // cancel.
        QTest::newRow("not offered wins over a cancel")
            << upload << true << "storage provider does not offer upload_file";
    }

    void refuses_before_the_hook()
    {
        QFETCH(Call, call);
        QFETCH(bool, cancelled);
        QFETCH(QString, refusal);
        CountingProvider provider;
        cvn::OperationContext context;
        context.cancelled = [cancelled] { return cancelled; };
        QString caught;
        // Either refusal becomes plain text, so one column covers both types; a call that throws
        // nothing leaves caught empty.
        try {
            call(provider, context);
        } catch (const cvn::OperationCancelled& error) {
            caught = error.message();
        } catch (const cvn::NotOfferedError& error) {
            caught = QString::fromUtf8(error.what());
        }
        QCOMPARE(caught, refusal);
        // An offered, uncancelled call reaches its hook exactly once, not merely without an error.
        QCOMPARE(provider.hooks, refusal.isEmpty() ? 1 : 0);
    }

    void move_never_replaces_unless_asked()
    {
        CountingProvider provider;
        // With the flag left out do_move must receive false, which it returns.
        QVERIFY(!provider.move("a", "b"));
        QVERIFY(provider.move("a", "b", true));
    }
};

CVN_TEST_MAIN(TestStorageProvider)
#include "tst_storage_provider.moc"
