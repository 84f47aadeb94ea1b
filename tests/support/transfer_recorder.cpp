/*
 * Stores the signals of a TransferWorker in plain fields while run() drives it. Reports made on
 * the worker's thread wait in this thread's event queue, so they reach the fields when run()
 * processes events, and the fields need no lock. They are complete once run() has returned true.
 */
#include "support/transfer_recorder.h"

#include "transfer_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace cvn::test {
namespace {

constexpr int POLL_MS = 10;

}  // namespace

TransferRecorder::TransferRecorder(TransferWorker& worker)
    : worker_(worker)
{
    connect(&worker, &TransferWorker::progress_changed, this,
            [this](int percent, const QString& text) { progress.push_back({percent, text}); });
    connect(&worker, &TransferWorker::bytes_progress, this, [this](const QString& label, qint64 done, qint64 total) {
        byte_labels.push_back(label);
        bytes.push_back({done, total});
    });
    connect(&worker, &TransferWorker::completed, this, [this](bool succeeded, const QString& text) {
        // Counted rather than flagged, so a test can notice a second completion.
        ++completions;
        ok = succeeded;
        message = text;
    });
}

bool TransferRecorder::run(int timeout_ms)
{
    // Polled rather than awaited with a signal spy: a quick job may end before
    // a spy would start waiting.
    const QDeadlineTimer deadline(timeout_ms);
    worker_.start();
    while (!worker_.wait(QDeadlineTimer(POLL_MS))) {
        QCoreApplication::processEvents();
        if (deadline.hasExpired())
            return false;
    }
    // Reports sent between the last pass and the thread's end are still queued; one more pass
    // delivers them.
    QCoreApplication::processEvents();
    return true;
}

}  // namespace cvn::test
