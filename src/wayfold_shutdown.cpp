// Leaving the window: the exit and restart questions, and the ordered stop of
// the background work before the window goes.
#include "wayfold.h"

#include "transfer_worker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProcess>

namespace cvn {
namespace {

const QString EXIT_TITLE = QStringLiteral("Confirm Exit");
const QString EXIT_QUESTION = QStringLiteral("Are you sure you want to exit Corvane?");

}  // namespace

void Wayfold::on_exit_button()
{
    if (_exit_confirmed)
        return;
    if (prompts->question(EXIT_TITLE, EXIT_QUESTION, ui::Answer::No) != ui::Answer::Yes)
        return;
    _exit_confirmed = true;
    close();
}

void Wayfold::closeEvent(QCloseEvent* event)
{
    if (!is_restarting && !_exit_confirmed) {
        if (prompts->question(EXIT_TITLE, EXIT_QUESTION, ui::Answer::No) != ui::Answer::Yes) {
            event->ignore();
            return;
        }
        _exit_confirmed = true;
    }
    shutdown_background_work();
    event->accept();
}

void Wayfold::restart_application()
{
    if (prompts->question(QStringLiteral("Confirm Restart"), QStringLiteral("Restart Corvane?"), ui::Answer::No)
        != ui::Answer::Yes)
        return;
    is_restarting = true;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    close();
}

// Workers are never terminated: each is asked to stop and then waited for, so
// a close lasts until the slowest one reaches its next stopping point.
void Wayfold::shutdown_background_work()
{
    if (_shutdown_complete)
        return;
    _shutdown_complete = true;
    stop_workers();
}

void Wayfold::stop_workers()
{
    const QList<ListingWorker*> workers = list_workers.values();
    // The running transfer, and an ended one whose thread is still closing.
    const QList<TransferWorker*> transfers = findChildren<TransferWorker*>(Qt::FindDirectChildrenOnly);
    for (TransferWorker* transfer : transfers)
        transfer->cancel();
    for (ListingWorker* worker : workers)
        worker->requestInterruption();
    for (ListingWorker* worker : workers)
        worker->wait();
    for (TransferWorker* transfer : transfers)
        transfer->wait();
}

}  // namespace cvn
