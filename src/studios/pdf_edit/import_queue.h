// Folivo's imports: the one that runs and those waiting behind it, in
// arrival order.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QObject;

namespace cvn::platform {
class OfficeConverter;
}  // namespace cvn::platform

namespace cvn::pdf {
class ImportWorker;
}  // namespace cvn::pdf

namespace cvn::studios {

// One call of add_paths: where its pages go (the end when none) and which
// pages of each file (all when none).
struct ImportRequest {
    QStringList paths;
    std::optional<int> position;
    std::optional<QList<int>> selected;
    bool allow_signed = false;
};

class ImportQueue {
public:
    // `converter`: the Office export every import uses; null for LibreOffice's.
    explicit ImportQueue(std::shared_ptr<const platform::OfficeConverter> converter = nullptr);
    ~ImportQueue();
    ImportQueue(const ImportQueue&) = delete;
    ImportQueue& operator=(const ImportQueue&) = delete;

    // The running import from its start until release().
    pdf::ImportWorker* worker() const;
    bool running() const { return !worker_.isNull(); }
    // The running import's request.
    const ImportRequest& current() const { return current_; }

    // A new worker for `request`, a child of `parent`, not yet started.
    pdf::ImportWorker* start(const ImportRequest& request, QObject* parent);
    // Its thread has finished: it is deleted later and the queue is idle.
    void release();

    void enqueue(ImportRequest request);
    // The oldest waiting request.
    std::optional<ImportRequest> take_next();
    int waiting() const { return int(waiting_.size()); }
    void clear() { waiting_.clear(); }

    // Shut-down: nothing waits any more, and a running import is cancelled
    // (its Office export killed, nothing to merge) and waited for.
    void stop();

private:
    const std::shared_ptr<const platform::OfficeConverter> converter_;
    QPointer<pdf::ImportWorker> worker_;
    ImportRequest current_;
    QList<ImportRequest> waiting_;
};

}  // namespace cvn::studios
