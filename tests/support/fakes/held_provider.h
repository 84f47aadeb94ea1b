// A provider that does what another one does, but runs a test's step before
// each write (trash, move, restore, delete), so a test can hold a job at a
// known point or change the store under it.
#pragma once

#include "storage/storage_provider.h"

#include <functional>
#include <memory>

namespace cvn::test {

class HeldProvider final : public StorageProvider {
public:
    // `before_write` gets the path the write acts on (a move's source); it
    // runs on the calling thread.
    HeldProvider(std::shared_ptr<StorageProvider> inner, std::function<void(const QString& path)> before_write)
        : inner_(std::move(inner)), before_write_(std::move(before_write))
    {
    }

    bool offers(ProviderOperation operation) const override { return inner_->offers(operation); }

protected:
    void do_close() override { inner_->close(); }
    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override;
    bool do_exists(const QString& path, const OperationContext& context) override;
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override;
    bool do_trash(const QString& path, const OperationContext& context) override;
    bool do_restore_from_trash(const QString& path, const OperationContext& context) override;
    bool do_delete_item(const QString& path, const OperationContext& context) override;
    bool do_move(const QString& source, const QString& destination, bool overwrite,
                 const OperationContext& context) override;

private:
    const std::shared_ptr<StorageProvider> inner_;
    const std::function<void(const QString& path)> before_write_;
};

}  // namespace cvn::test
