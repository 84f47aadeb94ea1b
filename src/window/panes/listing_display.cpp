/*
 * Carries a folder listing from request to finished table for both panes. refresh_pane empties the
 * table, shows it as loading and starts the request; listing_done drops stale answers and turns
 * the others into rows, a failure text or a fallback. A fallback points the pane at another
 * location and calls refresh_pane again, so it ends in a second listing_done, whose closing text
 * is a notice kept under the new request. Sorting stays off from refresh_pane until
 * show_listing_end. Everything outside the listing, from the panes to the status line, is reached
 * through hooks_.
 */
#include "window/panes/listing_display.h"

#include "cvn/file_types.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/file_type_cells.h"
#include "cvn/ui/pane_name_cell.h"
#include "cvn/ui/plain_tool_tip.h"
#include "storage/builtin/cloud_trash_path.h"
#include "storage/connections/connection_error.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"
#include "window/panes/pane_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidgetItem>

namespace cvn {
namespace {

const QString UNAVAILABLE_STATUS = QStringLiteral("This location is currently unavailable.");
const QString UNAVAILABLE_TABLE_MESSAGE =
    QStringLiteral("This location is currently unavailable. Try Refresh or Settings → Locations.");
const QString OFFLINE_FALLBACK_STATUS =
    QStringLiteral("Halvorn connection failed. Showing local offline backup; it may be incomplete.");
const QString BACKUP_TOOLTIP_LINE = QStringLiteral("Local offline backup copy (may be incomplete)");
const QString LOADING_TABLE_MESSAGE = QStringLiteral("Loading…");
const QString DISCONNECTED_TABLE_MESSAGE =
    QStringLiteral("Disconnected. Open Settings and choose Reconnect cloud to browse this location.");
const QString DISCONNECTED_STATUS = QStringLiteral("Cloud disconnected. Saved credentials and remote files are retained.");
// Also for a named connection, whose failure names the built-in service.
const QString OFFLINE_FALLBACK_NOTICE =
    QStringLiteral("Halvorn could not be reached: %1 — showing the local offline backup; it may be incomplete.");
const QString UNREADABLE_FOLDER = QStringLiteral("This folder could not be read: %1");
const QString CLOUD_FAILURE_STATUS = QStringLiteral("Halvorn listing failed; no live cloud contents shown.");
// A listed "." or "..": an object key with such a step, neither this folder
// nor its parent, and left out of every copy.
const QString UNSAFE_NAME_SYMBOL = QStringLiteral("⚠ ");
const QString UNSAFE_NAME_TOOLTIP =
    QStringLiteral("Not a parent folder: an item named “%1” (name with an empty, “.” or “..” part). It is left out of copies.");

// `path` with "\" turned into "/" and without leading and trailing "/".
QString stripped_path(const QString& path)
{
    return trimmed_provider_path(path);
}

// The label without its leading symbol and the blank after it. The symbols
// differ in width ("💻" is two UTF-16 units, "☁" one), so this counts code points.
QString without_symbol(const QString& label)
{
    // "💻 Local: /a" gives 2 here, so mid(3) returns "Local: /a"; for a label starting with "☁" it
    // is 1 and mid(2).
    const qsizetype symbol = label.size() > 1 && label.at(0).isHighSurrogate() ? 2 : 1;
    return label.mid(symbol + 1);
}

// The cell has no owner until the caller passes it to the table with setItem, which takes it over.
QTableWidgetItem* plain_cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

}  // namespace

ListingDisplay::ListingDisplay(PaneListings& listings, const FileTypeLabels& labels, ui::FileTypeCells& type_cells,
                               ListingDisplayHooks hooks)
    : listings_(listings), labels_(labels), type_cells_(type_cells), hooks_(std::move(hooks))
{
}

// Calls refresh_pane directly, so a pane that fell back to the local drive is listed where it is;
// refresh_folder is the one that tries the cloud again.
void ListingDisplay::refresh_all()
{
    refresh_pane(PaneId::Left);
    refresh_pane(PaneId::Right);
}

void ListingDisplay::refresh_folder(PaneId pane)
{
    ExplorerPane& shown = hooks_.pane(pane);
    if (const std::optional<QString> cloud_path = shown.cloud_fallback_path()) {
        // The folder goes in after the location, since ExplorerPane::show_location empties the
        // path. cloud_path is a copy, so it also survives the reset of the remembered folder.
        hooks_.set_location(pane, hooks_.location(CLOUD_ID));
        shown.state().path = *cloud_path;
    }
    refresh_pane(pane);
}

bool ListingDisplay::shows_offline_backup(PaneId pane) const
{
    const std::optional<Location>& backup = hooks_.offline_backup();
    return backup && hooks_.pane(pane).state().location == *backup;
}

QString ListingDisplay::path_label_text(const PaneState& state) const
{
    const Location& location = state.location;
    if (location.is_cloud()) {
        const QString name = location.id() == CLOUD_ID ? QStringLiteral("Halvorn (live)") : location.label();
        // Both values go in through one arg() call, so a "%2" inside a location's label is not
        // taken for the path's place.
        return QStringLiteral("☁ %1: /%2").arg(name, stripped_path(state.path));
    }
    QString display = location.root();
    const QString relative = stripped_path(state.path);
    // A root of "/" with "a/b" gives "/a/b", and "/home/u" with "a" gives "/home/u/a"; at the top
    // of the location the root stands alone.
    if (!relative.isEmpty())
        display = display.endsWith(QLatin1Char('/')) ? display + relative : display + QLatin1Char('/') + relative;
    const std::optional<Location>& backup = hooks_.offline_backup();
    // Tested before the ordinary local names, or the backup would look like any other local
    // folder.
    if (backup && location == *backup)
        return QStringLiteral("⚠ Offline Halvorn backup — local copy, may be incomplete: %1").arg(display);
    QString name = QStringLiteral("Local");
    if (location.id().startsWith(QLatin1String("manual:")))
        name = location.label();
    else if (!location.provider_name().isEmpty())
        name = location.provider_name();
    return QStringLiteral("💻 %1: %2").arg(name, display);
}

// Restarts the pane's listing from its current state. Callers change location, path or search
// first, then call this; it returns before the result is in, which arrives through listing_done.
void ListingDisplay::refresh_pane(PaneId pane)
{
    if (hooks_.closing())
        return;
    // Only the right pane can be moved to the offline backup by listing_done, so only its refresh
    // updates the retry control.
    if (pane == PaneId::Right)
        hooks_.show_retry_cloud(shows_offline_backup(pane));
    ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    // Rows are addressed by number while they are filled, and a sorted table could move them in
    // between. show_listing_end turns sorting on again.
    shown.table()->set_sorting_on(false);
    shown.table()->setRowCount(0);
    shown.table()->setEmptyMessage(LOADING_TABLE_MESSAGE);
    const QString label = path_label_text(state);
    shown.path_label()->setText(label);
    shown.up_button()->setEnabled(!state.path.isEmpty());
    hooks_.sync_selectors();

    listings_.begin(pane);
    // No request is started here, so no listing_done will follow: the table has to be enabled and
    // its loading text replaced at once.
    if (hooks_.disconnected(state.location)) {
        shown.table()->setEnabled(true);
        shown.table()->setEmptyMessage(DISCONNECTED_TABLE_MESSAGE);
        hooks_.show_listing_status(pane, DISCONNECTED_STATUS, ui::StatusKind::warning);
        return;
    }
    // Disabled while the old rows are gone and the new ones are not there; listing_done enables it
    // again for success and failure alike.
    shown.table()->setEnabled(false);
    hooks_.show_listing_status(pane, QStringLiteral("Loading %1…").arg(without_symbol(label)),
                               ui::StatusKind::success);
    listings_.start(pane, without_symbol(label));
    if (state.location.id() == CLOUD_ID) {
        hooks_.set_cloud_status(hooks_.cloud_configured() ? QStringLiteral("Checking…")
                                                          : QStringLiteral("Not configured"));
        hooks_.update_location_dialogs();
    }
}

// Takes the end of one listing. `result` holds a QList<ProviderItem> when `ok` is true and a
// ListingFailure otherwise. The order of the checks matters: stale and cancelled results leave
// first, before anything is shown, then the location's status is updated, and only then is the
// content or the failure handled.
void ListingDisplay::listing_done(PaneId pane, const QString& path, qint64 request_id, bool ok,
                                  const QVariant& result)
{
    // Taken before the checks below, so that the notice of a result that is then dropped is
    // claimed as well.
    const ListingNotice notice = listings_.take_notice(request_id);
    ExplorerPane& shown = hooks_.pane(pane);
    // Both the request and the path must match: the pane may have moved to another folder or
    // started a newer listing since.
    if (!shown.is_current(request_id, path) || hooks_.closing())
        return;
    const std::optional<ListingFailure> failure =
        ok ? std::nullopt : std::optional<ListingFailure>(result.value<ListingFailure>());
    // Cancelled only when the window is going or the pane moved on.
    if (failure && failure->is(ListingFailure::Kind::cancelled))
        return;
    // A listing that failed after some pages shows none of them.
    if (failure && listings_.rows(pane).had_pages()) {
        // The row store is started afresh along with the table, so the two do not disagree about
        // which rows exist.
        listings_.rows(pane).begin(request_id);
        shown.table()->setRowCount(0);
    }
    const PaneState& state = shown.state();
    shown.table()->setEnabled(true);
    // The cloud did answer in this case, it just lacks the folder. That is why it counts as
    // available below and causes no fallback.
    const bool missing_saved_folder = failure && failure->is(ListingFailure::Kind::missing_saved_folder);

    if (is_connection_location_id(state.location.id())) {
        QString status = QString::fromLatin1(STATUS_CONNECTED);
        // A failure without a status of its own is shown as offline.
        if (failure)
            status = failure->status.isEmpty() ? QString::fromLatin1(STATUS_OFFLINE) : failure->status;
        hooks_.set_connection_status(state.location.root(), status);
        hooks_.update_location_dialogs();
    }

    if (state.location.id() == CLOUD_ID) {
        const bool available = ok || missing_saved_folder;
        if (!hooks_.cloud_configured())
            hooks_.set_cloud_status(QStringLiteral("Not configured"));
        else
            hooks_.set_cloud_status(available ? QStringLiteral("Available") : QStringLiteral("Unavailable"));
        hooks_.set_unavailable(CLOUD_ID, !available);
        hooks_.sync_selectors();
        hooks_.update_location_dialogs();
        if (failure && !missing_saved_folder) {
            // The backup is used only for an offline failure in the right pane, and only if its
            // folder exists. Other failures, and the left pane, go to the local drive.
            if (failure->is(ListingFailure::Kind::offline) && pane == PaneId::Right
                && try_offline_fallback(path, *failure)) {
                // Set after the fallback, because the refresh inside it has just written its own
                // "Loading" status.
                hooks_.show_listing_status(pane, OFFLINE_FALLBACK_STATUS, ui::StatusKind::warning);
                return;
            }
            move_to_local_drive(pane, *failure);
            return;
        }
    }
    if (missing_saved_folder) {
        // The pane stays on the missing folder with the message in its empty table, so the user
        // can see which folder was meant and go up from it.
        shown.table()->setEmptyMessage(failure->message);
        hooks_.show_listing_status(pane, failure->message, ui::StatusKind::failure);
        return;
    }
    // Failures of the built-in cloud have all returned above; what gets here comes from local
    // locations and named connections.
    if (failure) {
        show_listing_failure(pane, *failure);
        return;
    }
    show_listing(pane, result.value<QList<ProviderItem>>(), notice);
}

// Moves the right pane to the same relative folder in the offline backup. Returns false, with the
// pane untouched, when no backup is set or its root is not a folder. `notice` replaces the
// standard text, which is built from the failure's message.
bool ListingDisplay::try_offline_fallback(const QString& path, const ListingFailure& failure,
                                          const std::optional<QString>& notice)
{
    const std::optional<Location> backup = hooks_.offline_backup();
    if (!backup || !QFileInfo(backup->root()).isDir())
        return false;
    ExplorerPane& shown = hooks_.pane(PaneId::Right);
    hooks_.set_location(PaneId::Right, *backup);
    // Set after the location, which starts at its root, and before the refresh, which lists this
    // path.
    shown.state().path = path;
    refresh_pane(PaneId::Right);
    // Filed after the refresh, under the request the pane now awaits, so that listing_done finds
    // it when the backup's own listing ends.
    listings_.keep_notice(shown.request_id(),
                          {notice.value_or(OFFLINE_FALLBACK_NOTICE.arg(failure.message)), ui::StatusKind::warning});
    return true;
}

// The local listing that follows would look like the cloud's own, so its
// status names the failure and the fallback instead of the item count, and
// keeps them until the user acts. Refresh of the pane tries the cloud again.
void ListingDisplay::move_to_local_drive(PaneId pane, const ListingFailure& failure)
{
    ExplorerPane& shown = hooks_.pane(pane);
    // Copied before the move, which empties the path. It is remembered only after the move,
    // because ExplorerPane::show_location forgets any earlier fallback folder.
    const QString cloud_path = shown.state().path;
    hooks_.set_location(pane, hooks_.location(LOCAL_ID));
    shown.remember_cloud_fallback(cloud_path);
    hooks_.sync_selectors();
    refresh_pane(pane);
    // The wording keeps an unreachable service apart from one that answered but could not list the
    // folder.
    const QString text = failure.is(ListingFailure::Kind::offline)
        ? QStringLiteral("Halvorn could not be reached: %1 — showing the local drive instead.")
        : QStringLiteral("Halvorn listing failed: %1 — showing the local drive instead.");
    listings_.keep_notice(shown.request_id(), {text.arg(failure.message), ui::StatusKind::failure});
}

void ListingDisplay::show_listing_failure(PaneId pane, const ListingFailure& failure)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    const Location& location = shown.state().location;
    // A named connection had its status set in listing_done already, so only the texts are written
    // here and the location is not marked unavailable.
    if (location.is_cloud()) {
        hooks_.show_listing_status(pane, CLOUD_FAILURE_STATUS, ui::StatusKind::failure);
        shown.table()->setEmptyMessage(QStringLiteral("Could not load %1: %2").arg(location.label(), failure.message));
        hooks_.update_location_dialogs();
        return;
    }
    // Only this kind speaks about the whole location and marks it in the selectors. An unreadable
    // folder leaves the location usable.
    if (failure.is(ListingFailure::Kind::unavailable)) {
        hooks_.show_listing_status(pane, UNAVAILABLE_STATUS, ui::StatusKind::failure);
        hooks_.set_unavailable(location.id(), true);
        hooks_.sync_selectors();
        shown.table()->setEmptyMessage(UNAVAILABLE_TABLE_MESSAGE);
    } else {
        // The location is there; this folder of it could not be read.
        const QString text = UNREADABLE_FOLDER.arg(failure.message);
        hooks_.show_listing_status(pane, text, ui::StatusKind::failure);
        shown.table()->setEmptyMessage(text);
    }
    hooks_.update_location_dialogs();
}

