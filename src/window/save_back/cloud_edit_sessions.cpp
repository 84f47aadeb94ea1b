/*
 * Polls the watched copies on a timer and hands one settled change at a time to a worker thread,
 * whose signals come back to the GUI thread as queued calls. A change goes from poll(), which
 * waits for a quiet interval, to start(), then started() if there are new bytes to upload, done()
 * for the result and finished() once the thread has ended. The worker pointer, set in start() and
 * cleared in finished(), keeps a second save from starting. The copy watcher only sets a flag that
 * the next poll reads. After stop(), poll(), started() and done() return at once.
 */
#include "window/save_back/cloud_edit_sessions.h"

#include "cvn/ui/prompts.h"
#include "window/progress/operation_progress_panel.h"
#include "window/save_back/copy_watcher.h"
#include "window/save_back/edit_session.h"
#include "window/save_back/save_back_worker.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace cvn {
namespace {

const QString OPERATION = QStringLiteral("Saving %1 back to cloud");
const QString SAVING_STATUS = QStringLiteral("Saving %1 back to cloud…");
const QString SAVED_OPERATION = QStringLiteral("Saved to cloud");
const QString STOPPED_OPERATION = QStringLiteral("Save-back stopped");
const QString SAVED_STATUS = QStringLiteral("Saved %1 to cloud");
const QString STOPPED_STATUS = QStringLiteral("Save-back stopped; edited local copy retained");
const QString STOPPED_TITLE = QStringLiteral("Cloud save-back stopped");
// Both markers are filled by a single arg call, so a "%2" that happens to stand in the failure
// message stays text and does not take the path.
const QString STOPPED_TEXT = QStringLiteral("%1\n\nEdited copy: %2\nAutomatic retries are paused. Keep this copy and "
                                            "resolve the connection or conflict before uploading it.");

QString file_name(const QString& local)
{
    return QFileInfo(local).fileName();
}

}  // namespace

struct CloudEditSessions::Private {
    CloudEditSessions* q = nullptr;
    // The panel, show_status, prompts and refresh_all hooks are called without a test and must be
    // set; window_busy and hold_worker may be empty.
    CloudEditHooks hooks;
    // In the order added.
    std::vector<EditSession> sessions;
    // Counts from 1, so the initial worker_serial of 0 matches no session.
    std::uint64_t next_serial = 1;
    QPointer<SaveBackWorker> worker;
    // The session the running save came from.
    std::uint64_t worker_serial = 0;
    // The panel shows the running save's upload.
    bool uploading = false;
    bool stopped = false;
    QTimer* timer = nullptr;
    CopyWatcher* watcher = nullptr;

    // The result points into the vector, and an add() that grows it can leave the pointer
    // dangling. Use it at once; across turns of the event loop keep the serial instead.
    EditSession* find(const QString& local)
    {
        for (EditSession& session : sessions) {
            if (session.local == local)
                return &session;
        }
        return nullptr;
    }

    EditSession* find(std::uint64_t serial)
    {
        for (EditSession& session : sessions) {
            if (session.serial == serial)
                return &session;
        }
        return nullptr;
    }

    void start(EditSession& session);
    void started(SaveBackWorker* saving);
    void done(SaveBackWorker* saving, const JobEnd& end);
    void finished(SaveBackWorker* saving);
};

CloudEditSessions::CloudEditSessions(CloudEditHooks hooks, bool polling, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->hooks = std::move(hooks);
    // The worker calls this without testing it, so an empty hook needs the system's own here.
    if (!d->hooks.free_space)
        d->hooks.free_space = platform::system_free_space;
    d->timer = new QTimer(this);
    d->timer->setInterval(POLL_INTERVAL);
    connect(d->timer, &QTimer::timeout, this, &CloudEditSessions::poll);
    if (polling)
        d->timer->start();
    d->watcher = new CopyWatcher(this);
    connect(d->watcher, &CopyWatcher::changed, this, [this](const QString& local) {
        if (EditSession* session = d->find(local))
            session->touched = true;
    });
}

CloudEditSessions::~CloudEditSessions()
{
    // The worker is a child of this object, and destroying a QThread that still runs aborts the
    // program, so its thread must have ended before the children are deleted.
    stop();
    // Nothing it tells may reach the sessions as they go.
    delete d->watcher;
}

void CloudEditSessions::add(const EditOpening& opening)
{
    // With stable at 0 and touched false nothing is sent until the copy departs from the signature
    // taken here. If no signature could be taken, the first one a poll gets counts as a change.
    EditSession session{.local = opening.local,
                        .remote = opening.remote,
                        .factory = opening.factory,
                        .fingerprint = opening.fingerprint,
                        .saved_hash = opening.hash,
                        .signature = copy_signature(opening.local),
                        .serial = d->next_serial++};
    // Replacing the whole session also clears its paused flag, so opening the same copy again lets
    // it be saved again.
    if (EditSession* same = d->find(opening.local))
        *same = std::move(session);
    else
        d->sessions.push_back(std::move(session));
    d->watcher->watch(opening.local);
}

