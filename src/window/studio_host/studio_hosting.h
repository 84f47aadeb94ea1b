// The right pane as the Studio host: the one Studio of each kind on the
// pane's stack, the welcome card every opening starts from, switching between
// Studios and back to the file pane, a Studio's end after its own accepted
// close; the files handed to Studios (cloud ones fetched first) and the left
// pane's folder as their output. At most one Studio of each kind is built;
// opening one hides the current one, which keeps its files and running jobs.
// GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/pane_state.h"
#include "cvn/ui/studio_output_location.h"
#include "cvn/ui/theme.h"
#include "window/drop/studio_drop.h"
#include "window/panes/pane_rows.h"
#include "window/shutdown/background_jobs.h"
#include "window/studio_host/named_connection_access.h"
#include "window/studio_host/studio_downloads.h"
#include "window/studio_host/studio_panel.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QStackedWidget;
class QTableWidgetItem;

namespace cvn {

class StudioHost;

namespace ui {
class BrandingArtwork;
class Prompts;
class StudioToolButton;
}  // namespace ui

// The window's widgets the Studios are shown on; not owned.
struct StudioHostingWidgets {
    // Every Studio's parent.
    QWidget* window = nullptr;
    QStackedWidget* right_pane_stack = nullptr;
    // The right file pane's page on the stack.
    QWidget* right_explorer_page = nullptr;
    // The launcher of each kind, by kind word.
    QMap<QString, ui::StudioToolButton*> launchers;
    ui::BrandingArtwork* artwork = nullptr;
};

// What the Studio host needs of the window.
struct StudioHostingHooks {
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    std::function<bool()> dark_mode;
    std::function<const PaneState&(PaneId pane)> pane_state;
    // The pane that "Add Selected" takes from.
    std::function<PaneId()> active_pane;
    std::function<QList<PaneRow>(PaneId pane)> selected_items;
    // The provider path the row whose first cell is `cell` opens.
    std::function<QString(PaneId pane, const QTableWidgetItem& cell)> opened_path;
    std::function<void(PaneId pane)> refresh_pane;
    // The connection store's settings of the named connection `location` is.
    std::function<NamedConnectionAccess(const Location& location)> connection_access;
    // False off a named connection; on one, says in the status line how its
    // files are changed instead and is true.
    std::function<bool(PaneId pane)> read_only_connection;
    // Gives a Studio just built its drop target.
    std::function<void(StudioPanel* studio)> install_drop;
    // Builds the worker of one download for a Studio, not started.
    StudioDownloads::Launch start_download;
};

class StudioHosting : public QObject {
    Q_OBJECT

public:
    // The second relisting of a pane that shows a Studio's output folder: a
    // cloud store may list a new object late.
    static constexpr std::chrono::milliseconds STUDIO_OUTPUT_RELIST_DELAY{600};

    // Enables the launcher of each kind in `factories` and wires it to its
    // welcome card; the others stay disabled. `host` is what each Studio is
    // built with; `prompts` opens the host's own boxes.
    StudioHosting(StudioHostingWidgets widgets, StudioHostingHooks hooks, StudioHost& host, ui::Prompts& prompts,
                  QMap<QString, StudioFactory> factories, QObject* parent = nullptr);

    // --- Openers and leaving ------------------------------------------------

    // The kind's welcome card (nothing for a kind this build has no Studio
    // of); its start button runs open_studio with `paths` as they are now.
    void show_welcome(const QString& kind, const QStringList& paths = {});
    // Builds the Studio or shows it again, hands it the files and makes it
    // current: Shiftly and Pixory take them when built, Folivo once shown.
    void open_studio(const QString& kind, const QStringList& paths = {});
    // Back to the file pane; the Studio stays built. Always true.
    bool close_active_studio();
    // A Studio's request to leave it while its ZIP job runs on.
    void background_zip_studio(StudioPanel* studio);
    // A Studio's accepted close: back to the file pane, and the Studio is
    // destroyed once every thread of its own has ended.
    void restore_right_explorer(StudioPanel* studio);

    // The Studio last made current and not hidden since, or null.
    StudioPanel* active_studio() const { return active_studio_; }
    // Whether this build has a Studio of `kind`.
    bool can_build(const QString& kind) const;
    // The built Studio of `kind`, or null.
    StudioPanel* studio_of(const QString& kind) const;
    // The card on the stack, or null.
    StudioWelcomePage* welcome_page() const { return welcome_page_; }
    // Bundra's job runs.
    bool zip_job_running() const;
    // The threads of every built Studio in the order Shiftly, Pixory, Folivo,
    // Bundra, Tallyo, then of those closed while a thread of theirs still runs.
    QList<BackgroundJob> background_jobs() const;
    // The end of a pane drag: no Studio shows its drop badge.
    void hide_drop_badges();
    // The downloads that feed Studios, a few at a time.
    StudioDownloads& downloads() { return *downloads_; }
    const StudioDownloads& downloads() const { return *downloads_; }

