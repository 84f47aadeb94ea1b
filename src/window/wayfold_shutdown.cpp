// Leaving the window: the exit and restart questions and refusals, and the
// ordered stop of the background work before the window goes.
#include "window/wayfold.h"

#include "cvn/ui/process_status_label.h"
#include "transfers/transfer_worker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

namespace cvn {
namespace {

const QString EXIT_TITLE = QStringLiteral("Confirm Exit");
const QString EXIT_QUESTION = QStringLiteral("Are you sure you want to exit Corvane?");
const QString ZIP_RUNNING_TITLE = QStringLiteral("ZIP Operation Running");
const QString ZIP_RUNNING_EXIT = QStringLiteral("Wait for the background ZIP operation to finish before exiting.");
const QString ZIP_RUNNING_RESTART =
    QStringLiteral("Wait for the background ZIP operation to finish before restarting.");
const QString RESTART_FAILED_TITLE = QStringLiteral("Restart");
const QString RESTART_FAILED = QStringLiteral("Corvane could not be started again. This window stays open.");
const QString CLOSING_STATUS = QStringLiteral("Closing Corvane… waiting for background work to finish.");

}  // namespace

void Wayfold::on_exit_button()
{
    if (_exit_confirmed)
        return;
    if (prompts->question(EXIT_TITLE, EXIT_QUESTION, ui::Answer::No) != ui::Answer::Yes)
        return;
    // Bundra's running job does not hold this exit back; it is waited for.
    _exit_confirmed = true;
    close();
}

void Wayfold::closeEvent(QCloseEvent* event)
{
    if (is_restarting || _exit_confirmed) {
        accept_close(event);
        return;
    }
    if (zip_job_running()) {
        prompts->information(ZIP_RUNNING_TITLE, ZIP_RUNNING_EXIT);
        event->ignore();
        return;
    }
    if (prompts->question(EXIT_TITLE, EXIT_QUESTION, ui::Answer::No) != ui::Answer::Yes) {
        event->ignore();
        return;
    }
    _exit_confirmed = true;
    accept_close(event);
}

void Wayfold::accept_close(QCloseEvent* event)
{
    save_session_once();
    shutdown_background_work();
    event->accept();
}

void Wayfold::restart_application()
{
    if (zip_job_running()) {
        prompts->information(ZIP_RUNNING_TITLE, ZIP_RUNNING_RESTART);
        return;
    }
    if (prompts->question(QStringLiteral("Confirm Restart"), QStringLiteral("Restart Corvane?"), ui::Answer::No)
        != ui::Answer::Yes)
        return;
    is_restarting = true;
    // The new process reads the preferences as it starts, so the session is
    // written first and the close that follows leaves the file alone.
    save_session_once();
    const QStringList command_line = command_line_.value_or(QCoreApplication::arguments());
    if (!launch_detached_(QCoreApplication::applicationFilePath(), command_line.mid(1))) {
        // Closing now would leave the user with no Corvane at all.
        is_restarting = false;
        _session_saved = false;
        prompts->warning(RESTART_FAILED_TITLE, RESTART_FAILED);
        return;
    }
    close();
}

void Wayfold::save_session_once()
{
    if (_session_saved)
        return;
    _session_saved = true;
    save_session();
}

// Workers are never terminated: each is asked to stop and then waited for, so
// a close lasts until the slowest one reaches its next stopping point.
void Wayfold::shutdown_background_work()
{
    if (_shutdown_complete)
        return;
    _shutdown_complete = true;
    show_closing_status();
    if (stop_save_back_)
        stop_save_back_();
    for (const PaneId pane : BOTH_PANES) {
        if (QTimer* timer = this->pane(pane).search_timer())
            timer->stop();
    }
    stop_background_jobs(_background_jobs());
    if (wait_discovery_)
        wait_discovery_();
}

QList<BackgroundJob> Wayfold::_background_jobs() const
{
    QList<BackgroundJob> jobs;
    for (ListingWorker* worker : list_workers)
        jobs.append(BackgroundJob{worker, {}});
    // The Studios come next, in the order Shiftly, Pixory, Folivo, Bundra,
    // Tallyo; of them only Bundra's job is held so far, and it cannot be cancelled.
    if (zip_studio_worker)
        jobs.append(BackgroundJob{zip_studio_worker, {}});
    // The running transfer, and an ended one whose thread is still closing.
    for (TransferWorker* transfer : findChildren<TransferWorker*>(Qt::FindDirectChildrenOnly)) {
        const QPointer<TransferWorker> guarded(transfer);
        jobs.append(BackgroundJob{transfer, [guarded] {
                                      if (guarded)
                                          guarded->cancel();
                                  }});
    }
    return jobs;
}

bool Wayfold::zip_job_running() const
{
    return zip_studio_worker && zip_studio_worker->isRunning();
}

void Wayfold::show_closing_status()
{
    // A failed session save keeps its message: it is the last word the user gets.
    if (!session_save_failed_)
        show_status(CLOSING_STATUS);
    status_label->set_processing(true);
    // Painted now: the waits that follow keep the event loop from running.
    status_label->repaint();
}

}  // namespace cvn
