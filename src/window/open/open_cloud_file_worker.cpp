#include "window/open/open_cloud_file_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/location_ids.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/private_folder.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/system_failure.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/object_writes.h"
#include "storage/connections/safe_error.h"
#include "window/open/cloud_copy_names.h"
#include "window/open/local_copy_room.h"
#include "window/save_back/digest.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

#include <algorithm>

#include <unistd.h>

namespace cvn {
namespace {

// The worker's own refusals, whose words reach the user on every location.
class OpenRefusal : public OperationError {
    using OperationError::OperationError;
};

// A connection's failure, already mapped, still tells what its service said.
bool has_fault(const std::exception& error, ServiceFault fault)
{
    const auto* connection = dynamic_cast<const ConnectionError*>(&error);
    return connection && connection->fault() == fault;
}

// Each holds for the built-in cloud's client error and a connection's mapped one.
bool is_missing(const std::exception& error)
{
    return s3::is_not_found(error) || has_fault(error, ServiceFault::not_found);
}

bool is_changed(const std::exception& error)
{
    return s3::is_precondition_failure(error) || has_fault(error, ServiceFault::precondition_failed);
}

QString new_hex_id()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// "null" is how S3 names an object from before versioning: no version to ask for.
QString named_version(const EditFingerprint& fingerprint)
{
    if (!fingerprint.version_id || *fingerprint.version_id == "null")
        return {};
    return QString::fromStdString(*fingerprint.version_id);
}

bool same_version(const EditFingerprint& one, const EditFingerprint& other)
{
    return one.etag == other.etag && one.version_id == other.version_id;
}

}  // namespace

DownloadCancelled::DownloadCancelled()
    : CancelledError(QString::fromLatin1(OpenCloudFileWorker::CANCELLED_MESSAGE))
{
}

OpenCloudFileWorker::OpenCloudFileWorker(const QString& cloud_path, const QString& display_name,
                                         const Location& location, ProviderFactory providers,
                                         FreeSpace free_space, const QString& edit_root, QObject* parent)
    : Job(QStringLiteral("Unable to open file"), parent),
      cloud_path_(cloud_path),
      display_name_(display_name),
      location_(location),
      providers_(std::move(providers)),
      free_space_(std::move(free_space)),
      edit_root_(edit_root)
{
}

void OpenCloudFileWorker::work()
{
    if (!is_connection_location_id(connection_id())) {
        fetch();
        return;
    }
    // A connection's failures may carry what its service said; only fixed texts leave.
    try {
        fetch();
    } catch (const CancelledError&) {
        throw;
    } catch (const OpenRefusal&) {
        throw;
    } catch (...) {
        const SafeError safe = safe_error(std::current_exception());
        throw ConnectionError(safe.message, safe.status);
    }
}

void OpenCloudFileWorker::fetch()
{
    provider_ = providers_.create(location_);
    const QString folder = copy_folder();
    const QString copy_path = folder + u'/' + local_copy_name(display_name_, connection_id(), cloud_path_);
    // Short, so that the download's own part file beside it still fits a
    // file name however long the copy's name is.
    if (is_editing())
        edit_part_ = folder + QStringLiteral("/.") + new_hex_id() + QStringLiteral(".part");
    OperationContext context = OperationContext::watching(cancel_flag());
    // The size asked first stands in until the download's own answer tells it.
    context.progress = [this](qint64 done, qint64 total) {
        Q_EMIT bytes_progress(done, total >= 0 ? total : expected_size_);
    };
    for (int attempt = 1;; ++attempt) {
        throw_if_cancelled();
        try {
            if (is_editing())
                download_editable_once(folder, edit_part_, context);
            else
                download_once(folder, copy_path, context);
            break;
        } catch (const std::exception& error) {
            // A new object may not be readable at once everywhere; anything
            // else would fail the same way again.
            if (!is_missing(error) || attempt == MAX_ATTEMPTS)
                throw;
        }
        wait_unless_cancelled(RETRY_WAITS[attempt - 1]);
    }
    throw_if_cancelled();
    if (is_editing())
        settle_editable(edit_part_, copy_path, context);
    copy_path_ = copy_path;
}

QString OpenCloudFileWorker::copy_folder()
{
    QString folder = is_editing() ? edit_root_ : platform::private_temp_folder();
    QStringList steps;
    if (is_editing()) {
        platform::make_private_folder(folder, ::getuid());
        steps << copy_folder_key(connection_id(), cloud_path_) << new_hex_id();
    } else {
        steps = QString::fromLatin1(PREVIEW_FOLDER).split(u'/') << copy_folder_key(connection_id(), cloud_path_);
    }
    for (const QString& step : steps) {
        folder += u'/' + step;
        platform::ensure_private_folder(folder, ::getuid());
    }
    if (is_editing())
        edit_folder_ = folder;
    return folder;
}

void OpenCloudFileWorker::download_once(const QString& folder, const QString& copy_path,
                                        const OperationContext& context)
{
    const FileVersion version = provider_->file_version(cloud_path_, context);
    expected_size_ = version.size;
    const qint64 free_space = free_space_(folder);
    if (free_space >= 0 && !has_preview_room(version.size, free_space))
        throw OpenRefusal(QString::fromLatin1(NO_ROOM_MESSAGE).arg(display_name_));
    try {
        provider_->download_file(cloud_path_, copy_path, context, {.expected_tag = version.tag, .expected_size = version.size, .owner_only = true});
    } catch (const std::exception& error) {
        if (is_changed(error))
            throw OpenRefusal(QString::fromLatin1(CHANGED_MESSAGE));
        throw;
    }
}

void OpenCloudFileWorker::download_editable_once(const QString& folder, const QString& part,
                                                 const OperationContext& context)
{
    auto* writes = dynamic_cast<ObjectWrites*>(provider_.get());
    if (!writes)
        throw OpenRefusal(QString::fromLatin1(NOT_EDITABLE_MESSAGE));
    edit_fingerprint_ = writes->edit_fingerprint(cloud_path_, context);
    const qint64 size = qint64(edit_fingerprint_.content_length.value_or(0));
    expected_size_ = size;
    // Unknown free space is no room: a save-back must be able to snapshot the copy.
    if (!has_edit_headroom(size, free_space_(folder)))
        throw OpenRefusal(QString::fromLatin1(NO_HEADROOM_MESSAGE));
    // The version itself where the bucket keeps versions, else the tag it
    // must still carry: either way the bytes are those the fingerprint names.
    DownloadTerms terms{.expected_tag = {}, .expected_version = named_version(edit_fingerprint_),
                        .expected_size = size, .owner_only = true};
    if (terms.expected_version.isEmpty()) {
        if (!edit_fingerprint_.etag)
            throw OpenRefusal(QString::fromLatin1(UNBOUND_MESSAGE));
        terms.expected_tag = QString::fromStdString(*edit_fingerprint_.etag);
    }
    try {
        provider_->download_file(cloud_path_, part, context, terms);
    } catch (const std::exception& error) {
        if (is_changed(error))
            throw OpenRefusal(QString::fromLatin1(CHANGED_MESSAGE));
        throw;
    }
}

void OpenCloudFileWorker::settle_editable(const QString& part, const QString& copy_path,
                                          const OperationContext& context)
{
    auto& writes = dynamic_cast<ObjectWrites&>(*provider_);
    // A version named in the GET is the one read, but the object may have a
    // newer one by now: the copy would then be based on a replaced object.
    if (!same_version(writes.edit_fingerprint(cloud_path_, context), edit_fingerprint_))
        throw OpenRefusal(QString::fromLatin1(CHANGED_MESSAGE));
    edit_hash_ = digest(part, [this] { throw_if_cancelled(); });
    throw_if_cancelled();
    // The folder is new and private: anything at the name is not ours.
    if (const int error = platform::rename_no_replace(part, copy_path))
        throw platform::SystemFailure::on_path(error, copy_path);
    edit_part_.clear();
}

void OpenCloudFileWorker::wait_unless_cancelled(std::chrono::milliseconds pause) const
{
    constexpr auto slice = std::chrono::milliseconds(20);
    for (auto waited = std::chrono::milliseconds(0); waited < pause && !is_cancelled(); waited += slice)
        QThread::msleep(static_cast<unsigned long>(std::min(slice, pause - waited).count()));
}

void OpenCloudFileWorker::throw_if_cancelled() const
{
    if (is_cancelled() || isInterruptionRequested())
        throw DownloadCancelled();
}

void OpenCloudFileWorker::clean_up()
{
    if (provider_)
        provider_->close();
    // A failed editable download leaves neither its bytes nor its empty folder.
    if (!edit_part_.isEmpty()) {
        QFile::remove(edit_part_);
        QDir().rmdir(edit_folder_);
    }
}

JobErrorKind OpenCloudFileWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

QString OpenCloudFileWorker::result_text(const JobEnd& end) const
{
    if (end.succeeded())
        return copy_path_;
    return end.cancelled() ? QString::fromLatin1(CANCELLED_MESSAGE) : end.message();
}

}  // namespace cvn
