/*
 * Forwards operations to the inner provider with their arguments unchanged. Trash, restore, delete
 * and move first call before_write_ with the path they act on, in the calling thread, so the inner
 * provider sees the change only once that call has returned; if it throws, the change is not made.
 * Listing, existence checks and folder creation go straight through.
 */
#include "support/fakes/held_provider.h"

namespace cvn::test {

QList<ProviderItem> HeldProvider::do_list(const QString& folder, const OperationContext& context)
{
    return inner_->list(folder, context);
}

bool HeldProvider::do_exists(const QString& path, const OperationContext& context)
{
    return inner_->exists(path, context);
}

bool HeldProvider::do_create_folder(const QString& path, const QString& modified, const QString& created,
                                    bool overwrite, const OperationContext& context)
{
    return inner_->create_folder(path, modified, created, overwrite, context);
}

bool HeldProvider::do_trash(const QString& path, const OperationContext& context)
{
    before_write_(path);
    return inner_->trash(path, context);
}

bool HeldProvider::do_restore_from_trash(const QString& path, const OperationContext& context)
{
    before_write_(path);
    return inner_->restore_from_trash(path, context);
}

bool HeldProvider::do_delete_item(const QString& path, const OperationContext& context)
{
    before_write_(path);
    return inner_->delete_item(path, context);
}

bool HeldProvider::do_move(const QString& source, const QString& destination, bool overwrite,
                           const OperationContext& context)
{
    // Only the source is passed on: a move from "a" to "b" is announced as "a".
    before_write_(source);
    return inner_->move(source, destination, overwrite, context);
}

}  // namespace cvn::test
