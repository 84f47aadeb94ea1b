// The background job that copies or moves a list of items from one source
// folder to one target folder, each side a provider: a local location or the
// built-in cloud drive (all buckets). What the two providers are chooses the
// direction (local copy, upload, download, copy within the cloud) once, when
// the job is built. The queue settles conflicts and names before the job
// starts; the engine writes where it is told and replaces what is there.
//
// Signals, emitted on the job's thread, bytes_progress also on its folder
// pools' threads, one report at a time (connect them queued):
//  - progress_changed(percent, text): before and after each item, then
//    (100, "Completed") at the end;
//  - bytes_progress(label, done, total): wherever the bytes can be measured:
//    over the whole job for a local copy or an upload, measured before the
//    first item; over each item for a download, once its listing or its
//    first answer told its size; never within the cloud, whose copies stay on
//    the server. Each whole's first report is (0, total), or for a
//    downloaded file the bytes its first answer brought; then at most one
//    per 0.1 s, and always those that reach the total. The label names the
//    direction and the file, or counts the whole's files;
//  - ended(end), the base's: exactly once per run, last: succeeded;
//    cancelled (an s3::TransferCancelled, whose message says what was kept);
//    or failed with the failure's kind and message. A job that left out entries of a folder
//    (broken links, pipes, names that are not text, unsafe keys) copies the
//    rest and then fails with SkippedEntriesError naming them; a moved item
//    with such entries keeps its source.
//
// Where a cancel takes effect: between items; on entering every item, folder
// and file of a local copy, before each 4 MiB chunk and after the last one;
// inside every upload or download of a file, within a chunk; after each
// finished file of a cloud folder; between a move's copy and the deletion of
// its source; and inside every request to the cloud, so that a server that
// never answers holds no cancel.
#pragma once

#include "cvn/job.h"
#include "storage/local/local_provider.h"
#include "storage/operation_context.h"
#include "transfers/skipped_entries.h"
#include "transfers/transfer_item.h"
#include "transfers/transfer_tally.h"

#include <QList>
#include <QString>

#include <memory>

namespace cvn {

class StorageProvider;

class TransferWorker : public Job {
    Q_OBJECT

public:
    static constexpr qint64 LOCAL_COPY_CHUNK_SIZE = 4194304;  // 4 MiB
    static constexpr qint64 BYTE_REPORT_INTERVAL_MS = 100;
    static constexpr int MARKER_THREADS = 8;
    static constexpr int FILE_THREADS = 4;

    // What a cancelled job says it kept, the text of its s3::TransferCancelled.
    // Between items, or on entering an item, a folder or a file: nothing is half-written.
    static inline const QString CANCELLED_BETWEEN_STEPS = QStringLiteral("Cancelled");
    // Inside a local file copy, whose partial file was removed.
    static inline const QString CANCELLED_INSIDE_LOCAL_FILE =
        QStringLiteral("Cancelled. Source retained; incomplete local copy removed.");
    // After a move's copy, before its source was deleted.
    static inline const QString CANCELLED_AFTER_MOVE_COPY =
        QStringLiteral("Cancelled. Source retained; destination may contain copied files.");

    // Paths are provider paths ("/"-separated, empty for a location's root).
    // The providers may be one and the same; a provider of the built-in cloud
    // must serve concurrent calls (the folder pools share it). Nothing is
    // touched until the thread runs: it calls init() on both, and close()
    // at the end whatever the outcome.
    TransferWorker(std::shared_ptr<StorageProvider> source, std::shared_ptr<StorageProvider> target,
                   QList<TransferItem> items, QString source_folder, QString target_folder,
                   TransferOperation operation = TransferOperation::copy, QObject* parent = nullptr);
    ~TransferWorker() override;

    // Whether the job has reported bytes: from then on its percentages are
    // left off the panel. Any thread.
    bool reports_bytes() const { return tally_.reported(); }

Q_SIGNALS:
    void progress_changed(int percent, const QString& text);
    void bytes_progress(const QString& label, qint64 done, qint64 total);

protected:
    void work() override;
    void clean_up() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    // One direction's copy of one item: provider paths of the source and target.
    using CopyStep = void (TransferWorker::*)(const QString& source, const QString& target, const TransferItem& item);
    // Which bytes the job counts, and what its byte reports are called.
    enum class Bytes { none, local_copy, upload, download };
    struct Direction {
        CopyStep copy;
        Bytes bytes;
        bool target_is_local;  // a moved source goes only once its copy is on disk
    };
    Direction direction_between() const;

    QString source_path_of(const TransferItem& item) const;
    void transfer_item(const TransferItem& item);
    void throw_if_cancelled(const QString& message) const;
    // What calls that move a file's bytes are given: the job's cancel stops
    // them within a chunk, not only between files, and their bytes count.
    OperationContext byte_context();
    QString byte_label(const TransferTally::Count& count) const;

    void copy_local_item(const QString& source, const QString& target, const TransferItem& item);
    void upload_item(const QString& source, const QString& target, const TransferItem& item);
    void download_item(const QString& source, const QString& target, const TransferItem& item);
    void copy_cloud_item(const QString& source, const QString& target, const TransferItem& item);

    // Local sources (transfer_worker_local.cpp): what the job's items hold.
    struct LocalMeasure {
        qint64 files = 0;
        qint64 bytes = 0;  // 0: not measurable, no byte progress
    };
    LocalMeasure _local_transfer_size() const;
    void _copy_local_tree(const QString& source, const QString& target);
    // Before a moved source goes: its copy must be on disk.
    static void flush_local_copy(const QString& target);
    static QString parent_of(const QString& absolute);
    // Creates the folder and its parents; throws SystemFailure.
    static void make_local_folders(const QString& absolute);

    // Local to cloud (transfer_worker_upload.cpp).
    void _upload_local_tree(const QString& local_path, const QString& cloud_path);

    // Cloud to local (transfer_worker_download.cpp).
    void _download_cloud_tree(const QString& cloud_path, const QString& local_path, bool is_dir);
    // `size` is the one the listing showed, -1 when unknown.
    void download_one_file(const QString& cloud_path, const QString& local_path, qint64 size);

    const std::shared_ptr<StorageProvider> source_;
    const std::shared_ptr<StorageProvider> target_;
    // The same providers where they are on the local disk, else null.
    LocalProvider* const source_local_;
    LocalProvider* const target_local_;
    const Direction direction_;
    const QList<TransferItem> items_;
    const QString source_folder_;
    const QString target_folder_;
    const TransferOperation operation_;

    SkippedEntries skipped_;
    // The item being transferred, written by the job's thread between items.
    QString item_name_;
    TransferTally tally_;
};

}  // namespace cvn
