#include "transfers/transfer_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/thread_name.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_cancelled.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace cvn {
namespace {

const QString OUTSIDE_SOURCE = QStringLiteral("Choose a destination outside the source folder.");
const QString UNSAFE_NAME = QStringLiteral("Cannot write “%1”: the name would leave the destination folder.");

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

TransferWorker::TransferWorker(TransferSide source_side, TransferSide target_side, QList<TransferItem> items,
                               QString source_folder, QString target_folder, TransferOperation operation,
                               const QString& source_root, const QString& target_root,
                               CloudProviderFactory cloud_factory, QObject* parent)
    : QThread(parent)
    , source_side_(source_side)
    , target_side_(target_side)
    , items_(std::move(items))
    , source_folder_(std::move(source_folder))
    , target_folder_(std::move(target_folder))
    , operation_(operation)
    , source_local_(source_root)
    , target_local_(target_root)
    , cloud_factory_(cloud_factory ? std::move(cloud_factory) : CloudProviderFactory(make_builtin_cloud_provider))
{
}

TransferWorker::~TransferWorker() = default;

void TransferWorker::run()
{
    platform::name_current_thread(QStringLiteral("cvn-transfer"));
    bool ok = false;
    QString message;
    try {
        run_items();
        ok = true;
        message = QStringLiteral("Success");
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("The transfer stopped after an unexpected failure.");
    }
    if (cloud_) {
        try {
            cloud_->close();
        } catch (...) {
            // Closing only drops the client; the job's outcome stands.
        }
    }
    Q_EMIT completed(ok, message);
}

void TransferWorker::run_items()
{
    if (source_side_ == TransferSide::cloud || target_side_ == TransferSide::cloud) {
        cloud_ = cloud_factory_();
        cloud_->init();
    }
    if (source_side_ == TransferSide::local && target_side_ == TransferSide::local) {
        local_total_bytes_.store(_local_transfer_size());
        if (local_total_bytes_.load() > 0)
            Q_EMIT bytes_progress(QStringLiteral("Copying local files"), 0, local_total_bytes_.load());
    }
    const qsizetype count = std::max<qsizetype>(1, items_.size());
    for (qsizetype i = 0; i < items_.size(); ++i) {
        throw_if_cancelled(TransferCancelled::BETWEEN_STEPS);
        const QString name = items_[i].name;
        const QString position = QString::number(i + 1) + '/' + QString::number(count);
        Q_EMIT progress_changed(int(i * 100 / count), QStringLiteral("Processing ") + position + QStringLiteral(": ") + name);
        transfer_item(items_[i]);
        Q_EMIT progress_changed(int((i + 1) * 100 / count), QStringLiteral("Processed ") + position + QStringLiteral(": ") + name);
    }
    Q_EMIT progress_changed(100, QStringLiteral("Completed"));
}

void TransferWorker::throw_if_cancelled(const QString& message) const
{
    if (cancelled_.load())
        throw TransferCancelled(message);
}

QString TransferWorker::source_path_of(const TransferItem& item) const
{
    return item.source_path.isEmpty() ? join_provider_path({source_folder_, item.name})
                                      : join_provider_path({item.source_path});
}

void TransferWorker::transfer_item(const TransferItem& item)
{
    const QString source = source_path_of(item);
    const QString destination = item.destination();
    if (!safe_path_steps(destination))
        throw ValueError(UNSAFE_NAME.arg(destination));
    const QString target = join_provider_path({target_folder_, destination});
    refuse_subtree(source, target);

    if (source_side_ == TransferSide::local && target_side_ == TransferSide::local)
        _copy_local_tree(source_local_._full(source), target_local_._full(target));
    else if (source_side_ == TransferSide::local)
        _upload_local_tree(source_local_._full(source), target);
    else if (target_side_ == TransferSide::local)
        _download_cloud_tree(source, target_local_._full(target), item.is_dir);
    else
        cloud_->copy_item(source, target, true);

    if (operation_ == TransferOperation::cut) {
        throw_if_cancelled(TransferCancelled::AFTER_MOVE_COPY);
        if (target_side_ == TransferSide::local)
            flush_local_copy(target_local_._full(target));
        delete_source(source);
    }
}

void TransferWorker::refuse_subtree(const QString& source, const QString& target) const
{
    if (source_side_ == TransferSide::cloud && target_side_ == TransferSide::cloud) {
        if (target == source || target.startsWith(source + '/'))
            throw ValueError(OUTSIDE_SOURCE);
        return;
    }
    if (source_side_ != TransferSide::local || target_side_ != TransferSide::local)
        return;
    const QString source_full = source_local_._full(source);
    const QString target_full = target_local_._full(target);
    // Compared as written and with links resolved, so that a target reached
    // through a link into the source is caught too. A target equal to its
    // source is left to the copy's same-file refusal.
    if (strictly_below(target_full, source_full)
        || strictly_below(resolved_as_far_as_exists(target_full), resolved_as_far_as_exists(source_full)))
        throw ValueError(OUTSIDE_SOURCE);
}

void TransferWorker::delete_source(const QString& source)
{
    if (source_side_ == TransferSide::cloud)
        cloud_->delete_item(source);
    else
        source_local_.delete_item(source);
}

}  // namespace cvn
