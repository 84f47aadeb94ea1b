/*
 * Runs one save from snapshot to upload on the worker's thread and turns whatever stops it into a
 * message for the user. work() wraps save() and sorts its exceptions, while save() returns a
 * result for the outcomes that are not failures. The snapshot folder, its journal record and the
 * provider are members rather than locals, so clean_up() can still reach them after save() has
 * thrown.
 */
#include "window/save_back/save_back_worker.h"

#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/object_writes.h"
#include "storage/connections/safe_error.h"
#include "storage/operation_context.h"
#include "window/open/local_copy_room.h"
#include "window/save_back/copy_snapshot.h"
#include "window/save_back/digest.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

namespace cvn {
namespace {

const QString UNEXPECTED_FAILURE = QStringLiteral("Save-back failed unexpectedly. Your edited local copy is retained.");
const QString UNAVAILABLE =
    QStringLiteral("Automatic save-back is unavailable for this provider. Your edited local copy is retained.");
const QString NO_SNAPSHOT_FOLDER = QStringLiteral("Cannot prepare save-back beside the edited copy (%1). "
                                                  "Your edited local copy is retained.");

}  // namespace

SaveBackStopped::SaveBackStopped()
    : CancelledError(QString::fromLatin1(SaveBackWorker::STOPPED_MESSAGE))
{
}

SaveBackWorker::SaveBackWorker(SaveBackInput input, QObject* parent)
    : Job(UNEXPECTED_FAILURE, parent)
    , input_(std::move(input))
{
}

SaveBackWorker::~SaveBackWorker() = default;

void SaveBackWorker::check() const
{
    if (is_cancelled() || isInterruptionRequested())
        throw SaveBackStopped();
}

void SaveBackWorker::work()
{
    // The order of the handlers matters: a CloudWriteError keeps its own text even when a cancel
    // was asked for, and other cancel errors are replaced so that they carry the one stopped
    // message.
    try {
        result_ = save();
    } catch (const CloudWriteError&) {
        throw;
    } catch (const CancelledError&) {
        throw SaveBackStopped();
    } catch (...) {
        // A cancel may surface as the aborted request it ended.
        if (is_cancelled())
            throw SaveBackStopped();
        throw OperationError(safe_error(std::current_exception()).message);
    }
}

SaveBackResult SaveBackWorker::save()
{
    // The handle stays open through the snapshot, so the size tested below and the bytes copied
    // belong to the same opened file.
    const std::optional<CopySnapshot> copy = CopySnapshot::open(input_.local);
    // Deleted, moved, or replaced by a link or something else: nothing of it
    // is read, and the poll looks again.
    if (!copy)
        return {};
    if (copy->size() > EDIT_SIZE_LIMIT)
        throw CloudWriteError(QString::fromLatin1(TOO_LARGE_MESSAGE));
    const QString folder = QFileInfo(input_.local).absolutePath();
    // What is left after a full second copy must be at least the reserve; exactly the reserve
    // passes.
    if (input_.free_space(folder) - copy->size() < EDIT_SPACE_RESERVE)
        throw CloudWriteError(QString::fromLatin1(NO_HEADROOM_MESSAGE));

    // Beside the copy: same drive, as private as the copy's own folder.
    snapshot_folder_ =
        std::make_unique<QTemporaryDir>(folder + u'/' + QLatin1String(platform::SNAPSHOT_FOLDER_PREFIX) + "XXXXXX");
    if (!snapshot_folder_->isValid())
        throw OperationError(NO_SNAPSHOT_FOLDER.arg(snapshot_folder_->errorString()));
    journal_ = std::make_unique<platform::InFlightRecord>(
        QJsonObject{{"kind", platform::IN_FLIGHT_SNAPSHOT_FOLDER}, {"path", snapshot_folder_->path()}});
    const QString snapshot = snapshot_folder_->filePath(QLatin1String(platform::SNAPSHOT_FILE));
    // An empty result has the kind retry, so a copy that changed during the snapshot is no failure
    // and does not pause its session.
    if (!copy->copy_to(snapshot, [this] { check(); }))
        return {};

    SaveBackResult result;
    result.hash = digest(snapshot, [this] { check(); });
    // An empty copy has no blocks, so neither callback above ever ran and this is its only cancel
    // check before the upload.
    check();
    if (result.hash == input_.saved_hash) {
        result.kind = SaveBackResult::Kind::unchanged;
        return result;
    }

    Q_EMIT uploading();
    provider_ = input_.factory();
    // A null provider also fails this cast and ends with the same message as one without object
    // writes.
    auto* writes = dynamic_cast<ObjectWrites*>(provider_.get());
    if (!writes)
        throw CloudWriteError(UNAVAILABLE);
    OperationContext context;
    context.cancelled = [this] { return is_cancelled() || isInterruptionRequested(); };
    context.cancel_flag = &cancel_flag();
    context.progress = [this](qint64 done, qint64 total) { Q_EMIT bytes_sent(done, total); };
    // The fingerprint is that of the version the edit is based on, not of the snapshot.
    SavedEdit saved = writes->save_edited_file(snapshot, input_.remote, input_.fingerprint, context);
    result.kind = SaveBackResult::Kind::saved;
    result.fingerprint = std::move(saved.fingerprint);
    result.backup = std::move(saved.history_key);
    return result;
}

void SaveBackWorker::clean_up()
{
    // No folder counts as removed, since a save may end before one is made. The result is held
    // because the journal record must outlive the attempt and is kept when it fails.
    const bool removed = !snapshot_folder_ || snapshot_folder_->remove();
    snapshot_folder_.reset();
    if (!removed && journal_)
        journal_->keep();
    journal_.reset();
    if (provider_) {
        // Moved out first, so the member is empty before close() runs and the provider is
        // destroyed on leaving the block.
        const std::unique_ptr<StorageProvider> provider = std::move(provider_);
        provider->close();
    }
}

}  // namespace cvn