// Rows come in slices, so that a large folder never freezes the window; the
// rest waits for the last of them.
void ListingDisplay::show_listing(PaneId pane, const QList<ProviderItem>& items, const ListingNotice& notice)
{
    if (hooks_.set_unavailable(hooks_.pane(pane).state().location.id(), false))
        hooks_.sync_selectors();
    // The callback runs after the last slice, when this call may be long over, so the count and
    // the notice are captured by value.
    listings_.rows(pane).finish(items,
                                [this, pane, count = items.size(), notice] { show_listing_end(pane, count, notice); });
}

// Closes a listing once its last row is in: sorting returns, an empty table gets its explanation,
// and the status line gets the notice or the item count.
void ListingDisplay::show_listing_end(PaneId pane, qsizetype count, const ListingNotice& notice)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    ui::DraggableTableWidget* table = shown.table();
    table->set_sorting_on(true);

    const bool backup = shows_offline_backup(pane);
    if (count == 0) {
        // An empty result has two meanings in the backup: the folder exists and is empty, or it
        // was never copied. The disk is asked, so that a gap in the backup does not pass for an
        // empty folder.
        if (backup && !QFileInfo(QDir(state.location.root()).filePath(stripped_path(state.path))).isDir())
            table->setEmptyMessage(QStringLiteral("No local copy of this cloud folder. The offline backup is incomplete."));
        else if (state.provider == QLatin1String(CLOUD_BACKEND) && in_cloud_trash(state.path))
            table->setEmptyMessage(QStringLiteral("No item in Trash folder"));
        else
            table->setEmptyMessage(QStringLiteral("No item in folder"));
    }
    // A kept notice takes the place of the count, which would otherwise hide that this listing is
    // a fallback.
    if (!notice.text.isEmpty()) {
        hooks_.show_notice(notice.text, notice.kind);
        return;
    }
    const QString noun = count == 1 ? QStringLiteral("item") : QStringLiteral("items");
    if (backup)
        hooks_.show_listing_status(
            pane, QStringLiteral("%1 cached %2 in offline backup (may be incomplete)").arg(count).arg(noun),
            ui::StatusKind::warning);
    else
        hooks_.show_listing_status(
            pane, QStringLiteral("%1 %2 in '%3'").arg(count).arg(noun, display_folder_path(pane, state.path)),
            ui::StatusKind::success);
}

