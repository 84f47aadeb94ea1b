/*
 * Wraps the providers that listings get so that each held listing blocks on a shared gate until
 * the test lets it go on. The builder from `factory` numbers the held providers; a listing then
 * counts itself as arrived and sleeps, while the test waits for the arrival count and calls
 * `release` or `open`. The counters, the open flag and the released numbers are shared between
 * threads under one mutex, and `changed_` wakes the sleepers.
 */
#include "support/fakes/listing_gate.h"

#include "cvn/cloud/account_settings.h"
#include "cvn/locations.h"

#include <QDeadlineTimer>
#include <QTest>

namespace cvn::test {

class GatedProvider final : public StorageProvider {
public:
    GatedProvider(std::unique_ptr<StorageProvider> inner, std::shared_ptr<ListingGate> gate, int index)
        : inner_(std::move(inner)), gate_(std::move(gate)), index_(index)
    {
    }

    bool offers(ProviderOperation operation) const override { return inner_->offers(operation); }

protected:
    void do_close() override { inner_->close(); }
    bool do_exists(const QString& path, const OperationContext& context) override
    {
        return inner_->exists(path, context);
    }

    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override
    {
        // The wait comes before the inner call, so the result shows the store as it is after the
        // release, not as it was when the listing began.
        gate_->wait_for_release(index_);
        return inner_->list(folder, context);
    }

private:
    std::unique_ptr<StorageProvider> inner_;
    std::shared_ptr<ListingGate> gate_;
    int index_;
};

std::shared_ptr<ListingGate> ListingGate::create(ProviderFactory::Builder inner)
{
    if (!inner)
        inner = ProviderFactory::builtin(cloud::AccountSettings{});
    return std::shared_ptr<ListingGate>(new ListingGate(std::move(inner), {}));
}

std::shared_ptr<ListingGate> ListingGate::holding_roots(const QStringList& roots, ProviderFactory::Builder inner)
{
    return std::shared_ptr<ListingGate>(new ListingGate(std::move(inner), roots));
}

ProviderFactory::Builder ListingGate::factory()
{
    // The builder holds a reference to the gate, so the gate lives as long as a copy of the
    // builder or a provider it made.
    return [gate = shared_from_this()](const Location& location) -> std::unique_ptr<StorageProvider> {
        std::unique_ptr<StorageProvider> inner = gate->inner_(location);
        // A listing that is not held returns before a number is taken, so it leaves no gap in the
        // numbering.
        if (!gate->held_roots_.isEmpty() && (!location.is_local() || !gate->held_roots_.contains(location.root())))
            return inner;
        int index = 0;
        {
            const std::lock_guard lock(gate->mutex_);
            index = gate->built_++;
        }
        return std::make_unique<GatedProvider>(std::move(inner), gate, index);
    };
}

void ListingGate::release(int index)
{
    const std::lock_guard lock(mutex_);
    // The number stays in the set, so a release made before the listing arrives still counts.
    released_.insert(index);
    changed_.notify_all();
}

void ListingGate::open()
{
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

bool ListingGate::wait_until_waiting(int count, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        {
            // The lock is dropped before events are handled, so listings can arrive and handlers
            // can call the gate meanwhile.
            const std::lock_guard lock(mutex_);
            if (arrived_ >= count)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // Results still arrive meanwhile, and may start the listings waited for.
        QTest::qWait(5);
    }
}

void ListingGate::wait_for_release(int index)
{
    std::unique_lock lock(mutex_);
    // Counts calls and never falls: with listing 0 released and listing 1 waiting, it is 2.
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || released_.count(index) > 0; });
}

}  // namespace cvn::test