void CloudEditSessions::poll()
{
    // Polls skipped during a save lose nothing: signatures and touched flags stay as they were, so
    // the first poll that runs afterwards still sees the change.
    if (d->stopped || d->worker || (d->hooks.window_busy && d->hooks.window_busy()))
        return;
    for (EditSession& session : d->sessions) {
        if (session.paused)
            continue;
        const std::optional<CopySignature> now = copy_signature(session.local);
        // Deleted, moved or not a plain file: looked at again next time.
        if (!now)
            continue;
        // With polls at 2 s and 4 s, a write at 1 s is recorded at 2 s and saved at 4 s; another
        // write at 3 s restarts the wait, and the save starts at 6 s.
        if (now != session.signature || session.touched) {
            session.signature = now;
            session.touched = false;
            session.stable = 1;
            continue;
        }
        if (session.stable == 0)
            continue;
        // Unchanged for a whole interval since the change: settled.
        session.stable = 0;
        // stable is already 0 here, so one change starts one save; done() sets it again for a
        // retry. Sessions further down the list wait for a later poll.
        d->start(session);
        return;
    }
}

void CloudEditSessions::Private::start(EditSession& session)
{
    auto* saving = new SaveBackWorker({session.local, session.remote, session.factory, session.fingerprint,
                                       session.saved_hash, hooks.free_space},
                                      q);
    worker = saving;
    worker_serial = session.serial;
    if (hooks.hold_worker)
        hooks.hold_worker(saving);
    // Queued calls run on the GUI thread in the order they were emitted, and connecting before
    // start() means no early signal is missed.
    connect(saving, &SaveBackWorker::uploading, q, [this, saving] { started(saving); }, Qt::QueuedConnection);
    connect(saving, &SaveBackWorker::bytes_sent, q,
            [this, saving](qint64 sent, qint64 total) {
                if (saving == worker && uploading)
                    hooks.panel().update_operation_bytes(OPERATION.arg(file_name(saving->local())), sent, total);
            },
            Qt::QueuedConnection);
    connect(saving, &Job::ended, q, [this, saving](const JobEnd& end) { done(saving, end); }, Qt::QueuedConnection);
    connect(saving, &QThread::finished, q, [this, saving] { finished(saving); }, Qt::QueuedConnection);
    saving->start();
}

void CloudEditSessions::Private::started(SaveBackWorker* saving)
{
    if (stopped || saving != worker)
        return;
    uploading = true;
    const QString name = file_name(saving->local());
    OperationProgressPanel& panel = hooks.panel();
    panel.begin_operation_progress(OPERATION.arg(name));
    hooks.show_status(SAVING_STATUS.arg(name), ui::StatusKind::success);
    // After the begin, which hides the button.
    panel.set_operation_cancel_callback(guarded_cancel(saving));
}

void CloudEditSessions::Private::done(SaveBackWorker* saving, const JobEnd& end)
{
    if (stopped || saving != worker)
        return;
    const bool ok = end.succeeded();
    // Copied because the warning box below may let finished() run, after which the worker can be
    // deleted.
    const QString local = saving->local();
    const SaveBackResult& result = saving->result();
    const bool saved = ok && result.kind == SaveBackResult::Kind::saved;
    // None when an `add` replaced it meanwhile: the result is of a copy no
    // longer watched, and must not land on the new session.
    EditSession* session = find(worker_serial);
    // start() was reached with the count cleared, so without this an unchanged signature would
    // never lead to another try.
    if (session && ok && result.kind == SaveBackResult::Kind::retry)
        session->stable = 1;
    if (session && saved) {
        // The next save compares its bytes with this hash and hands this fingerprint to the
        // upload, so both must describe the object as just written.
        session->saved_hash = result.hash;
        session->fingerprint = result.fingerprint;
    }
    // Stays false when the result is retry or unchanged, so neither claims in the panel that
    // something was saved. A failure before the upload shows only the box.
    if (uploading) {
        hooks.panel().finish_operation_progress(ok, ok ? SAVED_OPERATION : STOPPED_OPERATION);
        hooks.show_status(ok ? SAVED_STATUS.arg(file_name(local)) : STOPPED_STATUS,
                          ok ? ui::StatusKind::success : ui::StatusKind::failure);
    }
    if (!ok && session) {
        session->paused = true;
        // Paused before the box, whose own event loop may run polls; nothing
        // of the worker or the session is read after it.
        hooks.prompts().warning(STOPPED_TITLE, STOPPED_TEXT.arg(end.message(), local));
    }
    if (saved)
        hooks.refresh_all();
    Q_EMIT q->save_finished(local, ok);
}

void CloudEditSessions::Private::finished(SaveBackWorker* saving)
{
    if (saving == worker) {
        worker = nullptr;
        uploading = false;
    }
    saving->deleteLater();
}

void CloudEditSessions::stop()
{
    // Set before the wait, so that calls already queued by the worker find it when they are
    // delivered later.
    d->stopped = true;
    d->timer->stop();
    if (d->worker) {
        d->worker->cancel();
        d->worker->wait();
    }
}

QStringList CloudEditSessions::unsent_copies() const
{
    QStringList unsent;
    for (const EditSession& session : d->sessions) {
        if (session.paused)
            continue;
        const std::optional<CopySignature> now = copy_signature(session.local);
        // A copy that is gone holds nothing to send.
        if (!now)
            continue;
        const bool saving = d->worker && d->worker_serial == session.serial;
        // A running save counts although its stable is back at 0, and the signature test catches a
        // write that no poll has seen yet.
        if (saving || session.stable == 1 || session.touched || now != session.signature)
            unsent.append(session.local);
    }
    return unsent;
}

QThread* CloudEditSessions::save_worker() const
{
    return d->worker;
}

}  // namespace cvn
