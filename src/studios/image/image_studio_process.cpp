// Pixory's run: the refusals, the processing job into the output folder (or
// a private folder for a cloud output), the create-only upload after it, and
// what the user is told at the end.
#include "studios/image/image_studio.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/left_output.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_output_location.h"
#include "cvn/ui/studio_check_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/connections/safe_error.h"
#include "studios/image/image_processing_worker.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_host.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <exception>
#include <utility>

namespace cvn {

namespace {

// process() goes by this prefix when it decides to write to a private folder first, while
// processing_done() decides on the upload by the target's location, so the text in the output
// field and the chosen location have to be set together.
const QString CLOUD_PREFIX = QStringLiteral("Cloud:/");

// Added to a failed upload's message, one path per line, because the images themselves are
// finished and can still be collected from the private folder.
QString kept_note(const QStringList& files)
{
    return QString::fromLatin1(CloudOutputWorker::KEPT_NOTE) + files.join(u'\n');
}

// A new private folder for the outputs of a cloud run, kept until their
// upload has succeeded. Throws the reason it could not be made.
QString new_staging_folder()
{
    // QTemporaryDir replaces the six X's with random characters, so each run gets a folder of its
    // own.
    QTemporaryDir made(QDir(platform::private_temp_folder())
                           .filePath(QString::fromLatin1(ImageStudio::STAGING_PREFIX) + QStringLiteral("XXXXXX")));
    if (!made.isValid())
        throw std::runtime_error(made.errorString().toStdString());
    // Without this the folder would be deleted when `made` goes out of scope on return. From here
    // on the run has to remove it itself.
    made.setAutoRemove(false);
    return made.path();
}

}  // namespace

// Sets the location, the cloud folder and the shown text together, since process() reads all
// three. Without an answer from the left side the previous choice stays whole.
void ImageStudio::use_left_output_folder()
{
    const std::optional<ui::StudioOutputLocation> output = ui::left_output(explorer_parent_, *prompts_);
    if (!output)
        return;
    chosen_output_location = output->location;
    if (output->local_path) {
        // A relative folder left from an earlier cloud choice would otherwise be passed on with
        // the local path.
        cloud_output_folder.clear();
        output_dir->setText(*output->local_path);
    } else {
        cloud_output_folder = output->relative;
        output_dir->setText(output->display);
    }
}

// Each refusal returns before anything is changed, so there is nothing to undo. After the button
// is disabled, every end of the run has to pass through finish_processing() or _cancelled(), which
// enable it again.
void ImageStudio::process()
{
    // A run has two phases, and either one blocks a new start: an upload as long as save_worker_
    // is set, processing only while its thread still runs.
    if (save_worker_ || (worker_ && worker_->isRunning()))
        return;
    const QString title = QString::fromLatin1(TITLE);
    const QString folder = output_dir->text().trimmed();
    const QString name = filename->text().trimmed();
    if (files->count() == 0) {
        prompts_->information(title, QStringLiteral("Add at least one image."));
        return;
    }
    if (folder.isEmpty()) {
        prompts_->information(title, QStringLiteral("Choose an output folder."));
        return;
    }
    // The name is joined to the folder later, so "trip/beach" would point into another folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
        prompts_->information(title, QStringLiteral("Enter a valid filename without folder separators."));
        return;
    }
    btn_process->setEnabled(false);
    progress_bar->begin(true);
    // Taken once at the start and copied into the handlers, so choosing another output while the
    // job runs does not redirect its results.
    const FolderSnapshot target =
        studio_output_snapshot(folder, cloud_output_folder, chosen_output_location.value_or(Location()));
    QString job_folder = folder;
    if (folder.startsWith(CLOUD_PREFIX)) {
        try {
            job_folder = new_staging_folder();
        } catch (const std::exception& error) {
            finish_processing(false, QString::fromUtf8(error.what()), 0, target, folder);
            return;
        }
        // Remembered only once the folder exists; finish_processing() takes it back from here and
        // deletes it after a success.
        staging_folder_ = job_folder;
    }
    _start_processing(target, job_folder, folder);
}

// `job_folder` is where the files are written and `display` is what the user reads. They differ
// for a cloud output, where the first is the private folder.
void ImageStudio::_start_processing(const FolderSnapshot& target, const QString& job_folder, const QString& display)
{
    // The paths and settings are read from the widgets here, on the GUI thread, and handed over as
    // plain values, because a worker thread must not touch widgets.
    QStringList sources;
    for (int row = 0; row < files->count(); ++row)
        sources.append(files->item(row)->text());
    auto* job = new ImageProcessingWorker(sources, job_folder, mode->currentText(), width_spin->value(),
                                          height_spin->value(), percentage->value(), preserve->isChecked(),
                                          output_format->currentText(), quality->value(), filename->text().trimmed(),
                                          this);
    // The receivers are collected so that _started() can delete them if the thread never runs.
    const QList<GuiCallback*> receivers{
        connect_worker_signal(job, &ImageProcessingWorker::progress, this,
                              [this](int percent, const QString& text) {
                                  progress_bar->setValue(percent);
                                  status_label->setText(text);
                              }),
        connect_worker_signal(job, &ImageProcessingWorker::ended, this,
                              [this, job, target, display](const JobEnd& end) {
                                  // Cancelling is asked for first: it is neither a success to
                                  // upload nor a failure to warn about.
                                  if (end.cancelled())
                                      _cancelled(end.message());
                                  else
                                      processing_done(end.succeeded(), end.message(), job->written(), target,
                                                      display);
                              }),
        connect_worker_signal(job, &QThread::finished, this, [this, job] { worker_finished(job); }),
    };
    // Set before the start, because the job may already be over when _started() returns, and
    // worker_finished() has to find it here to clear it.
    worker_ = job;
    if (_started(job, receivers)) {
        update_instructions();
        return;
    }
    // _started() has deleted the job by now, so the pointer must go. finish_processing() also
    // needs it empty to end the progress bar itself.
    worker_ = nullptr;
    // Nothing was written yet, and finish_processing() would leave the folder behind as it does
    // for any failed run.
    if (!staging_folder_.isEmpty())
        QDir(staging_folder_).removeRecursively();
    finish_processing(false, QStringLiteral("Unable to start image processing."), 0, target, display);
}

