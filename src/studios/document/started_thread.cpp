#include "studios/document/started_thread.h"

#include "cvn/ui/worker_callbacks.h"

#include <QThread>

namespace cvn::studios {

bool start_or_delete(QThread* thread, const QList<GuiCallback*>& receivers)
{
    thread->start();
    // A thread that already ran to its end is finished, not refused.
    if (thread->isRunning() || thread->isFinished())
        return true;
    qDeleteAll(receivers);
    delete thread;
    return false;
}

}  // namespace cvn::studios
