// Leaving the window: the exit and restart questions and refusals; the
// ShutdownSequence stops the background work before the window goes.
#include "window/wayfold.h"

#include "cvn/ui/process_status_label.h"
#include "transfers/transfer_worker.h"
#include "window/connections/connection_worker.h"
#include "window/search/search_worker.h"
#include "window/shutdown/leaving_question.h"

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

ShutdownSequence::Steps Wayfold::shutdown_steps()
{
    return {.show_closing_status = [this] { show_closing_status(); },
            // First: an upload in flight is cancelled before anything it relies on stops.
            .stop_save_back = [this] { cloud_edits_->stop(); },
            .stop_search_timers =
                [this] {
                    for (const PaneId pane : BOTH_PANES) {
                        if (QTimer* timer = this->pane(pane).search_timer())
                            timer->stop();
                    }
                },
            .jobs = [this] { return _background_jobs(); },
            // Painting and timers only: no click reaches a window that is going.
            .while_waiting = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
            // Last: a run ends within its deadlines, whatever it waits on.
            .wait_discovery = [this] { discovery_->wait(); },
            .save_session = [this] { save_session(); }};
}

void Wayfold::on_exit_button()
{
    if (shutdown_.exit_confirmed())
        return;
    if (!exit_answered_yes())
        return;
    // Bundra's running job does not hold this exit back; it is waited for.
    shutdown_.confirm_exit();
    close();
}

void Wayfold::closeEvent(QCloseEvent* event)
{
    if (shutdown_.closes_at_once()) {
        accept_close(event);
        return;
    }
    if (zip_job_running()) {
        prompts_->information(ZIP_RUNNING_TITLE, ZIP_RUNNING_EXIT);
        event->ignore();
        return;
    }
    if (!exit_answered_yes()) {
        event->ignore();
        return;
    }
    shutdown_.confirm_exit();
    accept_close(event);
}

bool Wayfold::exit_answered_yes()
{
    return prompts_->question(EXIT_TITLE, leaving_question(EXIT_QUESTION, cloud_edits_->unsent_copies()),
                              ui::Answer::No)
           == ui::Answer::Yes;
}

void Wayfold::accept_close(QCloseEvent* event)
{
    shutdown_.save_session_once();
    shutdown_background_work();
    event->accept();
}

void Wayfold::restart_application()
{
    if (zip_job_running()) {
        prompts_->information(ZIP_RUNNING_TITLE, ZIP_RUNNING_RESTART);
        return;
    }
    if (prompts_->question(QStringLiteral("Confirm Restart"),
                           leaving_question(QStringLiteral("Restart Corvane?"), cloud_edits_->unsent_copies()),
                           ui::Answer::No)
        != ui::Answer::Yes)
        return;
    shutdown_.begin_restart();
    const QStringList command_line = command_line_.value_or(QCoreApplication::arguments());
    if (!launch_detached_(QCoreApplication::applicationFilePath(), command_line.mid(1))) {
        // Closing now would leave the user with no Corvane at all.
        shutdown_.abandon_restart();
        prompts_->warning(RESTART_FAILED_TITLE, RESTART_FAILED);
        return;
    }
    close();
}

void Wayfold::shutdown_background_work()
{
    // No queued transfer or Studio download starts once the window is going.
    transfer_queue_->stop();
    studio_hosting_->downloads().stop();
    shutdown_.run();
}

QList<BackgroundJob> Wayfold::_background_jobs() const
{
    QList<BackgroundJob> jobs;
    for (ListingWorker* listing : listings_->workers())
        jobs.append(BackgroundJob::of(listing));
    for (const PaneId pane : BOTH_PANES) {
        for (SearchWorker* search_worker : search(pane).workers())
            jobs.append(BackgroundJob::of(search_worker));
    }
    for (ConnectionWorker* verification : connections_->connection_workers())
        jobs.append({verification, [verification] { verification->cancel(); }});
    // Named-cloud actions stop inside a stalled request too; a save-back
    // upload held there is the save-back service's to cancel.
    for (QThread* action : cloud_actions_->workers()) {
        if (auto* job = qobject_cast<Job*>(action))
            jobs.append(BackgroundJob::of(job));
        else
            jobs.append(BackgroundJob{action, {}});
    }
    for (OpenCloudFileWorker* open : opener_->workers())
        jobs.append(BackgroundJob::of(open));
    // A Trash job stops before its next item, and inside a stalled request,
    // so a server that stops answering never holds Exit; what it moved stays
    // in the Trash.
    for (Job* trash : file_commands_->delete_workers())
        jobs.append(BackgroundJob::of(trash));
    // A pane's ZIP job offers no Cancel, but Exit stops it, inside a stalled
    // request too; its staging folder is kept.
    for (Job* zip : file_commands_->zip_workers())
        jobs.append(BackgroundJob::of(zip));
    // The Studios come next, in the order Shiftly, Pixory, Folivo, Bundra,
    // Tallyo, then those closed while a thread of theirs still runs.
    jobs.append(studio_hosting_->background_jobs());
    // The running transfer, and an ended one whose thread is still closing.
    for (TransferWorker* transfer : transfer_queue_->workers())
        jobs.append(BackgroundJob::of(transfer));
    // Last, the rename jobs of both panes; a rename is one step and is waited for.
    for (Job* rename : file_commands_->rename_workers())
        jobs.append(BackgroundJob{rename, {}});
    return jobs;
}

bool Wayfold::zip_job_running() const
{
    return studio_hosting_->zip_job_running();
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
