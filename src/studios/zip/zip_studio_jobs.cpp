// ZipStudio's jobs: the output folder, Create ZIP and Extract ZIP on one
// ZipWorker at a time, and the job's end, shown also while the panel is
// hidden.
#include "studios/zip/zip_studio.h"

#include "cvn/job.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/left_output.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/zip/zip_tools.h"
#include "studios/zip/private/zip_studio_texts.h"
#include "studios/zip/zip_file_name.h"
#include "window/studio_host/studio_host.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cvn {
namespace {

using zip_studio::BUNDRA;

// A job of `operation` writing into `destination`, whose providers, the
// destination's and each source's, the window builds on the job's thread.
ZipJob zip_job_into(const ZipStudio::Destination& destination, const QString& operation, const StudioHost& host)
{
    // Fills in what both operations share; compress() and extract() add the paths, the destination
    // and the source locations before the job starts.
    ZipJob job;
    job.operation = operation;
    job.provider_type = destination.provider;
    job.local_root = destination.location.root();
    const ProviderFactory::Builder providers = host.job_providers();
    // The builder and the location are captured by value, because the lambda is called on the
    // job's thread after this function's references may have gone. It is bound to the destination,
    // while source_factory below is given a location per call.
    job.provider_factory = [providers, location = destination.location] { return providers(location); };
    job.source_factory = providers;
    job.free_space = host.job_free_space();
    return job;
}

}  // namespace

void ZipStudio::use_left_output_folder()
{
    // When nothing is chosen the earlier selection and both texts stay as they were.
    std::optional<ui::StudioOutputLocation> chosen = ui::left_output(&host_, host_.prompts());
    if (!chosen)
        return;
    output_selection_ = std::move(chosen);
    // Read from the member, since `chosen` has been moved from.
    output_folder->setText(output_selection_->display);
    destination_label->setText(QStringLiteral("Extraction creates one folder per ZIP in the chosen output folder."));
}

std::optional<ZipStudio::Destination> ZipStudio::destination_state()
{
    if (!output_selection_)
        use_left_output_folder();
    // use_left_output_folder() returns nothing, so a selection still unset is the only sign that
    // it failed; its box has been shown by then.
    if (!output_selection_)
        return std::nullopt;
    const ui::StudioOutputLocation& output = *output_selection_;
    // Tested again for each job, as a local folder can vanish after it was chosen. A selection
    // without a local path skips this test.
    if (output.local_path && !QFileInfo(*output.local_path).isDir()) {
        host_.prompts().information(
            QStringLiteral("Output Folder"),
            QStringLiteral("The chosen folder is unavailable. Display a folder in the left pane and click Use Left "
                           "Folder."));
        // The selection is kept, so if the folder comes back the next press works without choosing
        // again.
        return std::nullopt;
    }
    return Destination{output.location, output.location.backend(), output.relative};
}

// Checks the list, then the folder, then the name, and stops at the first that fails, so the user
// sees one box at a time and no job is built from partial input.
void ZipStudio::compress()
{
    if (compress_items_.isEmpty()) {
        host_.prompts().information(BUNDRA, QStringLiteral("Add files or folders from the left pane first."));
        return;
    }
    const std::optional<Destination> destination = destination_state();
    if (!destination)
        return;
    const std::optional<QString> name = zip_file_name(zip_name->text());
    if (!name) {
        host_.prompts().information(BUNDRA, QStringLiteral("Enter a ZIP filename without folder separators."));
        return;
    }
    ZipJob job = zip_job_into(*destination, QStringLiteral("compress"), host_);
    job.paths = compress_items_;
    // The checked name holds no slash, so the archive lands directly in the chosen folder.
    job.destination = join_provider_path({destination->path, *name});
    // Index by index the partner of `paths`, so that each item is read through its own location.
    job.source_locations = compress_locations_;
    start(std::make_unique<ZipWorker>(std::move(job)), *destination);
}

void ZipStudio::extract()
{
    if (extract_sources_.isEmpty()) {
        host_.prompts().information(BUNDRA, QStringLiteral("Select one or more ZIP files from the left pane first."));
        return;
    }
    const std::optional<Destination> destination = destination_state();
    if (!destination)
        return;
    ZipJob job = zip_job_into(*destination, QStringLiteral("extract_many"), host_);
    job.paths = extract_sources_;
    // The folder itself here, where compress() passes the path of the archive.
    job.destination = destination->path;
    // One entry per path, as in compress(): three archives give the same location three times. The
    // location is set whenever sources are, so the empty check above also guards this dereference.
    job.source_locations = QList<Location>(extract_sources_.size(), *extract_location_);
    start(std::make_unique<ZipWorker>(std::move(job)), *destination);
}

void ZipStudio::start(std::unique_ptr<ZipWorker> job, const Destination& output)
{
    if (worker_)
        return;
    // Ownership passes from the unique_ptr to the panel as Qt parent; worker_finished() normally
    // deletes the job well before the panel goes.
    ZipWorker* started = job.release();
    started->setParent(this);
    worker_ = started;
    job_ended_ = false;
    // A copy, since the user may choose another folder while the job runs, and its end must relist
    // the folder it wrote to.
    job_output_ = output;
    progress_bar->begin(true);
    status_label->setText(QStringLiteral("Working…"));
    btn_background->setEnabled(true);
    connect_worker_signal(started, &ZipWorker::progress, this, [this](int percent, const QString& text) {
        progress_bar->setValue(percent);
        status_label->setText(text);
    });
    // Uses the captured job and not worker_, so the message is that of the job whose end this is.
    connect_worker_signal(started, &Job::ended, this, [this, started](const JobEnd& end) {
        zip_operation_done(end.succeeded(), end.succeeded() ? started->success_message() : end.message());
    });
    connect_worker_signal(started, &QThread::finished, this, [this, started] { worker_finished(started); });
    // Only after the three connections, so that no signal of a short job is missed.
    started->start();
    update_instructions();
}

void ZipStudio::zip_operation_done(bool ok, const QString& message)
{
    // Set before update_instructions(): after a failure job_running() would otherwise still be
    // true and the panel would go on asking the user to wait.
    job_ended_ = true;
    btn_background->setEnabled(false);
    status_label->setText(ok ? message : QStringLiteral("ZIP operation failed"));
    // A failure leaves the lists as they are, so the text goes back to the create or extract step,
    // ready for another try.
    update_instructions(ok);
    // The window's boxes: shown while the panel is hidden too.
    if (!ok)
        host_.prompts().warning(QStringLiteral("Bundra Error"), message);
    // Every pane that shows the output folder, not the left one only.
    host_.refresh_studio_output_location(job_output_.location, job_output_.path);
    // Out of sight, the end is told in the window's status line, where the
    // relistings just started must not replace it.
    if (host_.active_studio_window() != this)
        host_.show_held_status(ok ? message : QStringLiteral("Background ZIP failed: ") + message,
                               ok ? ui::StatusKind::success : ui::StatusKind::failure);
}

void ZipStudio::worker_finished(ZipWorker* job)
{
    progress_bar->finish();
    // From here on start() accepts a new job; until now it turned one away even though the end had
    // been reported.
    if (worker_ == job)
        worker_ = nullptr;
    // Not a plain delete, because this runs in answer to the job's own finished signal.
    job->deleteLater();
}

}  // namespace cvn
