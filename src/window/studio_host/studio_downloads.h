// The cloud files handed to Studios, fetched into preview copies a few at a
// time: a drop or a selection of hundreds of files must not start hundreds of
// threads and clients at once. GUI thread only.
#pragma once

#include "cvn/locations.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>

namespace cvn {

class OpenCloudFileWorker;

// One cloud file to fetch: its provider path in `location` and the name its
// copy takes.
struct StudioDownload {
    QString cloud_path;
    QString name;
    Location location;
};

class StudioDownloads : public QObject {
    Q_OBJECT

public:
    // Downloads running side by side; the others wait in the order asked.
    static constexpr int MAX_RUNNING = 4;

    // Builds the worker of one download, not started; its holder keeps it
    // until its thread has finished.
    using Launch = std::function<OpenCloudFileWorker*(const StudioDownload& download)>;
    // The copy's absolute path, or the download's message.
    using Delivery = std::function<void(bool ok, const QString& result)>;

    explicit StudioDownloads(Launch launch, QObject* parent = nullptr, int max_running = MAX_RUNNING);

    // Queues the download. `delivery` runs once it has ended, unless
    // `requester` has been destroyed or forgotten by then; a download whose
    // requester has gone before it started never starts.
    void fetch(const StudioDownload& download, QObject* requester, Delivery delivery);
    // Drops everything asked for `requester` and the objects below it:
    // waiting downloads go, running ones are cancelled and deliver nothing.
    void forget(const QObject* requester);
    // Leaving: no waiting download starts and nothing more is delivered.
    void stop();

    int running() const { return running_; }
    // Asked for and not started yet.
    int waiting() const;

private:
    struct Request {
        StudioDownload download;
        QPointer<QObject> requester;
        Delivery delivery;
        QPointer<OpenCloudFileWorker> worker;
    };
    using Requests = std::list<std::shared_ptr<Request>>;

    void start_waiting();
    void start(const std::shared_ptr<Request>& request);
    void ended(const std::shared_ptr<Request>& request);

    const Launch launch_;
    const int max_running_;
    // Waiting and running, in the order asked.
    Requests requests_;
    int running_ = 0;
    bool stopped_ = false;
};

}  // namespace cvn
