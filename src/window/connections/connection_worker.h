// Proves a connection's settings by listing its root on a thread of its own,
// and only then saves them in the store.
//
// Ends with at most one `completed`: success with the stored entry, or failure
// with a fixed message and status word. A cancel before the save ends it
// without a result, except that a disconnect of the same connection since the
// worker was made is reported as such, so the dialog never waits in silence.
// Once the save has begun a cancel no longer stops it.
#pragma once

#include "storage/connections/connection_fields.h"

#include <QMetaType>
#include <QThread>

#include <atomic>
#include <optional>

namespace cvn {

class ConnectionStore;

struct ConnectionOutcome {
    ConnectionEntry entry;  // on success
    QString message;        // on failure
    QString status;         // on failure
};

class ConnectionWorker : public QThread {
    Q_OBJECT

public:
    // Call on the GUI thread: the connection's disconnect generation is read here.
    ConnectionWorker(ConnectionStore& store, ConnectionFields settings, ConnectionSecrets credentials,
                     std::optional<QString> ident, bool browser, QObject* parent = nullptr);
    ~ConnectionWorker() override;

    const std::optional<QString>& ident() const { return ident_; }
    // Any thread. Also ends a listing the server does not answer, within a second.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Signs in through the browser first (the OAuth kinds).
    bool browser() const { return browser_; }

Q_SIGNALS:
    void completed(bool success, const cvn::ConnectionOutcome& outcome);

protected:
    void run() override;

private:
    void verify_and_save();
    bool disconnected_meanwhile() const;
    // A cancel that came with a disconnect of this connection still reports it.
    void report_disconnect();

    ConnectionStore& store_;
    ConnectionFields settings_;
    ConnectionSecrets credentials_;
    std::optional<QString> ident_;
    bool browser_;
    int generation_;
    std::atomic_bool cancelled_ = false;
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::ConnectionOutcome)
