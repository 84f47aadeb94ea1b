// Folivo's output folder and its saves: the checks before a save, the save
// worker on a copy of the session, and what its end shows.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/errors.h"
#include "cvn/job.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/left_output.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/storage_provider.h"
#include "studios/pdf_edit/output_file_name.h"
#include "studios/pdf_edit/save_worker.h"
#include "window/studio_host/studio_host.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

namespace cvn::studios {
namespace {

const QString NO_OUTPUT_FOLDER = QStringLiteral("Choose an existing output folder.");
const QString FOLDER_GONE = QStringLiteral("The selected output folder is no longer available.");

// Where a save goes: the path the worker writes or shows, and for a cloud
// folder the provider and the path inside it.
struct SaveDestination {
    QString destination;
    QString remote;
    std::shared_ptr<StorageProvider> provider;
};

}  // namespace

// An empty answer from left_output() leaves the earlier folder and its text in place.
void PdfEditStudio::use_left_output_folder()
{
    if (closing_)
        return;
    const std::optional<ui::StudioOutputLocation> output = ui::left_output(explorer_parent_, *prompts_);
    if (!output)
        return;
    output_selection_ = *output;
    output_folder->setText(output->display);
    output_folder->setToolTip(ui::plain_tool_tip(output->display));
    update_guidance();
}

// The stored selection counts only while the field still shows the text it was chosen with. A
// field that says something else throws, so a save cannot go to a folder other than the one on
// screen; save() catches the error and shows it.
FolderSnapshot PdfEditStudio::output_target() const
{
    if (!output_selection_ || output_folder->text() != output_selection_->display)
        throw ValueError(NO_OUTPUT_FOLDER);
    return FolderSnapshot(output_selection_->location, output_selection_->relative);
}

QThread* PdfEditStudio::save_worker() const
{
    return save_worker_;
}

// Runs its checks in turn and returns at the first that fails. The worker is made and the panel
// turned busy only after the last one, so an early return has no button or progress bar to
// restore.
void PdfEditStudio::save(bool extract)
{
    if (closing_ || importing() || saving())
        return;
    cancel_placement();

    // Stays empty for a save of the whole document; an extract always carries at least one id.
    std::optional<QSet<QString>> ids;
    if (extract) {
        const QStringList chosen = selected_ids();
        if (chosen.isEmpty()) {
            prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Select pages to extract."));
            return;
        }
        ids = QSet<QString>(chosen.cbegin(), chosen.cend());
    }
    const std::optional<QString> name = output_file_name(filename->text());
    if (!name) {
        prompts_->information(QString::fromLatin1(TITLE), QString::fromLatin1(BAD_FILE_NAME));
        return;
    }
    // The accepted name may differ from the typed one, so the field is brought in line with the
    // file that will be written.
    if (filename->text() != *name)
        filename->setText(*name);
    if (session_.signed_
        && prompts_->question(
               QStringLiteral("Signed PDF"),
               QStringLiteral("Saving this edited copy may invalidate existing digital signatures. Save the new PDF?"),
               ui::Answer::No)
               != ui::Answer::Yes)
        return;

    FolderSnapshot target;
    SaveDestination where;
    // Whatever is thrown while the destination is worked out ends here in a box, before a worker
    // exists.
    try {
        target = output_target();
        where.remote = join_provider_path({target.path(), *name});
        if (target.location().is_cloud()) {
            // Taken here, on the GUI thread, where the window keeps its providers.
            where.provider = explorer_parent_->provider_for_location(target.location());
            // The cloud destination is only the text to show, while `remote` holds the path inside
            // the provider. Trailing slashes go first: "Cloud/Docs/" and "a.pdf" give
            // "Cloud/Docs/a.pdf".
            QString folder = output_folder->text();
            while (folder.endsWith(u'/'))
                folder.chop(1);
            where.destination = folder + u'/' + *name;
        } else {
            // The relative path may be empty: root "/home/u" then gives "/home/u/", which
            // cleanPath() turns into "/home/u".
            const QString folder = QDir::cleanPath(target.location().root() + u'/' + target.path());
            if (!QFileInfo(folder).isDir())
                throw ValueError(FOLDER_GONE);
            where.destination = QDir(folder).filePath(*name);
        }
    } catch (const std::exception& error) {
        prompts_->information(QString::fromLatin1(TITLE), QString::fromUtf8(error.what()));
        return;
    }

    // Left empty for a local folder. For a cloud folder the lambda owns a share of the provider,
    // which keeps it alive as long as the worker holds the source.
    SaveWorker::ProviderSource provider;
    if (where.provider)
        provider = [shared = where.provider] { return shared; };
    auto* worker = new SaveWorker(session_, where.destination, ids, this, std::move(provider), where.remote);
    // `target` is captured by value: the user may choose another folder during the save, and the
    // refresh must go to the one this save used.
    connect_worker_signal(worker, &Job::ended, this, [this, worker, target](const JobEnd& end) {
        save_completed(end.succeeded(), worker->completed_text(end), target);
    });
    connect_worker_signal(worker, &QThread::finished, this, [this, worker] { save_finished(worker); });
    save_worker_ = worker;
    save_completed_flag_ = false;
    btn_save->setEnabled(false);
    progress->begin(true);
    status->setText(QStringLiteral("Saving / publishing new PDF…"));
    update_guidance();
    worker->start();
}

void PdfEditStudio::save_completed(bool ok, const QString& result, const FolderSnapshot& target)
{
    // A shut-down cancels an upload; the panel is going, so no box.
    if (closing_)
        return;
    // Set for a failure as well. It keeps preview_ready() from replacing the result with the page
    // count until forget_save_outcome() clears it.
    save_outcome_shown_ = true;
    if (ok) {
        save_completed_flag_ = true;
        status->setText(QStringLiteral("Created: ") + result);
        status->setToolTip(ui::plain_tool_tip(result));
        if (explorer_parent_)
            explorer_parent_->refresh_studio_output_location(target.location(), target.path());
    } else {
        status->setText(QStringLiteral("Save failed"));
        prompts_->warning(QStringLiteral("Unable to save PDF"), result);
    }
    update_guidance();
}

void PdfEditStudio::save_finished(SaveWorker* worker)
{
    if (save_worker_ == worker)
        save_worker_ = nullptr;
    // Deleted through the event loop, because this runs in answer to the worker's own finished
    // signal.
    worker->deleteLater();
    // add_paths() does not refuse to start during a save, so an import may be using the same
    // button and progress bar. Then they are left alone, and import_finished() restores them; it
    // makes the same check for a running save.
    if (!importing()) {
        btn_save->setEnabled(true);
        progress->finish();
    }
    update_guidance();
}

}  // namespace cvn::studios
