// Where each pane reopens: the saved pane records applied at start when they
// are still valid, and those on a location discovery has not reported yet
// held for its first result. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/preferences.h"

#include <QMap>
#include <QString>

#include <functional>

namespace cvn {

class LocationRegistry;
struct PaneState;

// What the restore needs of the window it belongs to.
struct PaneRestoreHooks {
    std::function<const LocationRegistry&()> locations;
    // For the locations the user removed.
    std::function<const Preferences&()> preferences;
    // Whether the built-in cloud is configured; no pane reopens on it otherwise.
    std::function<bool()> cloud_configured;
    // Whether a local folder exists; gives up on a hung mount after a deadline.
    std::function<bool(const QString& folder)> folder_exists;
    std::function<PaneState&(PaneId pane)> pane_state;
};

class PaneRestore {
public:
    explicit PaneRestore(PaneRestoreHooks hooks);

    // Applies each saved record that is still valid; a record on a location
    // other than the local drive and the built-in cloud is held otherwise.
    void restore_panes(const QMap<QString, PaneRecord>& last_panes);
    // Applies one saved pane record when it is still valid, without listing;
    // false and nothing changed otherwise.
    bool restore_pane(PaneId pane, const PaneRecord& record);

    // The saved records held for the first discovery result, by pane.
    const QMap<PaneId, PaneRecord>& pending_pane_restore() const { return pending_pane_restore_; }
    // Hands the held records over, once: discovery has reported.
    QMap<PaneId, PaneRecord> take_pending_restore();
    // Forgets the pane's held restore: the user took it elsewhere.
    void drop_pending_restore(PaneId pane) { pending_pane_restore_.remove(pane); }

private:
    const PaneRestoreHooks hooks_;
    QMap<PaneId, PaneRecord> pending_pane_restore_;
};

}  // namespace cvn
