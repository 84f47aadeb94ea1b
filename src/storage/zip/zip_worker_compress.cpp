// ZipWorker's two compresses: the pane command's and Bundra's.
#include "storage/zip/zip_tools.h"

#include "cvn/errors.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"
#include "storage/zip/zip_member_walks.h"
#include "storage/zip/zip_publish.h"
#include "storage/zip/zip_texts.h"
#include "storage/zip/zip_verification.h"
#include "storage/zip/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace cvn {

namespace {

constexpr char OUTPUT_NAME[] = "output.zip";
constexpr char SOURCE_FILE_NAME[] = "source-file";

// lstat does not follow links, so a dangling symlink counts as something there. Any lstat error
// counts as nothing there.
bool something_at(const QString& local)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(local).constData(), &status) == 0;
}

}  // namespace

// The destination is checked before any work to fail early. It can still be taken while the
// archive is written, so hand_over_archive() refuses an existing item again at the end.
void ZipWorker::compress_for_pane(const OperationContext& context)
{
    const QString& destination = job_.destination;
    QString local_target;
    if (destination_is_local()) {
        // An absolute path is only cleaned and bypasses the provider; any other is resolved by the
        // local provider.
        local_target = QDir::isAbsolutePath(destination) ? QDir::cleanPath(destination)
                                                         : local_path(*destination_, destination);
        if (something_at(local_target))
            throw AlreadyExistsError(item_exists_text(destination));
    } else if (destination_->exists(destination, context)) {
        throw AlreadyExistsError(item_exists_text(destination));
    }

    const QString archive = staging_ + QLatin1Char('/') + QLatin1String(OUTPUT_NAME);
    ZipWriter writer(archive);
    QList<ZipMember> members;
    for (int index = 0; index < job_.paths.size(); ++index) {
        StorageProvider& provider = source_provider(index);
        // Without source locations the items lie where the destination does, so its type decides.
        const bool local = job_.source_locations ? job_.source_locations->at(index).is_local() : destination_is_local();
        if (local)
            add_local_members(local_path(provider, job_.paths[index]), members);
        else
            add_cloud_members(provider, job_.paths[index], cloud_fetch(provider, false, context), members, context);
    }
    // All sources are walked before the first member is added, so a walk that throws leaves the
    // writer empty.
    for (ZipMember& member : members)
        writer.add(std::move(member));
    const int count = writer.count();
    writer.finish(
        [this, count](int index, const ZipMember& member) {
            // Members take the range below 90 and leave the rest to verification and handing over.
            // With 10 members, index 3 gives 3 * 90 / 10 = 27. The callback runs only for a
            // member, so count is not zero here.
            Q_EMIT progress(index * 90 / count, member.name);
        },
        context, deflate_threads());
    verify_archive(archive, context);
    hand_over_archive(archive, local_target, context);
}

void ZipWorker::compress_for_bundra(const OperationContext& context)
{
    // Maps each top-level name to the first path that had it, so that the error can show both
    // paths. This runs before any provider is asked.
    QHash<QString, QString> first_with_name;
    for (const QString& path : job_.paths) {
        const QString name = provider_item_name(path);
        if (const auto seen = first_with_name.constFind(name); seen != first_with_name.cend())
            throw ValueError(duplicate_source_names_text(*seen, path));
        first_with_name.insert(name, path);
    }
    const QString& destination = job_.destination;
    if (destination_->exists(destination, context))
        throw AlreadyExistsError(QString::fromLatin1(ZIP_DESTINATION_EXISTS));
    // Stays empty for a cloud destination, where hand_over_archive() does not look at it.
    const QString local_target = destination_is_local() ? local_path(*destination_, destination) : QString();

    const QString archive = staging_ + QLatin1Char('/') + QLatin1String(OUTPUT_NAME);
    ZipWriter writer(archive);
    QList<ZipMember> members;
    for (int index = 0; index < job_.paths.size(); ++index) {
        const QString& path = job_.paths[index];
        StorageProvider& provider = source_provider(index);
        // Each source is placed under its own item name, the one tested for duplicates above.
        if (job_.source_locations->at(index).is_local())
            add_local_tree_members(local_path(provider, path), provider_item_name(path), members);
        else
            add_cloud_tree_members(provider, path, provider_item_name(path), cloud_fetch(provider, true, context),
                                   members, context);
    }
    for (ZipMember& member : members)
        writer.add(std::move(member));
    // No callback is passed, so members are not announced; the downloads report themselves in
    // cloud_fetch().
    writer.finish({}, context, deflate_threads());
    verify_archive(archive, context);
    if (!destination_is_local())
        Q_EMIT progress(95, QString::fromUtf8(ZIP_UPLOADING));
    hand_over_archive(archive, local_target, context);
}

// Works in two stages: the walk calls the outer function for an item, and the inner one it returns
// downloads that item when its member is written. Both hold the provider and the context by
// reference, so these must outlive writer.finish().
CloudFetch ZipWorker::cloud_fetch(StorageProvider& provider, bool keep_headroom, const OperationContext& context)
{
    return [this, &provider, keep_headroom, &context](const QString& path, const QString& name, qint64 size) {
        return [this, &provider, keep_headroom, &context, path, name, size] {
            // All downloads use this one name, so each must be gone before the next begins.
            // ZipMemberStream::close() removes it.
            const QString local = staging_ + QLatin1Char('/') + QLatin1String(SOURCE_FILE_NAME);
            if (keep_headroom) {
                // A negative size means unknown and counts as 0, so then only the headroom itself
                // is required.
                if (free_space(staging_) - std::max<qint64>(size, 0) < ZIP_DOWNLOAD_HEADROOM)
                    throw ValueError(QString::fromLatin1(ZIP_NOT_ENOUGH_HEADROOM));
                Q_EMIT progress(0, QStringLiteral("Downloading %1").arg(name.section(QLatin1Char('/'), -1)));
            }
            if (!provider.download_file(path, local, context))
                throw ValueError(vanished_cloud_source_text(path));
            return local;
        };
    };
}

DeflateThreads ZipWorker::deflate_threads() const
{
    DeflateThreads threads;
    threads.folder = staging_;
    // Batches and their results stay in the staging folder, and the other settings keep their
    // defaults.
    threads.threads = DeflateThreads::usable_processors();
    return threads;
}

void ZipWorker::hand_over_archive(const QString& archive, const QString& local_target,
                                  const OperationContext& context)
{
    if (destination_is_local()) {
        publish_archive(archive, local_target);
        return;
    }
    // A false result is taken to mean that the name is already in use at the destination.
    if (!destination_->upload_file(archive, job_.destination, {}, {}, false, context))
        throw AlreadyExistsError(item_exists_text(job_.destination));
}

}  // namespace cvn
