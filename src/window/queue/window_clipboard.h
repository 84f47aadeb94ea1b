// The window's own clipboard of copy, cut and paste; the system clipboard
// never carries files. A copied entry stays for further pastes; a cut one
// leaves the clipboard once pasted, whatever became of it. GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "transfers/transfer_job.h"

#include <QString>

#include <functional>
#include <optional>

namespace cvn {

class ExplorerPane;

class WindowClipboard {
public:
    // `show_status` says the refusals; `lists_buckets` tells a folder that
    // holds buckets (the built-in drive's top level, an all-buckets
    // connection's root), which are never cut.
    WindowClipboard(std::function<void(const QString& text)> show_status,
                    std::function<bool(const FolderSnapshot& folder)> lists_buckets);

    // The pane's selected rows become the entry; nothing selected leaves it
    // as it was. A refused copy (a search result without a valid path, a row
    // whose name is not text) empties it, so that the next paste cannot bring
    // what the user did not choose; the status says why and that it is empty.
    void copy(const ExplorerPane& pane);
    // As copy; buckets are refused.
    void cut(const ExplorerPane& pane);
    // What a paste into `target` transfers, or none. A pane showing search
    // results takes a paste only into an explicit `into_folder`.
    std::optional<ClipboardEntry> take_for_paste(const ExplorerPane& target, bool into_folder);

    const std::optional<ClipboardEntry>& entry() const { return entry_; }

private:
    void put(const ExplorerPane& pane, TransferOperation operation);
    void refuse(const QString& reason);

    const std::function<void(const QString&)> show_status_;
    const std::function<bool(const FolderSnapshot&)> lists_buckets_;
    std::optional<ClipboardEntry> entry_;
};

}  // namespace cvn
