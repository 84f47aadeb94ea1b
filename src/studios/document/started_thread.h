// Starting a worker thread the system may refuse to create.
#pragma once

#include <QList>

class QThread;

namespace cvn {
class GuiCallback;
}  // namespace cvn

namespace cvn::studios {

// Starts `thread`. A thread the system refuses to create never sends the
// `finished` that would release it and its receivers, so then `thread` and
// `receivers` (its connect_worker_signal callbacks) are deleted here and
// false is returned.
bool start_or_delete(QThread* thread, const QList<GuiCallback*>& receivers = {});

}  // namespace cvn::studios
