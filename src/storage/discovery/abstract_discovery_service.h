// What the window needs of discovery: a run started on request, its result
// delivered once on the GUI thread, and a join at shut-down. The program's
// DiscoveryService is one; tests put a scripted one in its place.
#pragma once

#include "cvn/locations.h"

#include <QList>
#include <QObject>

namespace cvn {

class AbstractDiscoveryService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts one run, unless one is in progress (from start() until its
    // completed() has been emitted).
    virtual void start() = 0;
    virtual bool running() const = 0;
    // Joins the thread of the current or last run (at shut-down).
    virtual void wait() = 0;

Q_SIGNALS:
    // The run's locations; empty when the run failed. Emitted on the GUI thread.
    void completed(const QList<cvn::Location>& locations);
};

}  // namespace cvn
