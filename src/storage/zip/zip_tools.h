// The one background job that creates and extracts ZIP archives, for the
// pane commands and for Bundra. All archive work happens in a private
// staging folder; destinations receive finished files without replacing
// anything, so a failed job leaves no half archive under a real name.
#pragma once

#include "cvn/job.h"
#include "storage/zip/zip_job.h"
#include "storage/zip/zip_member_walks.h"
#include "storage/zip/zip_parallel_deflate.h"

#include <QString>

#include <memory>
#include <vector>

namespace cvn {

class StorageProvider;
struct OperationContext;

class ZipWorker : public Job {
    Q_OBJECT

public:
    // Throws ValueError "Each ZIP source must have a location" when source
    // locations are given but not one per path.
    explicit ZipWorker(ZipJob job, QObject* parent = nullptr);
    ~ZipWorker() override;

    const ZipJob& job() const { return job_; }
    // After a success: "ZIP created: {destination}", "ZIP extracted to:
    // {destination}" (a local one as its full path) or "Extracted {n} ZIP files". A failure's text (ending
    // with the retained staging folder's line) is the message of `ended`.
    QString success_message() const { return success_message_; }
    // The staging folder ("wayfold-zip-…" in the private temporary folder)
    // once the job has made it; kept after a failure or a stop.
    QString staging_folder() const { return staging_; }

Q_SIGNALS:
    // Whole-number percent and what is being done, from the job's thread.
    void progress(int percent, const QString& text);

protected:
    void work() override;
    void clean_up() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    void run_operation(const OperationContext& context);
    void compress_for_pane(const OperationContext& context);
    void compress_for_bundra(const OperationContext& context);
    void extract_many(const OperationContext& context);
    void extract(const QString& archive, const QString& destination, int start, int span, StorageProvider& source,
                 const QString& staging, const OperationContext& context);
    void upload_tree(const QString& folder, const QString& destination, const QString& archive_name, int start,
                     int span, const OperationContext& context);
    void hand_over_archive(const QString& archive, const QString& local_target, const OperationContext& context);
    // Downloads into "source-file" in the staging folder when a member is
    // written; Bundra's keeps the download headroom free.
    DeflateThreads deflate_threads() const;
    CloudFetch cloud_fetch(StorageProvider& provider, bool keep_headroom, const OperationContext& context);

    bool destination_is_local() const;
    // The destination as the user knows it: a local one as its full path,
    // not relative to the location's root ("/").
    QString shown_destination() const;
    // The local path of a provider path or an absolute path on `provider`.
    static QString local_path(StorageProvider& provider, const QString& path);
    StorageProvider& source_provider(int index);
    void close_source_provider(int index);
    qint64 free_space(const QString& folder) const;

    ZipJob job_;
    QString staging_;
    QString success_message_;
    std::unique_ptr<StorageProvider> destination_;
    std::vector<std::unique_ptr<StorageProvider>> sources_;
    JobErrorKind failure_kind_ = JobErrorKind::other;
};

}  // namespace cvn
