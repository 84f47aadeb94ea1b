// Tallyo's history exported into the left pane's folder: created there
// without ever replacing a file, or uploaded create-only into a cloud folder
// from a private local copy that is kept when the upload fails.
#include "studios/calc/calc_studio.h"

#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/left_output.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_output_location.h"
#include "cvn/ui/worker_callbacks.h"
#include "studios/calc/history_lines.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_host.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <cerrno>

namespace cvn {
namespace {

const QString BAD_NAME = QStringLiteral("Enter a filename without folder separators or reserved characters.");
const QString NAME_TAKEN = QStringLiteral("That filename already exists. Choose another name.");
const QString TEMPORARY_PREFIX = QStringLiteral("cvn-calc-output-");

}  // namespace

// Settles the place, then the name, and only then splits into a local file or a cloud upload.
// Leaving either prompt without an answer ends it with nothing written.
void CalcStudio::export_to_left(const QString& kind)
{
    // Set while an upload runs, this allows one at a time; save_worker_ and export_folder_
    // describe a single export.
    if (save_worker_)
        return;
    const std::optional<ui::StudioOutputLocation> output = ui::left_output(explorer_parent_, *prompts_);
    if (!output)
        return;
    const std::optional<QString> typed =
        prompts_->get_text(QString::fromLatin1(EXPORT_DIALOG_TITLE), QStringLiteral("Filename:"), QStringLiteral("Tallyo-history.") + kind);
    if (!typed)
        return;
    const std::optional<QString> name = calc::export_file_name(*typed, kind);
    const QString title = QString::fromLatin1(EXPORT_TITLE);
    if (!name) {
        prompts_->information(title, BAD_NAME);
        return;
    }
    // No local path means a cloud folder. This has to come before the path is built below, which
    // dereferences local_path.
    if (!output->local_path) {
        _export_to_cloud(*output, *name, kind);
        return;
    }
    const QString path = QDir(*output->local_path).filePath(*name);
    // exists() follows links and is false for one whose target is gone, so the link itself is
    // tested too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        prompts_->information(title, NAME_TAKEN);
        return;
    }
    // Created exclusively: a file that appeared since the look is never replaced.
    const int error = platform::publish_exclusive(path, calc::history_file_content(_visible_history(), kind));
    // The same outcome as the check above, only met later, so the user gets the same message.
    if (error == EEXIST) {
        prompts_->information(title, NAME_TAKEN);
        return;
    }
    if (error != 0) {
        prompts_->warning(title, qt_error_string(error));
        return;
    }
    export_status->setText(QStringLiteral("Created: ") + path);
    if (explorer_parent_)
        explorer_parent_->refresh_studio_output_location(output->location, output->relative);
}

// Writes the history to a private folder and starts a worker to upload it. From there export_done
// handles the result and export_finished the cleanup of the worker.
void CalcStudio::_export_to_cloud(const ui::StudioOutputLocation& output, const QString& name, const QString& kind)
{
    QString folder;
    try {
        QTemporaryDir made(QDir(platform::private_temp_folder()).filePath(TEMPORARY_PREFIX + QStringLiteral("XXXXXX")));
        if (!made.isValid())
            throw std::runtime_error(made.errorString().toStdString());
        // The folder must outlive this function, since the upload reads from it later. A folder
        // that could not be made has already thrown above.
        made.setAutoRemove(false);
        folder = made.path();
    } catch (const std::exception& error) {
        prompts_->warning(QString::fromLatin1(EXPORT_TITLE), QString::fromUtf8(error.what()));
        return;
    }
    // The copy bears the chosen name itself, as the worker is given no other name for the upload.
    // The unique folder keeps it from clashing with earlier copies.
    const QString copy = QDir(folder).filePath(name);
    if (!write_history(copy, kind)) {
        // Nothing usable was written, so there is no copy worth keeping.
        QDir(folder).removeRecursively();
        return;
    }
    // The provider is taken here, on the GUI thread, where the window keeps its providers.
    const std::shared_ptr<StorageProvider> provider = explorer_parent_->provider_for_location(output.location);
    auto* worker = new CloudOutputWorker([provider] { return provider; }, {copy}, output.relative, this);
    save_worker_ = worker;
    export_folder_ = folder;
    export_status->setText(QStringLiteral("Uploading history to cloud…"));
    // All signals are connected before start(), so even an upload that ends at once is noticed.
    connect_worker_signal(worker, &CloudOutputWorker::progress, this,
                          [this](const QString& text) { export_status->setText(text); });
    // The output is captured by value, because the reference parameter may be gone by the time the
    // upload ends.
    connect_worker_signal(worker, &CloudOutputWorker::ended, this, [this, worker, output](const JobEnd& end) {
        export_done(end.succeeded(), worker->failure_message(end), output);
    });
    connect_worker_signal(worker, &QThread::finished, this, [this, worker] { export_finished(worker); });
    worker->start();
}

// Must run before export_finished, which clears the export_folder_ used here.
void CalcStudio::export_done(bool ok, const QVariant& result, const ui::StudioOutputLocation& selection)
{
    if (!ok) {
        // The message names the local copy, which therefore stays.
        export_status->setText(QStringLiteral("Cloud export stopped; local copy retained"));
        prompts_->warning(QString::fromLatin1(EXPORT_TITLE), result.toString());
        return;
    }
    // The copy is deleted only once the upload has succeeded.
    QDir(export_folder_).removeRecursively();
    export_status->setText(QStringLiteral("History exported to ") + selection.display);
    if (explorer_parent_)
        explorer_parent_->refresh_studio_output_location(selection.location, selection.relative);
}

void CalcStudio::export_finished(CloudOutputWorker* worker)
{
    // Only the current worker resets the state, so a late signal from another one could not reopen
    // the guard in export_to_left.
    if (save_worker_ == worker) {
        save_worker_ = nullptr;
        export_folder_.clear();
    }
    // Deletion is deferred because this runs in answer to the worker's own signal.
    worker->deleteLater();
}

}  // namespace cvn