// For a cloud location this gives the root of the local drive's location, so the result is a local
// path whatever the pane shows.
QString ListingDisplay::local_root(PaneId pane) const
{
    const Location& location = hooks_.pane(pane).state().location;
    return location.is_local() ? location.root() : hooks_.location(LOCAL_ID).root();
}

QString ListingDisplay::display_folder_path(PaneId pane, const std::optional<QString>& relative) const
{
    const PaneState& state = hooks_.pane(pane).state();
    // Without a value the pane's own folder is used, while an empty string means the root.
    const QString folder = stripped_path(relative.value_or(state.path));
    if (state.provider == QLatin1String(CLOUD_BACKEND))
        return QLatin1Char('/') + folder;
    QString root = local_root(pane).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The slash is added back below: "/home/u/" and "docs" give "/home/u/docs", and a root of "/"
    // shrinks to nothing and gives "/docs".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QLatin1Char('/') + folder;
}

QString ListingDisplay::format_size(qint64 bytes)
{
    // Zero is shown like an unknown size.
    if (bytes <= 0)
        return QStringLiteral("-");
    static const char* const UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    // Index of the last entry of UNITS; it must grow with the table. Beyond it the number just
    // gets larger, so 1024 TB reads "1024.0 TB".
    constexpr int LAST_UNIT = 4;
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1536 is divided once and reads "1.5 KB"; 1023 stays as "1023.0 B". The unit is chosen before
    // rounding, so 1048575 reads "1024.0 KB".
    while (value >= 1024.0 && unit < LAST_UNIT) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(UNITS[unit]);
}

