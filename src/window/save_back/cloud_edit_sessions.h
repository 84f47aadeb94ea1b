// Watching the editable copies of cloud files and saving each settled change
// back over its object, one upload at a time window-wide (a named-cloud
// action holds the same rule). A failure pauses that copy for good and says
// where it is; nothing here ever touches or deletes a copy. GUI thread only.
#pragma once

#include "cvn/platform/free_space.h"
#include "cvn/ui/theme.h"
#include "storage/connections/edit_fingerprint.h"
#include "window/save_back/connection_provider_maker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace cvn {

class OperationProgressPanel;

namespace ui {
class Prompts;
}

// What an open for editing hands over once its copy is in place.
struct EditOpening {
    QString local;   // absolute path of the editable copy
    QString remote;  // provider path of the object in its connection
    ConnectionProviderMaker factory;
    EditFingerprint fingerprint;  // of the version the copy holds
    QString hash;                 // lower-case hex SHA-256 of the copy
};

// What the sessions tell and ask of the window they belong to.
struct CloudEditHooks {
    // A named-cloud action, a cloud open or a cancellable panel operation
    // runs: no save starts this poll.
    std::function<bool()> window_busy;
    // The save worker joins the window's one-at-a-time rule until its thread ends.
    std::function<void(QThread* worker)> hold_worker;
    std::function<OperationProgressPanel&()> panel;
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // The warning box of a stopped save-back.
    std::function<ui::Prompts&()> prompts;
    // Both panes listed again after a save.
    std::function<void()> refresh_all;
    platform::FreeSpace free_space;
};

class CloudEditSessions : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds POLL_INTERVAL{2000};

    // Polls every POLL_INTERVAL from here on; `polling` false leaves the
    // timer off (tests call poll() themselves).
    explicit CloudEditSessions(CloudEditHooks hooks, bool polling = true, QObject* parent = nullptr);
    ~CloudEditSessions() override;

    // Watches a copy an open for editing just placed; replaces a session of
    // the same path (a save of the old one still running goes on with its own data).
    void add(const EditOpening& opening);
    // One look at every copy: at most one save starts.
    void poll();
    // Stops polling; cancels a running save and waits for its thread.
    void stop();

    // Copies whose latest change has not reached the cloud yet (seen but not
    // settled, or being saved): what Exit warns about. Paused copies are not here.
    QStringList unsent_copies() const;
    // The running save's thread, or null.
    QThread* save_worker() const;

Q_SIGNALS:
    // A save ended and the session took its result (tests wait on it).
    void save_finished(const QString& local, bool ok);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace cvn
