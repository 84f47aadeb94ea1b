// Folivo's page previews: at most one render at a time, only the newest
// request waiting behind it, results told apart by generation, and the last
// few images kept.
#pragma once

#include "cvn/pdf/pdf_session.h"
#include "studios/pdf_edit/preview_cache.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace cvn::pdf {
class PreviewWorker;
}  // namespace cvn::pdf

namespace cvn::studios {

class PreviewPipeline {
public:
    // Builds the worker of one render; tests hold the render step here.
    using WorkerFactory =
        std::function<std::unique_ptr<pdf::PreviewWorker>(pdf::PdfSession session, QString page_id, int generation)>;

    struct Request {
        pdf::PdfSession session;
        QString page_id;
        int generation = 0;
    };

    // Empty `factory`: PreviewWorker itself.
    explicit PreviewPipeline(WorkerFactory factory = {});
    ~PreviewPipeline();
    PreviewPipeline(const PreviewPipeline&) = delete;
    PreviewPipeline& operator=(const PreviewPipeline&) = delete;

    int generation() const { return generation_; }
    // Every result of an earlier generation is stale from now on.
    int raise_generation() { return ++generation_; }

    // Replaces whatever was waiting.
    void set_pending(Request request) { pending_ = std::move(request); }
    void drop_pending() { pending_.reset(); }
    bool has_pending() const { return pending_.has_value(); }

    // The waiting request's worker, a child of `parent`, not yet started;
    // null when nothing waits.
    pdf::PreviewWorker* start_pending(QObject* parent);
    // Its thread has finished: it is deleted later.
    void release(pdf::PreviewWorker* worker);
    // The renders whose threads have not finished, never more than one.
    QList<pdf::PreviewWorker*> running() const { return running_; }
    // Shut-down: waits for every render.
    void wait();

    PreviewCache& cache() { return cache_; }
    const PreviewCache& cache() const { return cache_; }

private:
    const WorkerFactory factory_;
    int generation_ = 0;
    std::optional<Request> pending_;
    QList<pdf::PreviewWorker*> running_;
    PreviewCache cache_;
};

}  // namespace cvn::studios
