/*
 * Hands the waiting render request to a new worker and tracks that worker until its thread has
 * finished. The caller starts the worker and calls release() at its end.
 */
#include "studios/pdf_edit/preview_pipeline.h"

#include "cvn/pdf/preview_worker.h"

#include <QObject>

namespace cvn::studios {
namespace {

std::unique_ptr<pdf::PreviewWorker> plain_worker(pdf::PdfSession session, QString page_id, int generation)
{
    return std::make_unique<pdf::PreviewWorker>(std::move(session), std::move(page_id), generation);
}

}  // namespace

PreviewPipeline::PreviewPipeline(WorkerFactory factory)
    : factory_(factory ? std::move(factory) : WorkerFactory(plain_worker))
{
}

PreviewPipeline::~PreviewPipeline() = default;

pdf::PreviewWorker* PreviewPipeline::start_pending(QObject* parent)
{
    if (!pending_)
        return nullptr;
    // Moved out and cleared first, so a request starts only once.
    Request request = std::move(*pending_);
    pending_.reset();
    pdf::PreviewWorker* worker =
        factory_(std::move(request.session), std::move(request.page_id), request.generation).release();
    worker->setParent(parent);
    running_.append(worker);
    return worker;
}

void PreviewPipeline::release(pdf::PreviewWorker* worker)
{
    // Off the list at once, but deleted through the event loop, as the call comes from the
    // worker's own finished signal.
    running_.removeAll(worker);
    worker->deleteLater();
}

// Blocks the calling thread and leaves the list unchanged; release() is still what removes a
// worker.
void PreviewPipeline::wait()
{
    for (pdf::PreviewWorker* worker : running_)
        worker->wait();
}

}  // namespace cvn::studios
