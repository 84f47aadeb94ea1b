// Shiftly's run: the output chosen from the left pane, the refusals before
// anything starts, the conversion job and, for a cloud folder, the upload of
// its staged PDF.
#include "studios/document/document_studio.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/left_output.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_staging.h"
#include "studios/document/document_upload_worker.h"
#include "studios/document/started_thread.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_host.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cvn::studios {
namespace {

// Decides the route in convert(): output text that starts with this is staged and uploaded,
// anything else is written straight to disk.
const QString CLOUD_PREFIX = QStringLiteral("Cloud:/");
const QString THREAD_REFUSED = QStringLiteral("The system could not start another task. Close other programs and try again.");

// "/" → "/report.pdf", "/data" → "/data/report.pdf".
QString joined_display(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace

// Copies the left pane's choice into the three values convert() later reads together: the
// location, the cloud path and the text of the output field.
void DocumentStudio::use_left_output_folder()
{
    if (!explorer_parent_)
        return;
    const std::optional<ui::StudioOutputLocation> output = ui::left_output(explorer_parent_, *prompts_);
    // Without a usable choice the previous output stays as it was.
    if (!output)
        return;
    chosen_output_location = output->location;
    if (output->local_path) {
        // Emptied so that the cloud path of an earlier choice does not linger beside a local
        // folder.
        cloud_output_path.clear();
        output_folder->setText(*output->local_path);
    } else {
        cloud_output_path = output->relative;
        output_folder->setText(output->display);
    }
}

void DocumentStudio::convert()
{
    // One run at a time, its upload included. finish_conversion() enables the button when a job
    // has ended, while its thread may still be running, so the button's state alone would not hold
    // off a second run.
    if (save_worker_ || (worker_ && worker_->isRunning()))
        return;
    const QStringList sources = files();
    const QString folder = output_folder->text().trimmed();
    QString name = filename->text().trimmed();
    if (sources.isEmpty()) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Add at least one source file."));
        return;
    }
    if (folder.isEmpty()) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Choose an output folder."));
        return;
    }
    // The name is appended to the folder as text, so "a/b" would point into a subfolder instead of
    // naming a file.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Enter a valid filename without folder separators."));
        return;
    }
    // "report" becomes "report.pdf", also in the field; "REPORT.PDF" stays as typed.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".pdf");
        filename->setText(name);
    }

    // The callbacks carry this Target by value, so editing the output field during a run does not
    // redirect it.
    Target target{studio_output_snapshot(folder, cloud_output_path, chosen_output_location),
                  joined_display(folder, name), {}, {}};
    if (folder.startsWith(CLOUD_PREFIX)) {
        try {
            target.staging_folder = make_document_staging_folder();
        } catch (const std::exception& error) {
            prompts_->warning(QString::fromLatin1(ERROR_TITLE), QString::fromUtf8(error.what()));
            return;
        }
        // Read again in conversion_done(). The check at the top keeps a second convert() from
        // overwriting it before then.
        pending_cloud_output_path = join_provider_path({cloud_output_path, name});
        target.job_path = QDir(target.staging_folder).filePath(name);
    } else {
        const QFileInfo existing(target.display);
        // exists() follows a link and is false when the link leads nowhere, so isSymLink() is
        // needed to refuse a name held by a dangling link.
        if (existing.exists() || existing.isSymLink()) {
            prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("That filename already exists. Choose another name."));
            return;
        }
        target.job_path = target.display;
    }
    _start_conversion(sources, target);
}

void DocumentStudio::_start_conversion(const QStringList& sources, const Target& target)
{
    auto* job = new DocumentConversionWorker(sources, target.job_path, converter_, this);
    const QList<GuiCallback*> receivers{
        connect_worker_signal(job, &DocumentConversionWorker::progress, this,
                              [this](int percent, const QString& text) {
                                  progress->setValue(percent);
                                  status->setText(text);
                              }),
        connect_worker_signal(job, &DocumentConversionWorker::ended, this,
                              [this, job, target](const JobEnd& end) { conversion_done(end, job->written(), target); }),
        connect_worker_signal(job, &QThread::finished, this, [this, job] { worker_finished(job); }),
    };
    // The running state is in place before the thread starts; a refused start takes it back below.
    btn_convert->setEnabled(false);
    progress->begin(true);
    worker_ = job;
    converting_ = true;
    update_instructions();
    // A thread that never started sends no `ended`, so the failure is reported from here.
    if (!start_or_delete(job, receivers)) {
        converting_ = false;
        progress->finish();
        finish_conversion(false, THREAD_REFUSED, target);
    }
}

