/*
 * Keeps the panel's file list, setting controls and instruction text in step, and decides when the
 * panel may close. Paths from the constructor, or handed over by the host, pass through
 * add_paths(), which filters them. Changes to the list refresh the instruction, whose text depends
 * on the list and on the running worker. The two job pointers are shared with the destructor and
 * closeEvent(), which hold the panel back while work is under way.
 */
#include "studios/image/image_studio.h"

#include "cvn/file_suffix.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_check_box.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/image/image_processing_worker.h"
#include "studios/studio_prompts.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"
#include "window/studio_host/studio_suffixes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

namespace cvn {

namespace {

// Must equal the drop-down's entry and the word resize_mode() accepts; another spelling would make
// the panel take the mode for a percentage.
const QString PIXELS = QStringLiteral("Pixels");

}  // namespace

ImageStudio::ImageStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded,
                         ImageStudioSeams seams)
    : StudioPanel(IMAGE_KIND, parent, embedded)
    , explorer_parent_(host)
    , seams_(std::move(seams))
{
    setWindowTitle(QString::fromLatin1(TITLE));
    prompts_ = studio_prompts(explorer_parent_, this, own_prompts_);
    _build();
    // The drop-down signals changes, not its first value, so the matching controls are enabled by
    // hand here. _build() must have run, as it creates them.
    mode_changed(mode->currentText());
    add_paths(files);
    update_instructions();
}

ImageStudio::~ImageStudio()
{
    // The window waits for these before it goes; one started after that
    // (an upload following a run that ended during the shut-down) is
    // stopped here, since a running thread must never be destroyed.
    for (Job* job : {static_cast<Job*>(worker_), static_cast<Job*>(save_worker_)}) {
        if (job) {
            job->cancel();
            // Blocks until the thread has ended; for image processing that can mean the rest of
            // the current image, as a cancel is seen between sources.
            job->wait();
        }
    }
}

QThread* ImageStudio::worker() const
{
    return worker_;
}

QThread* ImageStudio::save_worker() const
{
    return save_worker_;
}

void ImageStudio::add_paths(const QStringList& paths)
{
    QStringList listed;
    for (int row = 0; row < files->count(); ++row)
        listed.append(files->item(row)->text());
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Only regular files: reading a named pipe that carries an image's
        // name would wait for a writer for good.
        if (!STUDIO_IMAGE_SUFFIXES.contains(file_suffix(path)) || !info.isFile()
            || listed.contains(path))
            continue;
        // Recorded at once, so a path given twice in the same call is added once. Paths are
        // compared as text.
        listed.append(path);
        files->addItem(path);
    }
    // A current row the user chose is left alone. Setting one here also triggers the preview
    // through currentRowChanged.
    if (!files->currentItem() && files->count() > 0)
        files->setCurrentRow(0);
    update_instructions();
}

void ImageStudio::add_explorer_selection()
{
    if (explorer_parent_)
        explorer_parent_->add_explorer_selection_to_studio(this, IMAGE_KIND);
}

void ImageStudio::remove_selected()
{
    // Deleting an item takes it out of the widget. selectedItems() returns a separate list, so the
    // loop is not disturbed by that.
    for (QListWidgetItem* item : files->selectedItems())
        delete item;
    update_instructions();
}

void ImageStudio::clear_files()
{
    files->clear();
    update_instructions();
}

void ImageStudio::mode_changed(const QString& mode_text)
{
    // Disabled boxes keep their values, so switching the mode back restores the earlier numbers.
    const bool pixels = mode_text == PIXELS;
    width_spin->setEnabled(pixels);
    height_spin->setEnabled(pixels);
    preserve->setEnabled(pixels);
    percentage->setEnabled(!pixels);
}

ResizeSettings ImageStudio::resize_settings() const
{
    ResizeSettings settings;
    settings.mode = mode->currentText() == PIXELS ? ResizeMode::pixels : ResizeMode::percentage;
    settings.width = width_spin->value();
    settings.height = height_spin->value();
    settings.percentage = percentage->value();
    settings.preserve = preserve->isChecked();
    return settings;
}

void ImageStudio::update_instructions(bool completed)
{
    QString text;
    // Comes first because the list still holds its files after a run; the later tests would hide
    // the success message.
    if (completed)
        text = QStringLiteral("Images saved. Find them in the output folder using the explorer panes.");
    else if (files->count() == 0)
        text = QStringLiteral("Select an image, then click Add Selected.");
    else if (worker_ && worker_->isRunning())
        text = QStringLiteral("Please wait while the selected images are processed.");
    else
        text = QStringLiteral("Adjust settings, choose the output location, then click Process Images.");
    instruction_box->set_instruction(text);
}

void ImageStudio::closeEvent(QCloseEvent* event)
{
    const QString title = QString::fromLatin1(TITLE);
    // Refused from the start, so that each early return below leaves the panel open; accept() at
    // the end overrides it.
    event->ignore();
    if (save_worker_) {
        prompts_->information(title, QStringLiteral("Wait for the cloud upload to finish before closing."));
        return;
    }
    if (prompts_->question(QStringLiteral("Close Pixory"), QStringLiteral("Current work will be lost. Continue to close?"),
                           ui::Answer::No)
        != ui::Answer::Yes)
        return;
    // Answering Yes does not stop a run: while the thread is working, the panel stays open.
    if (worker_ && worker_->isRunning()) {
        prompts_->information(title, QStringLiteral("Wait for image processing to finish."));
        return;
    }
    event->accept();
    // Sent after the close is accepted, so a refused close does not reach the listeners.
    if (embedded())
        Q_EMIT embeddedClosed();
}

}  // namespace cvn