void ListingDisplay::add_row(ui::DraggableTableWidget* table, const ProviderItem& item)
{
    // The loading text goes with the first row; a listing without rows keeps it until
    // show_listing_end replaces it.
    table->setEmptyMessage({});
    const int row = table->rowCount();
    table->insertRow(row);
    fill_row(table->pane_id(), row, item);
}

// Fills every column of a row that already exists. Sorting must be off, because setting a cell in
// the sorted column could move the row and send the later cells to another one.
void ListingDisplay::fill_row(PaneId pane, int row, const ProviderItem& item)
{
    // Buckets behave as folders here: no size, a folder's type label and no type lookup.
    const bool folder = item.is_dir || item.is_bucket;
    const ExplorerPane& shown = hooks_.pane(pane);
    ui::DraggableTableWidget* table = shown.table();

    auto* name_cell = new ui::PaneNameCell(item.name, folder, item.path);
    // ExplorerPane::row_record reads the row back from this first cell by role, so what a
    // selection must know about an item has to be stored here.
    name_cell->setData(NAME_NOT_TEXT_ROLE, item.name_not_text);
    // The whole path as the path label writes it, so a local one starts at "/".
    QString tool_tip = item.path.isEmpty() ? item.name : display_folder_path(pane, item.path);
    // Lines are put in front one by one, so the unsafe-name warning comes first, then the backup
    // line, then the path.
    if (shows_offline_backup(pane))
        tool_tip = BACKUP_TOOLTIP_LINE + QLatin1Char('\n') + tool_tip;
    if (!safe_path_steps(item.name)) {
        name_cell->setText(UNSAFE_NAME_SYMBOL + item.name);
        tool_tip = UNSAFE_NAME_TOOLTIP.arg(item.name) + QLatin1Char('\n') + tool_tip;
    }
    // Qt shows tool tips that look like markup as rich text, and a file name may contain tags.
    name_cell->setToolTip(ui::plain_tool_tip(tool_tip));
    table->setItem(row, NAME_COLUMN, name_cell);
    table->setItem(row, CREATED_COLUMN, plain_cell(shown_time(item.created)));
    table->setItem(row, MODIFIED_COLUMN, plain_cell(shown_time(item.modified)));
    QTableWidgetItem* type_cell = plain_cell(labels_.label(item.name, folder));
    table->setItem(row, TYPE_COLUMN, type_cell);
    table->setItem(row, SIZE_COLUMN, plain_cell(folder ? QStringLiteral("-") : format_size(item.size)));
    table->setItem(row, LOCATION_COLUMN, plain_cell(item.location));

    if (!folder) {
        // The type cell belongs to the table and goes away when the rows are cleared. The check
        // compares the request and location captured now with the pane's current ones, so a later
        // answer can tell that its cell is no longer shown. The pane itself is held by reference
        // and must outlive the watch.
        type_cells_.watch(table, type_cell, item.name,
                          [&shown, request_id = shown.request_id(), location = shown.state().location] {
                              return shown.request_id() == request_id && shown.state().location == location;
                          });
    }
}

void ListingDisplay::navigate_up(PaneId pane)
{
    // Dropped first, so that a restore still waiting cannot override the user's step, even when
    // the pane is already at the root.
    hooks_.drop_pending_restore(pane);
    ExplorerPane& shown = hooks_.pane(pane);
    PaneState& state = shown.state();
    // During a search the first step up only ends the search and lists the same folder again. The
    // box is cleared without its signal, so the query is emptied by hand and the pane refreshed
    // once.
    if (!state.search_query.isEmpty()) {
        shown.clear_search_box();
        state.search_query.clear();
        refresh_pane(pane);
        return;
    }
    const QString folder = stripped_path(state.path);
    if (folder.isEmpty())
        return;
    // "a/b/c" becomes "a/b"; "a" has no slash and becomes the empty path, the root.
    const qsizetype last_slash = folder.lastIndexOf(QLatin1Char('/'));
    state.path = last_slash < 0 ? QString() : folder.left(last_slash);
    refresh_pane(pane);
}

}  // namespace cvn
