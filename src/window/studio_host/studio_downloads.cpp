/*
 * Keeps waiting and running downloads in one list, in the order asked, where a set worker pointer
 * marks a request as running. fetch appends a request and start_waiting fills the free slots. When
 * a worker's thread finishes, ended drops the request and calls start_waiting again, so the queue
 * drains without a timer. The result travels separately, on the worker's own ended signal.
 */
#include "window/studio_host/studio_downloads.h"

#include "window/open/open_cloud_file_worker.h"

#include <algorithm>

namespace cvn {
namespace {

// `object` is `ancestor` or one of its descendants.
bool is_within(const QObject* object, const QObject* ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

}  // namespace

StudioDownloads::StudioDownloads(Launch launch, QObject* parent, int max_running)
    : QObject(parent)
    , launch_(std::move(launch))
    , max_running_(max_running)
{
}

void StudioDownloads::fetch(const StudioDownload& download, QObject* requester, Delivery delivery)
{
    if (stopped_)
        return;
    requests_.push_back(std::make_shared<Request>(Request{download, requester, std::move(delivery), {}}));
    start_waiting();
}

void StudioDownloads::forget(const QObject* requester)
{
    for (auto request = requests_.begin(); request != requests_.end();) {
        if (!is_within((*request)->requester, requester)) {
            ++request;
            continue;
        }
        (*request)->requester = nullptr;
        // A waiting request can be erased at once. A running one stays listed after its cancel,
        // because its thread holds a slot until ended removes it.
        if (!(*request)->worker) {
            request = requests_.erase(request);
            continue;
        }
        (*request)->worker->cancel();
        ++request;
    }
}

void StudioDownloads::stop()
{
    stopped_ = true;
}

int StudioDownloads::waiting() const
{
    return static_cast<int>(std::count_if(requests_.cbegin(), requests_.cend(),
                                          [](const std::shared_ptr<Request>& request) { return !request->worker; }));
}

void StudioDownloads::start_waiting()
{
    // With a limit of 4 and ten requests, four start here and six wait; each call from ended then
    // starts one more.
    for (auto request = requests_.begin(); request != requests_.end() && running_ < max_running_ && !stopped_;) {
        const std::shared_ptr<Request> next = *request;
        if (next->worker) {
            ++request;
            continue;
        }
        // Nobody waits for this file any more.
        if (!next->requester) {
            request = requests_.erase(request);
            continue;
        }
        ++request;
        start(next);
    }
}

void StudioDownloads::start(const std::shared_ptr<Request>& request)
{
    OpenCloudFileWorker* worker = launch_(request->download);
    request->worker = worker;
    ++running_;
    connect(worker, &OpenCloudFileWorker::ended, this,
            [this, request, worker](const JobEnd& end) {
                // Checked at delivery, not at start: the requester may have been destroyed,
                // forgotten or stop called while the file was on its way.
                if (request->requester && !stopped_)
                    request->delivery(end.succeeded(), worker->result_text(end));
            },
            Qt::QueuedConnection);
    // The slot is freed when the thread finishes, not when the result arrives, so running_ also
    // counts threads that are still winding up.
    connect(worker, &QThread::finished, this, [this, request] { ended(request); }, Qt::QueuedConnection);
    worker->start();
}

void StudioDownloads::ended(const std::shared_ptr<Request>& request)
{
    --running_;
    requests_.remove(request);
    start_waiting();
}

}  // namespace cvn
