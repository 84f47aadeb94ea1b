// Shiftly, the document Studio: images, text files and Office documents
// collected from the panes, put in order and previewed, become one PDF in the
// left pane's folder, local or cloud. Existing PDFs go to Folivo instead.
#pragma once

#include "cvn/locations.h"
#include "cvn/platform/office_converter.h"
#include "window/studio_host/studio_panel.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QBuffer;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace cvn {

class StudioHost;

namespace ui {
class GlassProgressBar;
class Prompts;
class StudioInstructionBox;
}  // namespace ui

namespace studios {

class DocumentConversionWorker;
class DocumentUploadWorker;
class OfficePreview;
class SourceImagePreview;

class DocumentStudio : public StudioPanel {
    Q_OBJECT

public:
    static constexpr char TITLE[] = "Shiftly";
    static constexpr char ERROR_TITLE[] = "Shiftly Error";
    // The text preview shows at most this many characters.
    static constexpr qsizetype PREVIEW_CHARACTERS = 256'000;

    // Built embedded by the host with the files it was opened with. Without
    // a host it has no output folder and shows its own boxes. Office files
    // are exported through `converter` (the program's own when null).
    DocumentStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded,
                   std::shared_ptr<const platform::OfficeConverter> converter = nullptr);
    ~DocumentStudio() override;

    void add_paths(const QStringList& paths) override;
    QThread* worker() const override;
    QThread* save_worker() const override;
    QThread* preview_worker() const override;

    // The rows' paths in page order.
    QStringList files() const;
    // Which preview page shows: the message, the image, the text or the PDF.
    QWidget* shown_preview() const;

    void add_explorer_selection();
    void use_left_output_folder();
    void remove_selected();
    void clear_files();
    // −1 up, +1 down: the current row only, which stays current.
    void move_selected(int step);
    void preview_current_file(QListWidgetItem* current);
    void convert();
    void update_instructions(bool completed = false);

    // The last output chosen with "Use Left Folder".
    Location chosen_output_location;
    // That choice's folder inside a cloud location; empty for a local one.
    QString cloud_output_path;
    // The PDF's path inside the cloud location while one is being made.
    QString pending_cloud_output_path;

    QListWidget* file_list = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_up = nullptr;
    QPushButton* btn_down = nullptr;
    QPushButton* btn_clear = nullptr;
    ui::StudioInstructionBox* instructions = nullptr;
    QLineEdit* output_folder = nullptr;
    QPushButton* btn_use_left = nullptr;
    QLineEdit* filename = nullptr;
    ui::GlassProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* btn_convert = nullptr;
    QPushButton* btn_close = nullptr;

    QStackedWidget* preview_stack = nullptr;
    QLabel* preview_message = nullptr;
    SourceImagePreview* image_preview = nullptr;
    QPlainTextEdit* text_preview = nullptr;
    QPdfView* pdf_view = nullptr;

    OfficePreview& office_preview() const { return *office_preview_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One job's output, fixed when it starts.
    struct Target {
        FolderSnapshot folder;
        // What the user is told: the folder text and the name joined by "/".
        QString display;
        // The file the job writes: the PDF itself, or its staged copy.
        QString job_path;
        // For a cloud output, the folder holding the staged copy.
        QString staging_folder;
    };

    void _build();
    void _fit_controls();
    void _show_message(const QString& text);
    void _show_pdf(const QByteArray& pdf);
    void _close_pdf();
    void _preview_image(const QString& path);
    void _preview_text(const QString& path);
    void _hand_pdfs_to_folivo(const QStringList& pdfs);
    void _start_conversion(const QStringList& sources, const Target& target);

    void conversion_done(const JobEnd& end, const QString& written, const Target& target);
    void upload_done(bool ok, const QString& text, const Target& target);
    void finish_conversion(bool ok, const QString& result, const Target& target);
    void worker_finished(DocumentConversionWorker* finished);
    void upload_finished(DocumentUploadWorker* finished);

    StudioHost* explorer_parent_ = nullptr;
    std::unique_ptr<ui::Prompts> own_prompts_;
    ui::Prompts* prompts_ = nullptr;
    std::shared_ptr<const platform::OfficeConverter> converter_;

    QPointer<DocumentConversionWorker> worker_;
    QPointer<DocumentUploadWorker> save_worker_;
    // From the conversion's start until its result arrived.
    bool converting_ = false;
    OfficePreview* office_preview_ = nullptr;
    QWidget* controls_ = nullptr;
    QScrollArea* controls_scroll_ = nullptr;
    QPdfDocument* pdf_document_ = nullptr;
    QBuffer* pdf_buffer_ = nullptr;
};

}  // namespace studios
}  // namespace cvn