// A local run finishes here; a cloud run goes on to upload the staged PDF at `written`.
void DocumentStudio::conversion_done(const JobEnd& end, const QString& written, const Target& target)
{
    converting_ = false;
    if (!end.succeeded()) {
        if (!target.staging_folder.isEmpty())
            QDir(target.staging_folder).removeRecursively();
        finish_conversion(false, end.message(), target);
        return;
    }
    // An empty staging folder marks a local output, whose PDF is already in its final place.
    if (target.staging_folder.isEmpty()) {
        finish_conversion(true, written, target);
        return;
    }
    std::shared_ptr<StorageProvider> provider;
    try {
        // Taken here, on the GUI thread, where the window keeps its providers.
        provider = explorer_parent_->provider_for_location(target.folder.location());
    } catch (const std::exception& error) {
        // The conversion itself succeeded, so the staging folder stays and the message gives the
        // path of the PDF in it.
        finish_conversion(false, upload_failure_text(error) + QString::fromLatin1(DocumentUploadWorker::KEPT_NOTE) + written,
                          target);
        return;
    }
    status->setText(QStringLiteral("Uploading PDF to cloud…"));
    progress->begin(true);
    // The provider is already resolved; the lambda only returns it, so the upload's thread does
    // not ask the window for one.
    auto* upload = new DocumentUploadWorker([provider] { return provider; }, written, pending_cloud_output_path, this);
    const QList<GuiCallback*> receivers{
        connect_worker_signal(upload, &DocumentUploadWorker::ended, this,
                              [this, upload, target](const JobEnd& end) {
                                  upload_done(end.succeeded(), upload->completed_text(end), target);
                              }),
        connect_worker_signal(upload, &QThread::finished, this, [this, upload] { upload_finished(upload); }),
    };
    // From here on worker_finished() leaves the progress bar to the upload, and convert() refuses
    // a new run.
    save_worker_ = upload;
    if (!start_or_delete(upload, receivers)) {
        // Left set, it would make convert() return at once on the next click.
        save_worker_ = nullptr;
        progress->finish();
        finish_conversion(false, THREAD_REFUSED + QString::fromLatin1(DocumentUploadWorker::KEPT_NOTE) + written,
                          target);
    }
}

void DocumentStudio::upload_done(bool ok, const QString& text, const Target& target)
{
    if (!ok) {
        // The message names the staged PDF, which therefore stays.
        finish_conversion(false, text, target);
        return;
    }
    // The staged copy is expendable only now that the upload has succeeded. The user is shown the
    // cloud path, such as "Cloud:/data/report.pdf", not the staged one.
    QDir(target.staging_folder).removeRecursively();
    finish_conversion(true, target.display, target);
}

// `result` is the error text when `ok` is false and the path of the created PDF when it is true.
void DocumentStudio::finish_conversion(bool ok, const QString& result, const Target& target)
{
    btn_convert->setEnabled(true);
    if (!ok) {
        status->setText(QStringLiteral("Conversion failed"));
        prompts_->warning(QString::fromLatin1(ERROR_TITLE), result);
        update_instructions();
        return;
    }
    progress->setRange(0, 100);
    progress->setValue(100);
    status->setText(QStringLiteral("Created: ") + result);
    // Refreshes the folder this run was started with, which may no longer be the one in the output
    // field.
    if (explorer_parent_)
        explorer_parent_->refresh_studio_output_location(target.folder.location(), target.folder.path());
    update_instructions(true);
}

void DocumentStudio::worker_finished(DocumentConversionWorker* finished)
{
    if (!save_worker_)
        progress->finish();
    // Compared first, so that a late signal from an older job cannot clear the pointer to a newer
    // one.
    if (worker_ == finished)
        worker_ = nullptr;
    // Deferred to the event loop, because this runs in answer to the job's own signal.
    finished->deleteLater();
}

void DocumentStudio::upload_finished(DocumentUploadWorker* finished)
{
    if (save_worker_ == finished)
        save_worker_ = nullptr;
    progress->finish();
    finished->deleteLater();
}

}  // namespace cvn::studios
