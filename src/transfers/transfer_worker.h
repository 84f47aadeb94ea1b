// The background job that copies or moves a list of items from one source
// folder to one target folder, each side a local location or the built-in
// cloud drive (all buckets). The queue settles conflicts and names before the
// job starts; the engine writes where it is told and replaces what is there.
//
// Signals, all emitted on the job's thread (connect them queued):
//  - progress_changed(percent, text): before and after each item, then
//    (100, "Completed") at the end;
//  - bytes_progress(label, done, total): only in a local-to-local job whose
//    total could be measured; the first report is (0, total), then at most one
//    per 0.1 s, and always the one that reaches the total;
//  - completed(ok, message): exactly once per run, last: "Success",
//    "Cancelled" or another message that contains "Cancelled", or the failure.
//
// Where a cancel takes effect: between items; on entering every item, folder
// and file of a local copy, before each 4 MiB chunk and after the last one;
// after each finished file of a cloud folder (a single cloud file is never
// interrupted); between a move's copy and the deletion of its source.
#pragma once

#include "storage/local/local_provider.h"
#include "transfers/transfer_item.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace cvn {

class StorageProvider;

// Builds the job's cloud provider (on the job's thread, when it starts).
using CloudProviderFactory = std::function<std::unique_ptr<StorageProvider>()>;

// The all-buckets provider of the built-in account as configured at start.
std::unique_ptr<StorageProvider> make_builtin_cloud_provider();

class TransferWorker : public QThread {
    Q_OBJECT

public:
    static constexpr qint64 LOCAL_COPY_CHUNK_SIZE = 4194304;  // 4 MiB
    static constexpr qint64 BYTE_REPORT_INTERVAL_MS = 100;
    static constexpr int MARKER_THREADS = 8;
    static constexpr int FILE_THREADS = 4;

    // Paths are provider paths ("/"-separated, empty for a location's root);
    // the roots are used only on a local side. Nothing is touched until the
    // thread runs. The factory defaults to make_builtin_cloud_provider.
    TransferWorker(TransferSide source_side, TransferSide target_side, QList<TransferItem> items,
                   QString source_folder, QString target_folder,
                   TransferOperation operation = TransferOperation::copy,
                   const QString& source_root = QStringLiteral("/"),
                   const QString& target_root = QStringLiteral("/"), CloudProviderFactory cloud_factory = {},
                   QObject* parent = nullptr);
    ~TransferWorker() override;

    // Asks the job to stop at its next check; any thread, interrupts nothing.
    void cancel() { cancelled_.store(true); }
    bool is_cancelled() const { return cancelled_.load(); }

    // The measured byte total of a local-to-local job (0: none, no byte
    // progress); written once before the first item.
    qint64 local_total_bytes() const { return local_total_bytes_.load(); }

Q_SIGNALS:
    void progress_changed(int percent, const QString& text);
    void bytes_progress(const QString& label, qint64 done, qint64 total);
    void completed(bool ok, const QString& message);

protected:
    void run() override;

private:
    void run_items();
    QString source_path_of(const TransferItem& item) const;
    void transfer_item(const TransferItem& item);
    void refuse_subtree(const QString& source, const QString& target) const;
    void delete_source(const QString& source);
    void throw_if_cancelled(const QString& message) const;

    // Local to local (transfer_worker_local.cpp).
    qint64 _local_transfer_size() const;
    void _copy_local_tree(const QString& source, const QString& target);
    void report_bytes();
    // Before a moved source goes: its copy must be on disk.
    static void flush_local_copy(const QString& target);
    static QString parent_of(const QString& absolute);
    // Creates the folder and its parents; throws SystemFailure.
    static void make_local_folders(const QString& absolute);

    // Local to cloud (transfer_worker_upload.cpp).
    void _upload_local_tree(const QString& local_path, const QString& cloud_path);

    // Cloud to local (transfer_worker_download.cpp).
    void _download_cloud_tree(const QString& cloud_path, const QString& local_path, bool is_dir);
    void download_one_file(const QString& cloud_path, const QString& local_path);

    const TransferSide source_side_;
    const TransferSide target_side_;
    const QList<TransferItem> items_;
    const QString source_folder_;
    const QString target_folder_;
    const TransferOperation operation_;
    LocalProvider source_local_;
    LocalProvider target_local_;
    CloudProviderFactory cloud_factory_;
    std::unique_ptr<StorageProvider> cloud_;

    std::atomic_bool cancelled_{false};
    std::atomic<qint64> local_total_bytes_{0};
    qint64 local_copied_bytes_ = 0;
    std::optional<QElapsedTimer> last_byte_report_;  // none until the first report
};

}  // namespace cvn
