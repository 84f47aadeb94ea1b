// The cloud menu's uploads of local files and folders into a connection folder.
#include "transfers/named_transfer.h"

#include "cvn/platform/directory_reader.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/provider_path.h"
#include "transfers/action_progress.h"
#include "transfers/local_upload_plan.h"
#include "transfers/private/direct_uploads.h"
#include "transfers/private/opened_provider.h"
#include "transfers/skipped_entries.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace cvn {
namespace {

QString uploading_text(const QString& label)
{
    return QStringLiteral("Uploading file: “") + label + QStringLiteral("”");
}

// A chosen path: its status, or none when it is left out; a folder with the
// plan of what it holds.
struct ChosenPath {
    QString path;
    std::optional<struct stat> status;
    std::optional<LocalUploadPlan> plan;
};

}  // namespace

// Works in two passes. The first takes the status of each chosen path, plans the folders and adds
// up the bytes; the second uploads in the same order. A path left out in the first pass keeps an
// empty status and is passed over in the second. The provider lives inside the try, so it is
// closed before a handler below runs.
void upload_paths(const ProviderFactory& providers, const Location& location, const QString& folder,
                  const QStringList& local_paths, ActionProgress& progress)
{
    try {
        const OpenedProvider provider(providers, location);
        SkippedEntries skipped;
        // Walked once: the total needs every file before the first goes up.
        std::vector<ChosenPath> chosen;
        qint64 total = 0;
        for (const QString& path : local_paths) {
            const QString from = QFileInfo(path).path();
            // This reference holds only for the current turn: the next emplace_back may move the
            // vector's elements.
            ChosenPath& entry = chosen.emplace_back(ChosenPath{path, local_item_status(path, from, skipped), {}});
            if (!entry.status)
                continue;
            if (!S_ISDIR(entry.status->st_mode)) {
                total += qint64(entry.status->st_size);
                continue;
            }
            const QString target = join_provider_path({folder, QFileInfo(path).fileName()});
            platform::DirectoryReader top(QFile::encodeName(path), true);
            entry.plan.emplace(from, skipped);
            entry.plan->add_folder(path, target, top, {});
            // A chosen file of 10 bytes and a folder planned at 30 give 40, the sum the byte
            // progress is measured against.
            total += entry.plan->total_bytes();
        }

        DirectUploads uploads(progress, total);
        const auto upload = [&](const QString& local, const QString& target, const QString& label,
                                bool into_new_folder) {
            uploads.upload_unchanged(*provider, local, target, uploading_text(label) + QStringLiteral(" — stream active"),
                                     uploading_text(label), into_new_folder);
        };
        for (const ChosenPath& entry : chosen) {
            if (!entry.status)
                continue;
            const QString name = QFileInfo(entry.path).fileName();
            const QString target = join_provider_path({folder, name});
            if (!entry.plan) {
                progress.report(uploading_text(name));
                // False because the folder was not made by this action and may already hold the
                // name.
                upload(entry.path, target, name, false);
                continue;
            }
            progress.report(QStringLiteral("Uploading folder: “") + name + QStringLiteral("”"));
            // Tested before the first marker is made, so a taken name ends the job with nothing of
            // this folder written.
            if (provider->exists(target, action_context(progress)))
                throw CloudWriteError(QStringLiteral("Destination folder already exists."));
            // Each made here, empty: its files need no look for a taken name.
            for (const FolderMarker& marker : entry.plan->markers) {
                // A false answer counts as a taken name too, which covers a folder that appeared
                // after the test above.
                if (!provider->create_folder(marker.cloud_path, {}, {}, false, action_context(progress)))
                    throw CloudWriteError(QStringLiteral("Destination folder already exists."));
            }
            for (const FileUpload& file : entry.plan->files) {
                // With /d/docs chosen, /d/docs/x/y.txt is shown as x/y.txt.
                const QString label = SkippedEntries::shown_below(entry.path, file.local_path);
                progress.report(uploading_text(label));
                upload(file.local_path, file.cloud_path, label, true);
            }
        }
        // Reached only when every upload succeeded; an earlier failure leaves in its own words,
        // without the list of skipped entries.
        skipped.throw_if_any(TransferOperation::copy);
    } catch (const CancelledError&) {
        // Only a cancel the action asked for becomes ActionCancelled; one raised for another
        // reason passes on unchanged.
        if (progress.cancel_requested())
            throw ActionCancelled();
        throw;
    }
}

}  // namespace cvn
