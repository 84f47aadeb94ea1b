/*
 * Runs a ZIP job from start to end: makes the staging folder and the destination's provider,
 * dispatches on the operation's name, and turns a failure into a message that names the retained
 * folder. Source providers are made on first use and kept in one slot per path. Without source
 * locations the destination's provider also serves as the source. After a success the staging
 * folder is removed, and after a failure or a stop it stays.
 */
#include "storage/zip/zip_tools.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/errors.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/connections/safe_error.h"
#include "storage/local/local_provider.h"
#include "storage/operation_context.h"
#include "storage/zip/zip_failure_text.h"
#include "storage/zip/zip_texts.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

namespace cvn {

namespace {

// A failed job's text for the user, told apart by the kind of what caused it.
class ZipJobFailure : public OperationError {
    using OperationError::OperationError;
};

QString new_staging_folder()
{
    // QTemporaryDir replaces the X's with random characters and creates the folder, so two jobs
    // never share one.
    QTemporaryDir folder(platform::private_temp_folder() + u'/' + QLatin1String(platform::ZIP_STAGING_FOLDER_PREFIX)
                         + QLatin1String("XXXXXX"));
    if (!folder.isValid())
        throw OperationError(QStringLiteral("Cannot create a ZIP working folder: %1").arg(folder.errorString()));
    // The object dies on return and would otherwise take the new folder with it.
    folder.setAutoRemove(false);
    return folder.path();
}

std::unique_ptr<StorageProvider> default_provider(bool local, const QString& root,
                                                  const cloud::AccountSettings& account)
{
    if (local)
        return std::make_unique<LocalProvider>(root);
    return std::make_unique<CloudBucketsProvider>(account);
}

}  // namespace

ZipWorker::ZipWorker(ZipJob job, QObject* parent)
    : Job(QStringLiteral("The ZIP operation failed."), parent)
    , job_(std::move(job))
{
    // Checked up front because source_provider() indexes the locations with a path's index.
    if (job_.source_locations && job_.source_locations->size() != job_.paths.size())
        throw ValueError(QString::fromLatin1(ZIP_SOURCE_WITHOUT_LOCATION));
    // One empty slot per path. The vector is not resized afterwards, so references to its
    // providers stay valid while the job runs.
    sources_.resize(std::size_t(job_.paths.size()));
}

ZipWorker::~ZipWorker() = default;

// The staging folder comes first, since each later error message ends with its path. Success is
// announced only after run_operation() has returned.
void ZipWorker::work()
{
    staging_ = new_staging_folder();
    // The entry lets the next start remove the folder after a kill. A
    // failure's or a stop's message names the folder to the user, who may
    // want what is in it, so the entry goes with the job.
    platform::InFlightRecord journal(QJsonObject{{"kind", platform::IN_FLIGHT_STAGING_FOLDER}, {"path", staging_}});
    const QString retained = QLatin1String(ZIP_STAGING_RETAINED) + staging_;
    const OperationContext context = OperationContext::watching(cancel_flag());
    try {
        destination_ = job_.provider_factory ? job_.provider_factory()
                                             : default_provider(destination_is_local(), job_.local_root, job_.account);
        if (!destination_)
            throw OperationError(QStringLiteral("No storage provider for the ZIP destination."));
        run_operation(context);
    } catch (const std::exception& error) {
        // A raised cancel flag wins over whatever error came with it, because a stop often shows
        // up as a failed read or transfer.
        if (is_cancelled() || dynamic_cast<const CancelledError*>(&error))
            throw CancelledError(QLatin1String(ZIP_STOPPED) + retained);
        // The kind is taken while the original exception is at hand. The ZipJobFailure thrown next
        // carries only text, and error_kind() answers for it from this field.
        failure_kind_ = cloud::job_error_kind(error);
        throw ZipJobFailure(zip_failure_text(error) + retained);
    } catch (...) {
        // Something not derived from std::exception leaves failure_kind_ at its initial value,
        // other.
        throw ZipJobFailure(safe_error(std::current_exception()).message + retained);
    }
    Q_EMIT progress(100, QString::fromLatin1(ZIP_COMPLETE));
    // What could not be removed now goes at the next start.
    if (platform::remove_tree(staging_) != 0)
        journal.keep();
}

// The success message is set after the operation returns, so it stays empty when the operation
// throws.
void ZipWorker::run_operation(const OperationContext& context)
{
    const QString& operation = job_.operation;
    if (operation == QLatin1String("compress")) {
        // The presence of a source factory alone selects the Bundra variant, which also needs
        // source_locations to be set.
        if (job_.source_factory)
            compress_for_bundra(context);
        else
            compress_for_pane(context);
        success_message_ = QStringLiteral("ZIP created: %1").arg(shown_destination());
    } else if (operation == QLatin1String("extract")) {
        if (job_.paths.isEmpty())
            throw ValueError(QStringLiteral("No ZIP file to extract."));
        // A single archive gets the whole 0 to 100 range and works directly in the staging folder.
        extract(job_.paths.front(), job_.destination, 0, 100, source_provider(0), staging_, context);
        success_message_ = QStringLiteral("ZIP extracted to: %1").arg(shown_destination());
    } else if (operation == QLatin1String("extract_many")) {
        extract_many(context);
        success_message_ = QStringLiteral("Extracted %1 ZIP files").arg(job_.paths.size());
    } else {
        throw ValueError(QStringLiteral("Unknown ZIP operation: %1").arg(operation));
    }
}

void ZipWorker::clean_up()
{
    // Slots of sources that were never reached are still null. One closed early by
    // close_source_provider() keeps its object and is closed again here, so close() has to bear a
    // second call.
    for (auto& source : sources_)
        if (source)
            source->close();
    if (destination_)
        destination_->close();
}

// Only the wrapper made in work() takes the noted kind; other errors, such as the CancelledError
// for a stop, go to the base class.
JobErrorKind ZipWorker::error_kind(const std::exception& error) const
{
    if (dynamic_cast<const ZipJobFailure*>(&error))
        return failure_kind_;
    return Job::error_kind(error);
}

bool ZipWorker::destination_is_local() const { return job_.provider_type == QLatin1String(LOCAL_BACKEND); }

QString ZipWorker::shown_destination() const
{
    auto* local = dynamic_cast<LocalProvider*>(destination_.get());
    return local ? local->_full(job_.destination) : job_.destination;
}

QString ZipWorker::local_path(StorageProvider& provider, const QString& path)
{
    auto* local = dynamic_cast<LocalProvider*>(&provider);
    if (!local)
        throw ValueError(QStringLiteral("Not a local location: %1").arg(path));
    return local->_full(path);
}

// The returned provider belongs to this worker, either as the shared destination or in the
// source's slot, so callers must not keep it beyond the job.
StorageProvider& ZipWorker::source_provider(int index)
{
    if (!job_.source_locations)
        return *destination_;
    auto& source = sources_[std::size_t(index)];
    if (!source) {
        const Location& location = job_.source_locations->at(index);
        source = job_.source_factory ? job_.source_factory(location)
                                     : default_provider(location.is_local(), location.root(), job_.account);
        if (!source)
            throw OperationError(QStringLiteral("No storage provider for the ZIP source: %1").arg(job_.paths[index]));
    }
    return *source;
}

// Closes the provider but leaves it in its slot, so a later source_provider() call with this index
// would return the closed one.
void ZipWorker::close_source_provider(int index)
{
    if (auto& source = sources_[std::size_t(index)])
        source->close();
}

qint64 ZipWorker::free_space(const QString& folder) const
{
    // A function given with the job takes precedence over the system's own figure.
    if (job_.free_space)
        return job_.free_space(folder);
    return platform::system_free_space(folder);
}

}  // namespace cvn
