// The window's records of transfers: a queued copy or move (`TransferJob`)
// and the internal clipboard (`ClipboardEntry`), with the texts the queue
// shows for them. GUI thread only.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "transfers/transfer_item.h"

#include <QList>
#include <QPointer>
#include <QString>


namespace cvn {

class ProviderFactory;
class TransferWorker;

inline constexpr char EXTERNAL_PANE[] = "external";

enum class TransferStatus { queued, running, completed, failed, cancelled };

struct TransferJob {
    QString source_pane;  // "left", "right", or "external" for files dropped from another program
    QString target_pane;  // "left" or "right"
    FolderSnapshot source;  // taken when the request was made
    FolderSnapshot target;
    QList<TransferItem> items;  // after renaming and conflict decisions
    TransferOperation operation = TransferOperation::copy;
    QPointer<TransferWorker> worker;  // once started
    TransferStatus status = TransferStatus::queued;
};

// The window's clipboard: copies of the selected rows ({name, is_dir, path},
// and source_path for search results) and the pane's folder at that moment.
struct ClipboardEntry {
    TransferOperation operation = TransferOperation::copy;
    QString pane;
    QList<TransferItem> items;
    FolderSnapshot source;
};

// "completed", "cancelled" or "failed" after how the worker ended: its kind
// decides, never the words of its message.
TransferStatus transfer_end_status(const JobEnd& end);

// The job's worker, not started: the providers of its two locations from
// `providers` (one provider when both are the same location), items, folders
// and operation.
TransferWorker* create_transfer_worker(const TransferJob& job, const ProviderFactory& providers,
                                       QObject* parent = nullptr);

// Whether the panel shows the job's byte progress alone, in place of its
// percentages: once its worker has reported bytes.
bool shows_byte_progress(const TransferJob& job);

// "Moving to Cloud", "Copying to Local", …: the panel's operation name.
QString transfer_direction_text(const TransferJob& job);
// "Copying to Local: Processing 1/2: a.txt", for the status line and panel.
QString transfer_progress_text(const TransferJob& job, const QString& worker_text);
// "Copied: a.txt, b — completed." / "Moved: …".
QString transfer_success_text(const TransferJob& job);

}  // namespace cvn
