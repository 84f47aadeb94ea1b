/*
 * Tracks the owner through a QPointer, which turns null when the owner is destroyed.
 */
#include "cvn/ui/worker_callbacks.h"

namespace cvn {

GuiCallback::GuiCallback(QObject* owner) : QObject(owner), owner_(owner) {}

QObject* GuiCallback::owner() const
{
    return owner_.data();
}

bool GuiCallback::owner_exists() const
{
    return !owner_.isNull();
}

}  // namespace cvn
