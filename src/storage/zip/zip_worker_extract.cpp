// ZipWorker's extractions: one archive beside itself, or several into one folder.
#include "storage/zip/zip_tools.h"

#include "cvn/errors.h"
#include "cvn/platform/system_failure.h"
#include "storage/provider_path.h"
#include "storage/local/local_provider.h"
#include "storage/storage_provider.h"
#include "storage/zip/archive_extraction.h"
#include "storage/zip/zip_texts.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace cvn {

namespace {

// Shares of an archive's progress span. A cloud destination splits it into 0.55 for extracting and
// 0.4 for uploading, so both kinds end at 0.95 and work() reports the final 100.
constexpr double LOCAL_EXTRACT_SHARE = 0.95;
constexpr double CLOUD_EXTRACT_SHARE = 0.55;
constexpr double CLOUD_UPLOAD_SHARE = 0.4;

// The archive's name without its extension.
QString stem_of(const QString& name)
{
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A name without a dot, or with its
    // only dot in front like ".zip", is kept whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// mkdir fails on an existing path, so a folder made here is known to be new. The parent must
// exist.
void make_folder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw platform::SystemFailure::on_path(errno, path);
}

struct UploadStep {
    QString local;
    QString cloud;
};

// The extracted tree from the top: files queued by folder, each folder's
// files before its subfolders; a folder holding nothing made as a folder.
void walk_extracted(const QString& folder, const QString& cloud_folder, QList<UploadStep>& uploads,
                    QStringList& empty_folders)
{
    QDir dir(folder);
    dir.setSorting(QDir::Name);
    // Symlinks are left out of both lists, so a folder holding nothing else counts as empty.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    if (files.isEmpty() && folders.isEmpty())
        empty_folders.append(cloud_folder);
    for (const QString& name : files)
        uploads.append({folder + QLatin1Char('/') + name, join_provider_path({cloud_folder, name})});
    for (const QString& name : folders)
        walk_extracted(folder + QLatin1Char('/') + name, join_provider_path({cloud_folder, name}), uploads,
                       empty_folders);
}

}  // namespace

// Gets the archive as a local file, makes a new folder, extracts into it and, for a cloud
// destination, uploads the result. The span beginning at start is the part of the job's percent
// that this archive may use.
void ZipWorker::extract(const QString& archive, const QString& destination, int start, int span,
                        StorageProvider& source, const QString& staging, const OperationContext& context)
{
    const QString archive_name = provider_item_name(archive);
    QString local_archive;
    if (const auto* local = dynamic_cast<const LocalProvider*>(&source); local) {
        // A local archive is read where it lies; one from elsewhere is first downloaded into the
        // staging folder.
        local_archive = local_path(source, archive);
        if (!QFile::exists(local_archive))
            throw ValueError(QStringLiteral("The ZIP file was not found: %1").arg(archive));
    } else {
        Q_EMIT progress(start, QStringLiteral("Downloading %1").arg(archive_name));
        local_archive = staging + QStringLiteral("/source.zip");
        if (!source.download_file(archive, local_archive, context))
            throw ValueError(vanished_cloud_source_text(archive));
    }

    const bool local = destination_is_local();
    // Local extraction writes straight to the destination, while a cloud one fills a staging
    // folder that upload_tree() then sends.
    const QString folder = local ? local_path(*destination_, destination) : staging + QStringLiteral("/extracted");
    struct stat status {};
    const bool taken = local ? ::lstat(QFile::encodeName(folder).constData(), &status) == 0
                             : destination_->exists(destination, context);
    if (taken)
        throw AlreadyExistsError(item_exists_text(destination));
    // Also catches a local folder that appeared after the check above, since mkdir does not accept
    // an existing one.
    make_folder(folder);

    const double share = local ? LOCAL_EXTRACT_SHARE : CLOUD_EXTRACT_SHARE;
    try {
        extract_archive(
            local_archive, folder,
            [&](int number, int count, const QString& member_name) {
                // For the second of two archives, start and span are 50, so local member 3 of 10
                // gives 50 + 3 * 50 * 0.95 / 10 = 64.25, shown as 64.
                const int percent = int(std::floor(start + double(number * span) * share / count));
                Q_EMIT progress(percent, QStringLiteral("Extracting %1: %2").arg(archive_name, member_name));
            },
            context, [this](const QString& at) { return free_space(at); });
    } catch (...) {
        // An archive refused before its first member leaves no empty folder
        // behind; rmdir takes the folder only while it is empty.
        if (local)
            ::rmdir(QFile::encodeName(folder).constData());
        // A folder that already holds members stays as it is, and for a cloud destination it lies
        // in the staging folder, which a failure retains.
        throw;
    }
    if (!local)
        upload_tree(folder, destination, archive_name, start, span, context);
}

// Creates the empty folders first and then sends the files. Items already sent stay at the
// destination when a later one fails or the job is stopped.
void ZipWorker::upload_tree(const QString& folder, const QString& destination, const QString& archive_name,
                            int start, int span, const OperationContext& context)
{
    QList<UploadStep> uploads;
    QStringList empty_folders;
    walk_extracted(folder, trimmed_provider_path(destination), uploads, empty_folders);
    // Only folders without content are created explicitly; the others appear solely as part of
    // their files' paths.
    for (const QString& path : empty_folders) {
        context.throw_if_cancelled();
        if (!destination_->create_folder(path, {}, {}, false, context))
            throw AlreadyExistsError(item_exists_text(path));
    }
    const qsizetype count = uploads.size();
    for (qsizetype number = 1; number <= count; ++number) {
        const UploadStep& step = uploads[number - 1];
        context.throw_if_cancelled();
        if (!destination_->upload_file(step.local, step.cloud, {}, {}, false, context))
            throw AlreadyExistsError(item_exists_text(step.cloud));
        // With start 0 and span 100, the first of three files gives 0.55 + 0.4 / 3 = 0.683, shown
        // as 68. Without files the loop is skipped, so count is never a zero divisor.
        const double done = CLOUD_EXTRACT_SHARE + CLOUD_UPLOAD_SHARE * double(number) / double(count);
        Q_EMIT progress(int(std::floor(start + span * done)),
                        QStringLiteral("Uploading %1: %2").arg(archive_name, step.cloud));
    }
}

void ZipWorker::extract_many(const OperationContext& context)
{
    const int count = int(job_.paths.size());
    for (int number = 1; number <= count; ++number) {
        const QString& archive = job_.paths[number - 1];
        const QString stem = stem_of(provider_item_name(archive));
        QString target = join_provider_path({job_.destination, stem});
        // Looks for a free name: "photos", then "photos (2)", "photos (3)" and so on. Two archives
        // of the same name work too, as the first is already extracted when the second is named.
        for (int copy = 2; destination_->exists(target, context); ++copy)
            target = join_provider_path({job_.destination, QStringLiteral("%1 (%2)").arg(stem).arg(copy)});
        // Each archive has its own folder, because extract() uses the fixed names source.zip and
        // extracted inside it.
        const QString staging = staging_ + QStringLiteral("/archive-%1").arg(number);
        make_folder(staging);
        // Three archives start at 0, 33 and 66 with a span of 33. Above 100 archives the division
        // gives 0, so the span is raised to 1.
        const int start = (number - 1) * 100 / count;
        const int span = std::max(1, 100 / count);
        extract(archive, target, start, span, source_provider(number - 1), staging, context);
        // Closes each source as soon as it is done. Without locations the source is the
        // destination's provider, which the next archives still need.
        if (job_.source_locations)
            close_source_provider(number - 1);
    }
}

}  // namespace cvn