    // --- Inputs -------------------------------------------------------------
    // Files reach a Studio as local paths; a cloud file is first fetched into
    // its preview copy. A Studio or owner closed meanwhile receives nothing,
    // and no box opens for it.

    // A pane menu's Studio entry on the file `cell` (the first cell of its
    // row), `kind` "convert", "image" or "edit" (a ".pdf" for "convert" goes
    // to "edit"): the tool's welcome card with the file, a cloud file after
    // its download.
    void open_in_studio(PaneId pane, const QTableWidgetItem& cell, const QString& kind);
    // A drop on `studio`, run from the event loop: Bundra takes the sources as
    // they are (none from a named connection), the others their local paths
    // in one add_paths call, in drop order, once every download has ended.
    void add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources);
    // As StudioHost says.
    void studio_left_sources(QObject* owner, const QStringList& suffixes,
                             std::function<void(const QStringList& paths)> callback, bool single, bool batch);
    void add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                          const std::optional<QList<PaneRow>>& selected);

    // --- Outputs ------------------------------------------------------------

    // The left pane's folder as a Studio's output, named connections with
    // write access admitted; nothing after an "Output Folder" box.
    std::optional<ui::StudioOutputLocation> document_output_location_from_left_pane();
    // As above; without `allow_named_cloud` a named connection is refused
    // through the status line only.
    std::optional<ui::StudioOutputLocation> studio_output_location_from_left_pane(bool allow_named_cloud);
    // Relists each pane that shows this output folder, now and again
    // STUDIO_OUTPUT_RELIST_DELAY later.
    void refresh_studio_output_location(const Location& location, const QString& relative);

private:
    // One Studio kind as the host holds it, in the order leaving stops them.
    struct StudioSlot {
        QString kind;
        QString tool;
        ui::StudioToolButton* launcher = nullptr;
        StudioFactory build;
        QPointer<StudioPanel> studio;
    };
    // One file a Studio is handed: its local path, or the cloud file to fetch.
    struct StudioSource {
        std::optional<QString> local_path;
        StudioDownload download;
    };

    StudioSlot& studio_slot(const QString& kind);
    StudioPanel* build_studio(StudioSlot& slot, const QStringList& paths);
    // Replaces any card on the stack with a new one for the tool.
    void show_studio_welcome(const QString& tool_name, const QString& description, std::function<void()> start);
    // The card's start button: the action first, then the card goes.
    void _start_studio_from_welcome(StudioWelcomePage* page, const std::function<void()>& start);
    // The card's "CLOSE": back to the file pane, unless the card is no longer the current one.
    void _close_studio_welcome(StudioWelcomePage* page);
    // Checks that tool's launcher alone; none unchecks all five.
    void _set_studio_button(const std::optional<QString>& tool_name);
    // The right pane's file page, with every launcher unchecked.
    void show_right_explorer();
    void delete_studio_when_idle(StudioPanel* studio);
    void finish_closed_studio(StudioPanel* studio);
    // Whether `studio` is still one of the host's Studios, not closed.
    bool hosts_studio(const StudioPanel* studio) const;

    // The end of open_in_studio's download.
    void studio_download_done(const QString& kind, bool ok, const QString& result);
    // The welcome card of the hand-off's tool, with the file.
    void hand_off_to_studio(const QString& kind, const QString& path);
    // The selected file of `pane` as a Studio source; none for a search
    // result whose stored path is not a safe one, or a local path outside
    // its location.
    std::optional<StudioSource> studio_source(PaneId pane, const PaneRow& row) const;
    // Delivers the local paths of `sources` for `requester`: each success to
    // `each` as it arrives, then every success in source order to `all` once
    // the last has arrived; a failed download shows `failure_title`. Nothing
    // is delivered once `requester` has gone or been closed.
    void fetch_studio_sources(QObject* requester, const QList<StudioSource>& sources, const QString& failure_title,
                              std::function<void(const QString& path)> each,
                              std::function<void(const QStringList& paths)> all);

    const StudioHostingWidgets widgets_;
    const StudioHostingHooks hooks_;
    StudioHost& host_;
    ui::Prompts& prompts_;
    std::array<StudioSlot, 5> slots_;
    QPointer<StudioPanel> active_studio_;
    QPointer<StudioWelcomePage> welcome_page_;
    // Closed Studios whose threads still run; destroyed once the last ends.
    QList<QPointer<StudioPanel>> closing_studios_;
    StudioDownloads* downloads_ = nullptr;
};

}  // namespace cvn