// A local run is over here, while a successful cloud run goes on with its upload. A failed cloud
// run also ends here, so a partial set of images is not uploaded.
void ImageStudio::processing_done(bool ok, const QString& result, const QStringList& written,
                                  const FolderSnapshot& target, const QString& display)
{
    if (ok && target.location().is_cloud()) {
        _start_upload(written, target, display);
        return;
    }
    finish_processing(ok, result, int(written.size()), target, display);
}

void ImageStudio::_start_upload(const QStringList& written, const FolderSnapshot& target, const QString& display)
{
    progress_bar->begin(true);
    status_label->setText(QStringLiteral("Uploading images to cloud…"));
    std::shared_ptr<StorageProvider> provider;
    try {
        // Taken here, on the GUI thread, where the window keeps its providers.
        provider = explorer_parent_->provider_for_location(target.location());
    } catch (const std::exception& error) {
        finish_processing(false, safe_error(error).message + kept_note(written), 0, target, display);
        return;
    }
    // The source only hands back the provider fetched above. The lambda holds a shared pointer, so
    // the provider stays alive for as long as the job keeps the lambda.
    auto* job = new CloudOutputWorker([provider] { return provider; }, written, target.path(), this);
    const QList<GuiCallback*> receivers{
        connect_worker_signal(job, &CloudOutputWorker::progress, this,
                              [this](const QString& text) { status_label->setText(text); }),
        connect_worker_signal(job, &CloudOutputWorker::ended, this,
                              [this, job, target, display](const JobEnd& end) {
                                  if (end.cancelled())
                                      _cancelled(end.message());
                                  else
                                      finish_processing(end.succeeded(), job->failure_message(end),
                                                        int(job->files().size()), target, display);
                              }),
        connect_worker_signal(job, &QThread::finished, this, [this, job] { upload_finished(job); }),
    };
    // The processing thread's finished signal may still be due; with this set, worker_finished()
    // leaves the progress bar to the upload.
    save_worker_ = job;
    if (_started(job, receivers))
        return;
    save_worker_ = nullptr;
    finish_processing(false, QStringLiteral("Unable to start the cloud upload.") + kept_note(written), 0, target,
                      display);
}

// The common end of successful and failed runs, reached from both workers and from starts that
// failed. `count` is used only on success.
void ImageStudio::finish_processing(bool ok, const QString& result, int count, const FolderSnapshot& target,
                                    const QString& display)
{
    btn_process->setEnabled(true);
    // A failed run keeps its private folder: the message of a failed upload
    // lists the images in it.
    const QString staged = std::exchange(staging_folder_, QString());
    // While a worker is set, its finished handler ends the bar. When no thread was started, no
    // handler will come, so it is done here.
    if (!worker_ && !save_worker_)
        progress_bar->finish();
    if (!ok) {
        status_label->setText(QStringLiteral("Image processing failed"));
        prompts_->warning(QString::fromLatin1(ERROR_TITLE), result);
        update_instructions();
        return;
    }
    // Only a success gets this far, so the uploaded images no longer need their local copies.
    if (!staged.isEmpty())
        QDir(staged).removeRecursively();
    progress_bar->setValue(100);
    status_label->setText(QStringLiteral("Created %1 image(s) in %2").arg(count).arg(display));
    if (explorer_parent_)
        explorer_parent_->refresh_studio_output_location(target.location(), target.path());
    update_instructions(true);
}

void ImageStudio::_cancelled(const QString& message)
{
    // Only the window's shut-down cancels a run, so no box; what was written stays.
    btn_process->setEnabled(true);
    // Only the path is forgotten; the folder stays on disk.
    staging_folder_.clear();
    status_label->setText(message);
    update_instructions();
}

void ImageStudio::worker_finished(ImageProcessingWorker* job)
{
    // process() accepts a new run as soon as the old thread has stopped, so worker_ may already
    // point to a newer job, which must not be cleared.
    if (worker_ == job)
        worker_ = nullptr;
    if (!save_worker_)
        progress_bar->finish();
    // This runs in a handler of the job's own signal, so the deletion waits for the event loop.
    job->deleteLater();
}

void ImageStudio::upload_finished(CloudOutputWorker* job)
{
    if (save_worker_ == job)
        save_worker_ = nullptr;
    progress_bar->finish();
    job->deleteLater();
}

bool ImageStudio::_started(QThread* job, const QList<GuiCallback*>& receivers)
{
    seams_.start_thread(*job);
    // A very short job can be finished before this test, and isRunning() alone would report it as
    // not started.
    if (job->isRunning() || job->isFinished())
        return true;
    // No thread will ever end it, so nothing else would release it.
    qDeleteAll(receivers);
    delete job;
    return false;
}

}  // namespace cvn
