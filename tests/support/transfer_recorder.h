// Runs a TransferWorker to its end on the test's thread and keeps every
// report it made, in order.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace cvn {
class TransferWorker;
}

namespace cvn::test {

class TransferRecorder : public QObject {
public:
    // Connects to the worker's signals; they arrive queued, on this thread.
    explicit TransferRecorder(TransferWorker& worker);

    // Starts the worker and waits until its thread has ended and every report
    // has been delivered. False when it did not end in time.
    bool run(int timeout_ms = 120000);

    QList<std::pair<int, QString>> progress;
    QList<std::pair<qint64, qint64>> bytes;
    QStringList byte_labels;
    int completions = 0;
    bool ok = false;
    QString message;

private:
    TransferWorker& worker_;
};

}  // namespace cvn::test
