#include "transfers/transfer_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/errors.h"
#include "cvn/platform/thread_name.h"
#include "cvn/s3/s3_errors.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_sources.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace cvn {
namespace {

// The path with links resolved as far as it exists, the rest appended:
// a target usually does not exist yet, but its parent folders do.
QString resolved_as_far_as_exists(const QString& absolute)
{
    QString existing = absolute;
    QString rest;
    while (existing != QLatin1String("/")) {
        char resolved[PATH_MAX];
        if (::realpath(QFile::encodeName(existing).constData(), resolved))
            return QDir::cleanPath(QFile::decodeName(resolved) + rest);
        const qsizetype slash = existing.lastIndexOf('/');
        rest.prepend(existing.mid(slash));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return QDir::cleanPath('/' + rest);
}

bool strictly_below(const QString& path, const QString& folder)
{
    return path != folder && LocalProvider::lies_within(path, folder);
}

}  // namespace

TransferWorker::TransferWorker(std::shared_ptr<StorageProvider> source, std::shared_ptr<StorageProvider> target,
                               QList<TransferItem> items, QString source_folder, QString target_folder,
                               TransferOperation operation, QObject* parent)
    : Job(QStringLiteral("The transfer stopped after an unexpected failure."), parent)
    , source_(std::move(source))
    , target_(std::move(target))
    , source_local_(dynamic_cast<LocalProvider*>(source_.get()))
    , target_local_(dynamic_cast<LocalProvider*>(target_.get()))
    , direction_(direction_between())
    , items_(std::move(items))
    , source_folder_(std::move(source_folder))
    , target_folder_(std::move(target_folder))
    , operation_(operation)
    , tally_(BYTE_REPORT_INTERVAL_MS,
             [this](const TransferTally::Count& count) {
                 Q_EMIT bytes_progress(byte_label(count), count.bytes_done, count.bytes_total);
             })
{
}

TransferWorker::~TransferWorker() = default;

// The one place that looks at what the providers are.
TransferWorker::Direction TransferWorker::direction_between() const
{
    if (source_local_ && target_local_)
        return {&TransferWorker::copy_local_item, Bytes::local_copy, true};
    if (source_local_)
        return {&TransferWorker::upload_item, Bytes::upload, false};
    if (target_local_)
        return {&TransferWorker::download_item, Bytes::download, true};
    return {&TransferWorker::copy_cloud_item, Bytes::none, false};
}

void TransferWorker::work()
{
    platform::name_current_thread(QStringLiteral("cvn-transfer"));
    source_->init();
    if (target_ != source_)
        target_->init();
    // The first report of a whole-job measure names the first item.
    if (!items_.isEmpty())
        item_name_ = items_.first().name;
    if (direction_.bytes == Bytes::local_copy || direction_.bytes == Bytes::upload) {
        try {
            const LocalMeasure whole = _local_transfer_size();
            tally_.begin(whole.files, whole.bytes);
        } catch (const std::exception&) {
            // An upload loses only its byte progress: it meets what cannot be
            // read itself. A local copy fails here, as it always has.
            if (direction_.bytes == Bytes::local_copy)
                throw;
        }
    }
    const qsizetype count = std::max<qsizetype>(1, items_.size());
    for (qsizetype i = 0; i < items_.size(); ++i) {
        throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
        const QString name = items_[i].name;
        item_name_ = name;
        const QString position = QString::number(i + 1) + '/' + QString::number(count);
        Q_EMIT progress_changed(int(i * 100 / count), QStringLiteral("Processing ") + position + QStringLiteral(": ") + name);
        transfer_item(items_[i]);
        Q_EMIT progress_changed(int((i + 1) * 100 / count), QStringLiteral("Processed ") + position + QStringLiteral(": ") + name);
    }
    skipped_.throw_if_any(operation_);
    Q_EMIT progress_changed(100, QStringLiteral("Completed"));
}

// Closing only drops a client; each provider is closed whatever the other does.
void TransferWorker::clean_up()
{
    for (StorageProvider* provider : {source_.get(), target_.get()}) {
        try {
            provider->close();
        } catch (...) {
            // The job's outcome stands.
        }
    }
}

JobErrorKind TransferWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

void TransferWorker::throw_if_cancelled(const QString& message) const
{
    if (is_cancelled())
        throw s3::TransferCancelled(message);
}

OperationContext TransferWorker::byte_context()
{
    OperationContext context;
    context.cancelled = [this] { return is_cancelled(); };
    context.progress = tally_.file_progress();
    return context;
}

// Short, so that the panel shows it whole: the file when the whole is one,
// else the count of its files.
QString TransferWorker::byte_label(const TransferTally::Count& count) const
{
    if (direction_.bytes == Bytes::local_copy)
        return QStringLiteral("Copying local files");
    const QString verb = direction_.bytes == Bytes::upload ? QStringLiteral("Uploading ") : QStringLiteral("Downloading ");
    if (count.files_total == 1)
        return verb + item_name_;
    return verb + QString::number(count.files_done) + '/' + QString::number(count.files_total) + QStringLiteral(" files");
}

QString TransferWorker::source_path_of(const TransferItem& item) const
{
    return item.source_path.isEmpty() ? join_provider_path({source_folder_, item.name})
                                      : join_provider_path({item.source_path});
}

void TransferWorker::transfer_item(const TransferItem& item)
{
    const QString source = source_path_of(item);
    // A cloud item is asked for by the key the path rules rebuild from it;
    // one they would change names another object. A listed "." or ".." (a
    // key "a/../") is no item of its own, whatever the source.
    const QString listed = item.source_path.isEmpty() ? item.name : trimmed_provider_path(item.source_path);
    std::optional<SkipReason> refused = source_local_ ? std::nullopt : key_refusal(listed);
    if (!refused && !safe_path_steps(item.name))
        refused = SkipReason::unsafe_name;
    if (refused) {
        skipped_.add(listed, *refused);
        return;
    }
    const QString destination = item.destination();
    if (!safe_path_steps(destination))
        throw ValueError(QString::fromUtf8(UNSAFE_DESTINATION_NAME).arg(destination));
    const QString target = join_provider_path({target_folder_, destination});
    const int skipped_before = skipped_.count();
    (this->*direction_.copy)(source, target, item);

    // A source whose copy left entries out keeps them, and so is kept whole.
    if (operation_ == TransferOperation::cut && skipped_.count() == skipped_before) {
        throw_if_cancelled(CANCELLED_AFTER_MOVE_COPY);
        if (direction_.target_is_local)
            flush_local_copy(target_local_->_full(target));
        source_->delete_item(source);
    }
}

void TransferWorker::copy_local_item(const QString& source, const QString& target, const TransferItem&)
{
    const QString source_full = source_local_->_full(source);
    const QString target_full = target_local_->_full(target);
    // Compared as written and with links resolved, so that a target reached
    // through a link into the source is caught too. A target equal to its
    // source is left to the copy's same-file refusal.
    if (strictly_below(target_full, source_full)
        || strictly_below(resolved_as_far_as_exists(target_full), resolved_as_far_as_exists(source_full)))
        throw ValueError(QString::fromUtf8(OUTSIDE_SOURCE_FOLDER));
    _copy_local_tree(source_full, target_full);
}

void TransferWorker::upload_item(const QString& source, const QString& target, const TransferItem&)
{
    _upload_local_tree(source_local_->_full(source), target);
}

void TransferWorker::download_item(const QString& source, const QString& target, const TransferItem& item)
{
    _download_cloud_tree(source, target_local_->_full(target), item.is_dir);
}

// Both sides are the built-in drive's all-buckets view, so the copy stays on
// the server and either provider can make it.
void TransferWorker::copy_cloud_item(const QString& source, const QString& target, const TransferItem&)
{
    if (target == source || target.startsWith(source + '/'))
        throw ValueError(QString::fromUtf8(OUTSIDE_SOURCE_FOLDER));
    source_->copy_item(source, target, true);
}

}  // namespace cvn
