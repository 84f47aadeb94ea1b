// What a pane shows of its listings: the path label and "Loading …" when one
// starts, then its result read into the pane once it ends (the stale-result
// rule, the failure texts, the built-in cloud's fallbacks, the item count),
// and the cells of each row. The listings themselves run in PaneListings.
// GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/pane_state.h"
#include "cvn/ui/theme.h"
#include "storage/storage_provider.h"
#include "window/panes/pane_listings.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace cvn {

class ExplorerPane;
class FileTypeLabels;
struct ListingFailure;

namespace ui {
class DraggableTableWidget;
class FileTypeCells;
}

// What the listings' display tells and asks of the window it belongs to.
struct ListingDisplayHooks {
    std::function<ExplorerPane&(PaneId pane)> pane;
    // Whether the window is going: nothing starts, no result is shown.
    std::function<bool()> closing;
    // A listing's own text for `pane`: the line shows it while the pane is
    // active and no held message is in the line.
    std::function<void(PaneId pane, const QString& text, ui::StatusKind kind)> show_listing_status;
    // A text kept for a listing's end: shown, and held when it is a warning
    // or failure, unless a held message is already in the line.
    std::function<void(const QString& text, ui::StatusKind kind)> show_notice;
    // The registered location of `id`.
    std::function<Location(const QString& id)> location;
    // Puts the pane at the root of `location` without listing it.
    std::function<void(PaneId pane, const Location& location)> set_location;
    // The registered offline backup, if any.
    std::function<const std::optional<Location>&()> offline_backup;
    // Whether the built-in account is configured.
    std::function<bool()> cloud_configured;
    // The built-in cloud's status word for the Locations dialog.
    std::function<void(const QString& status)> set_cloud_status;
    // A named connection the store marks disconnected: never listed.
    std::function<bool(const Location& location)> disconnected;
    // The connection store's status word of the connection `connection_id`.
    std::function<void(const QString& connection_id, const QString& status)> set_connection_status;
    // Marks `location_id` "(unavailable)" or clears the mark; whether that
    // changed the set. The selectors are not refilled.
    std::function<bool(const QString& location_id, bool unavailable)> set_unavailable;
    std::function<void()> sync_selectors;
    std::function<void()> update_location_dialogs;
    // "Retry live cloud", shown while the right pane shows the offline backup.
    std::function<void(bool visible)> show_retry_cloud;
    // Forgets the pane's held session restore: the user took it elsewhere.
    std::function<void(PaneId pane)> drop_pending_restore;
};

class ListingDisplay {
public:
    // `listings` runs the workers and holds the rows; it must outlive this.
    ListingDisplay(PaneListings& listings, const FileTypeLabels& labels, ui::FileTypeCells& type_cells,
                   ListingDisplayHooks hooks);

    ListingDisplay(const ListingDisplay&) = delete;
    ListingDisplay& operator=(const ListingDisplay&) = delete;

    // Empties the pane, shows "Loading …" and lists its folder on a new
    // worker; a disconnected named connection is not listed. Nothing once the
    // window is going.
    void refresh_pane(PaneId pane);
    void refresh_all();
    // The pane's Refresh button while its search box is empty. A pane the
    // built-in cloud's failure moved to the local drive tries the cloud
    // again, at the folder it failed on.
    void refresh_folder(PaneId pane);
    // Leaves search mode, or goes one folder up; nothing at the root.
    void navigate_up(PaneId pane);

    // A worker's result; dropped unless `request_id` and `path` are still
    // the pane's current ones.
    void listing_done(PaneId pane, const QString& path, qint64 request_id, bool ok, const QVariant& result);

    // Appends one row for `item` to the pane table `table`.
    void add_row(ui::DraggableTableWidget* table, const ProviderItem& item);
    // The cells of `row`, already in the pane's table, from `item`.
    void fill_row(PaneId pane, int row, const ProviderItem& item);

    // The folder as the status line names it: "/" + path on a cloud pane; the
    // root without trailing "/" followed by "/" and the path on a local pane.
    QString display_folder_path(PaneId pane, const std::optional<QString>& relative = std::nullopt) const;
    // "-" for 0; else one decimal and the largest unit of B, KB, MB, GB below
    // 1024, TB beyond ("1023.0 B", "1.0 KB", "1024.0 KB" for 1048575).
    static QString format_size(qint64 bytes);
    // The path label's text for the pane's state: its symbol, a name and the folder.
    QString path_label_text(const PaneState& state) const;
    bool shows_offline_backup(PaneId pane) const;

    // The built-in cloud could not be reached: the right pane lists the offline
    // backup at `path`, and its count gives way to a warning that names the
    // failure, or to `notice` when given. False when no backup folder is there
    // to take over.
    bool try_offline_fallback(const QString& path, const ListingFailure& failure,
                              const std::optional<QString>& notice = std::nullopt);

private:
    // The built-in cloud failed: the pane lists the local drive, whose count
    // the failure's text replaces.
    void move_to_local_drive(PaneId pane, const ListingFailure& failure);
    // A local location or a named connection; the built-in cloud's failures
    // are settled before.
    void show_listing_failure(PaneId pane, const ListingFailure& failure);
    void show_listing(PaneId pane, const QList<ProviderItem>& items, const ListingNotice& notice);
    // What follows the last row of a listing: sorting, empty message, status.
    void show_listing_end(PaneId pane, qsizetype count, const ListingNotice& notice);
    // The location's root for a local pane, else the local drive's root.
    QString local_root(PaneId pane) const;

    PaneListings& listings_;
    const FileTypeLabels& labels_;
    ui::FileTypeCells& type_cells_;
    const ListingDisplayHooks hooks_;
};

}  // namespace cvn
