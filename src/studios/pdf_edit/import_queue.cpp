/*
 * Keeps one import worker beside a first-in, first-out list of requests. start() only builds the
 * worker, and nothing here moves on to the next request by itself: the caller runs the thread,
 * calls release() once it has ended and then asks take_next().
 */
#include "studios/pdf_edit/import_queue.h"

#include "cvn/pdf/import_worker.h"
#include "cvn/platform/office_converter.h"

#include <QObject>

namespace cvn::studios {

ImportQueue::ImportQueue(std::shared_ptr<const platform::OfficeConverter> converter)
    : converter_(std::move(converter))
{
}

ImportQueue::~ImportQueue() = default;

pdf::ImportWorker* ImportQueue::worker() const
{
    return worker_;
}

pdf::ImportWorker* ImportQueue::start(const ImportRequest& request, QObject* parent)
{
    current_ = request;
    worker_ = new pdf::ImportWorker(request.paths, request.selected, request.allow_signed, converter_, parent);
    return worker_;
}

void ImportQueue::release()
{
    // The QPointer is already null if the worker's parent has deleted it.
    if (worker_)
        worker_->deleteLater();
    worker_ = nullptr;
}

void ImportQueue::enqueue(ImportRequest request)
{
    waiting_.append(std::move(request));
}

std::optional<ImportRequest> ImportQueue::take_next()
{
    if (waiting_.isEmpty())
        return std::nullopt;
    return waiting_.takeFirst();
}

void ImportQueue::stop()
{
    waiting_.clear();
    if (!worker_)
        return;
    worker_->cancel();
    worker_->wait();
}

}  // namespace cvn::studios
