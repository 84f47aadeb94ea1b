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
    void close() override { inner_->close(); }
    bool exists(const QString& path) override { return inner_->exists(path); }

    QList<ProviderItem> list(const QString& folder) override
    {
        gate_->wait_for_release(index_);
        return inner_->list(folder);
    }

private:
    std::unique_ptr<StorageProvider> inner_;
    std::shared_ptr<ListingGate> gate_;
    int index_;
};

std::shared_ptr<ListingGate> ListingGate::create(ListingProviderFactory inner)
{
    if (!inner)
        inner = builtin_listing_providers(cloud::AccountSettings{});
    return std::shared_ptr<ListingGate>(new ListingGate(std::move(inner), {}));
}

std::shared_ptr<ListingGate> ListingGate::holding_roots(const QStringList& roots, ListingProviderFactory inner)
{
    return std::shared_ptr<ListingGate>(new ListingGate(std::move(inner), roots));
}

ListingProviderFactory ListingGate::factory()
{
    return [gate = shared_from_this()](const QString& provider_type, const QString& local_root)
               -> std::unique_ptr<StorageProvider> {
        std::unique_ptr<StorageProvider> inner = gate->inner_(provider_type, local_root);
        if (!gate->held_roots_.isEmpty()
            && (provider_type != QLatin1String(LOCAL_BACKEND) || !gate->held_roots_.contains(local_root)))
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
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || released_.count(index) > 0; });
}

}  // namespace cvn::test
