// Pixory, the image Studio: a list of images from the panes, how to resize
// and convert them, each image beside its new size, and one background run
// into the left pane's folder, local or cloud (processed into a private
// folder, then uploaded without replacing anything).
#pragma once

#include "cvn/locations.h"
#include "studios/image/image_resize.h"
#include "studios/image/preview_picture.h"
#include "window/studio_host/studio_panel.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvn {

class CloudOutputWorker;
class GuiCallback;
class ImageComparisonView;
class ImageProcessingWorker;
class StudioHost;

namespace ui {
class GlassProgressBar;
class OutputRow;
class Prompts;
class StudioCheckBox;
class StudioInstructionBox;
class StudioSpinBox;
}  // namespace ui

// What the panel uses that a test may replace.
struct ImageStudioSeams {
    // Reads the picture the preview shows.
    PreviewLoader load_preview = load_preview_picture;
    // Starts a job's thread. The system may refuse a thread; the panel
    // tells that by the thread neither running nor finished afterwards.
    std::function<void(QThread& thread)> start_thread = [](QThread& thread) { thread.start(); };
};

class ImageStudio : public StudioPanel {
    Q_OBJECT

public:
    static constexpr char TITLE[] = "Pixory";
    static constexpr char ERROR_TITLE[] = "Pixory Error";
    // The prefix of the private folder a cloud output is processed into.
    static constexpr char STAGING_PREFIX[] = "corvane-image-output-";

    // Built embedded by the host with its first files; without a host it
    // shows its own message boxes and has no output folder to take.
    ImageStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded,
                ImageStudioSeams seams = {});
    ~ImageStudio() override;

    void add_paths(const QStringList& paths) override;
    QThread* worker() const override;
    QThread* save_worker() const override;

    // The settings as the worker and the preview read them.
    ResizeSettings resize_settings() const;
    // The private folder the running cloud output is processed into; empty otherwise.
    const QString& staging_folder() const { return staging_folder_; }

    QListWidget* files = nullptr;
    QPushButton* btn_add_selected = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_clear = nullptr;
    QComboBox* mode = nullptr;
    ui::StudioSpinBox* width_spin = nullptr;
    ui::StudioSpinBox* height_spin = nullptr;
    ui::StudioSpinBox* percentage = nullptr;
    ui::StudioCheckBox* preserve = nullptr;
    QComboBox* output_format = nullptr;
    ui::StudioSpinBox* quality = nullptr;
    QLineEdit* output_dir = nullptr;
    QLineEdit* filename = nullptr;
    ui::OutputRow* output_row = nullptr;
    ImageComparisonView* preview = nullptr;
    ui::StudioInstructionBox* instruction_box = nullptr;
    ui::GlassProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* btn_process = nullptr;
    QPushButton* btn_close = nullptr;

    // The output chosen with "Use Left Folder", and its folder when a cloud one.
    std::optional<Location> chosen_output_location;
    QString cloud_output_folder;

public Q_SLOTS:
    void add_explorer_selection();
    void remove_selected();
    void clear_files();
    void use_left_output_folder();
    void mode_changed(const QString& mode_text);
    void preview_current_image();
    void update_preview();
    void process();
    void update_instructions(bool completed = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build();
    QWidget* _source_row();
    QWidget* _resize_row();
    QWidget* _format_row();
    QWidget* _status_row();

    // The picture of `path`, read once however often the settings change.
    const PreviewPicture* _picture_of(const QString& path);

    // The steps of a run; `target` is where the outputs go, `display` the
    // folder text when the run started.
    void _start_processing(const FolderSnapshot& target, const QString& job_folder, const QString& display);
    void processing_done(bool ok, const QString& result, const QStringList& written, const FolderSnapshot& target,
                         const QString& display);
    void _start_upload(const QStringList& written, const FolderSnapshot& target, const QString& display);
    void finish_processing(bool ok, const QString& result, int count, const FolderSnapshot& target,
                           const QString& display);
    void _cancelled(const QString& message);
    void worker_finished(ImageProcessingWorker* job);
    void upload_finished(CloudOutputWorker* job);
    // Starts `job`; when the system refuses its thread, deletes it with the
    // receivers of its signals and returns false.
    bool _started(QThread* job, const QList<GuiCallback*>& receivers);

    StudioHost* explorer_parent_ = nullptr;
    std::unique_ptr<ui::Prompts> own_prompts_;
    ui::Prompts* prompts_ = nullptr;
    ImageStudioSeams seams_;

    ImageProcessingWorker* worker_ = nullptr;
    CloudOutputWorker* save_worker_ = nullptr;
    QString staging_folder_;

    // The last picture read for the preview; a failed read is kept as well,
    // so a file that cannot be shown is not read again at every step.
    struct CachedPicture {
        QString path;
        std::optional<PreviewPicture> picture;
    };
    std::optional<CachedPicture> cached_;
};

}  // namespace cvn
