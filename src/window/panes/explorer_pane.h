// One side of the main window: the folder it shows, its widgets and the
// listing request whose result it is waiting for. GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/pane_state.h"
#include "window/panes/pane_rows.h"
#include "window/panes/pane_widgets.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTableWidgetItem;

#include <optional>

namespace cvn {

class ExplorerPane {
public:
    ExplorerPane(PaneId id, const PaneWidgets& widgets, const Location& location);

    ExplorerPane(const ExplorerPane&) = delete;
    ExplorerPane& operator=(const ExplorerPane&) = delete;

    PaneId id() const { return id_; }
    PaneState& state() { return state_; }
    const PaneState& state() const { return state_; }
    // The pane's location and folder, frozen.
    FolderSnapshot snapshot() const;
    bool shows_search_results() const { return !state_.search_query.isEmpty(); }

    const PaneWidgets& widgets() const { return widgets_; }
    ui::DraggableTableWidget* table() const { return widgets_.table; }
    ui::ElidedPathLabel* path_label() const { return widgets_.path_label; }
    QPushButton* up_button() const { return widgets_.up; }
    ui::LocationSelector* selector() const { return widgets_.selector; }
    QLineEdit* search_box() const { return widgets_.search; }
    ui::ExplorerPaneFrame* frame() const { return widgets_.frame; }

    // Puts the pane at the root of `location`, waiting for `request_id`, with
    // search, saved-folder and cloud-fallback state forgotten.
    void show_location(const Location& location, qint64 request_id);
    // The pane left the built-in cloud at `path` because it failed; Refresh
    // at the local drive's root tries that folder again.
    void remember_cloud_fallback(const QString& path) { cloud_fallback_path_ = path; }
    // The cloud folder to try again, while the pane still shows the local
    // drive's root it fell back to.
    std::optional<QString> cloud_fallback_path() const;
    // Empties the search box without emitting its change signal.
    void clear_search_box();

    // The request whose result the table may still show; results of any other
    // request are dropped.
    qint64 request_id() const { return request_id_; }
    void await(qint64 request_id) { request_id_ = request_id; }
    // Whether a result for `path` from `request_id` is still the one to show.
    bool is_current(qint64 request_id, const QString& path) const;
    // A saved built-in-cloud folder being opened: while the pane shows it, the
    // listing must find the folder.
    void open_saved_cloud_folder(const QString& path);
    bool must_find_folder() const;

    // The debounce timer of the pane's search (its PaneSearch registers it),
    // stopped at exit.
    QTimer* search_timer() const { return search_timer_; }
    void set_search_timer(QTimer* timer) { search_timer_ = timer; }

    // One record per selected row, in row order; a row without a first cell
    // is skipped.
    QList<PaneRow> selected_rows() const;
    // The record a row's first cell gives.
    static PaneRow row_record(const QTableWidgetItem& first);

private:
    const PaneId id_;
    const PaneWidgets widgets_;
    PaneState state_;
    qint64 request_id_ = 0;
    std::optional<QString> saved_cloud_target_;
    std::optional<QString> cloud_fallback_path_;
    QPointer<QTimer> search_timer_;
};

}  // namespace cvn
