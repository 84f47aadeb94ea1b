// Proves a connection's settings by listing its root on a thread of its own
// (an OAuth drive signs in through the browser first, and its new tokens are
// the ones listed with and saved), and only then saves them in the store.
//
// Its `ended` leaves at most one result: success with the stored entry, or
// failure with a fixed message and status word. A cancel before the save ends
// it without a result and leaves the connection's status as it was, except
// that a disconnect of the same connection since the worker was made is
// reported as such, so the dialog never waits in silence. Once the save has
// begun a cancel no longer stops it.
#pragma once

#include "cvn/job.h"
#include "storage/connections/connection_fields.h"

#include <memory>
#include <optional>
#include <utility>

namespace cvn {

class ConnectionStore;
class StorageProvider;

struct ConnectionOutcome {
    ConnectionEntry entry;  // on success
    QString message;        // on failure
    QString status;         // on failure
};

class ConnectionWorker : public Job {
    Q_OBJECT

public:
    // Call on the GUI thread: the connection's disconnect generation is read here.
    ConnectionWorker(ConnectionStore& store, ConnectionFields settings, ConnectionSecrets credentials,
                     std::optional<QString> ident, bool browser, QObject* parent = nullptr);
    ~ConnectionWorker() override;

    const std::optional<QString>& ident() const { return ident_; }
    // Set by cancel(), which also ends a listing the server does not answer
    // within a second. Any thread.
    bool cancelled() const { return is_cancelled(); }
    // Signs in through the browser first (the OAuth kinds).
    bool browser() const { return browser_; }
    // After `ended`: whether the check succeeded, and its outcome; none when
    // a cancel ended it without a result.
    const std::optional<std::pair<bool, ConnectionOutcome>>& result() const { return result_; }

protected:
    // Never throws: every failure becomes the outcome safe_error gives it, so
    // the base's end is always a success.
    void work() override;
    void clean_up() override;

private:
    void verify_and_save();
    void fail(const std::exception_ptr& error);
    bool disconnected_meanwhile() const;
    // A cancel that came with a disconnect of this connection still reports it.
    void report_disconnect();

    ConnectionStore& store_;
    const ConnectionFields settings_;
    const ConnectionSecrets credentials_;
    const std::optional<QString> ident_;
    const bool browser_;
    const int generation_;

    // What work() leaves for clean_up() and the receiver of `ended`.
    std::unique_ptr<StorageProvider> provider_;
    std::optional<std::pair<bool, ConnectionOutcome>> result_;
};

}  // namespace cvn
