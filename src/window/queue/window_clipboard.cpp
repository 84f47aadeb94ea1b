/*
 * Holds at most one copy or cut entry, built from a pane's selected rows and handed out for
 * pasting. copy() and cut() both go through put(), which replaces the entry only when every row is
 * acceptable; a refusal empties the clipboard and reports the reason.
 */
#include "window/queue/window_clipboard.h"

#include "cvn/locations.h"
#include "cvn/provider_paths.h"
#include "transfers/transfer_sources.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/pane_rows.h"

namespace cvn {

WindowClipboard::WindowClipboard(std::function<void(const QString&)> show_status,
                                 std::function<bool(const FolderSnapshot&)> lists_buckets)
    : show_status_(std::move(show_status)), lists_buckets_(std::move(lists_buckets))
{
}

void WindowClipboard::copy(const ExplorerPane& pane)
{
    put(pane, TransferOperation::copy);
}

void WindowClipboard::cut(const ExplorerPane& pane)
{
    // The bucket test concerns the listed folder, so it is not applied to search results.
    if (!pane.shows_search_results() && lists_buckets_(pane.snapshot())) {
        refuse(QStringLiteral("Buckets cannot be moved from the cloud pane"));
        return;
    }
    put(pane, TransferOperation::cut);
}

void WindowClipboard::put(const ExplorerPane& pane, TransferOperation operation)
{
    const QList<PaneRow> rows = pane.selected_rows();
    if (rows.isEmpty())
        return;
    // Built aside and stored only after the loop, so a refusal at a later row never leaves a
    // partial selection to paste.
    ClipboardEntry entry;
    entry.operation = operation;
    entry.pane = pane_name(pane.id());
    entry.source = pane.snapshot();
    for (const PaneRow& row : rows) {
        if (row.name_not_text) {
            refuse(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(row.name));
            return;
        }
        TransferItem item;
        item.name = row.name;
        item.is_dir = row.is_dir;
        item.path = row.path;
        if (pane.shows_search_results()) {
            try {
                item.source_path = result_item_path(pane.state().path, item, true);
            } catch (const std::exception& error) {
                refuse(QString::fromUtf8(error.what()));
                return;
            }
        }
        entry.items.append(item);
    }
    entry_ = entry;
}

void WindowClipboard::refuse(const QString& reason)
{
    entry_.reset();
    QString said = reason;
    // The reason needs a closing full stop, since a second sentence is appended to it.
    if (!said.endsWith(u'.'))
        said += u'.';
    show_status_(said + QStringLiteral(" The clipboard is now empty."));
}

std::optional<ClipboardEntry> WindowClipboard::take_for_paste(const ExplorerPane& target, bool into_folder)
{
    // This refusal leaves entry_ alone, so even a cut can still be pasted afterwards.
    if (target.shows_search_results() && !into_folder) {
        show_status_(QStringLiteral("Clear search or open a folder before pasting"));
        return std::nullopt;
    }
    // Copied before the reset below, which would otherwise destroy the cut entry being returned.
    const std::optional<ClipboardEntry> entry = entry_;
    if (entry && entry->operation == TransferOperation::cut)
        entry_.reset();
    return entry;
}

}  // namespace cvn
