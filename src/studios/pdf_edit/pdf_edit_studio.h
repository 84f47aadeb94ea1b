// Folivo, the PDF Studio: pages of any number of PDFs and Office documents
// from the panes, reordered, rotated and deleted, the current page shown
// with its overlays and form fields. Imports and renders run on workers; the
// session itself is only ever touched here, on the GUI thread.
#pragma once

#include "cvn/locations.h"
#include "cvn/pdf/pdf_session.h"
#include "cvn/ui/studio_output_location.h"
#include "studios/pdf_edit/import_queue.h"
#include "studios/pdf_edit/pending_placement.h"
#include "studios/pdf_edit/preview_pipeline.h"
#include "window/studio_host/studio_panel.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsScene;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QUndoStack;

namespace cvn {

class JobEnd;
class StudioHost;

namespace platform {
class OfficeConverter;
}  // namespace platform

namespace pdf {
struct ImportFailure;
}  // namespace pdf

namespace ui {
class GlassProgressBar;
class Prompts;
class StudioInstructionBox;
class StudioSpinBox;
}  // namespace ui

namespace studios {

class PageView;
class SaveWorker;
class StudioModeRow;

// How the panel builds its workers; the defaults are the program's own.
struct PdfEditJobs {
    // The Office export of every import; null for LibreOffice's.
    std::shared_ptr<const platform::OfficeConverter> converter;
    // Empty: PreviewWorker.
    PreviewPipeline::WorkerFactory preview_worker;
};

class PdfEditStudio : public StudioPanel {
    Q_OBJECT

public:
    static constexpr char TITLE[] = "Folivo";
    static constexpr int PDF_PAGES = 0;
    static constexpr int FILL_SIGN = 1;
    static constexpr int UNDO_LIMIT = 100;

    // Built embedded by the host, which answers its boxes and gives it the
    // panes' files; without a host it stands alone with boxes of its own.
    PdfEditStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded, PdfEditJobs jobs = {});
    // Shuts down first: a panel deleted outright waits for its threads.
    ~PdfEditStudio() override;

    QThread* import_worker() const override;
    QList<QThread*> workers() const override;

    // At the end, all pages, no signed PDF taken.
    void add_paths(const QStringList& paths) override;
    // Imports now, or after the running import when one runs. `position`:
    // where the pages go (the end when none); `selected`: 0-based pages of
    // each file (all when none).
    void add_paths(const QStringList& paths, std::optional<int> position, std::optional<QList<int>> selected,
                   bool allow_signed = false);

    // The session as the panel holds it. A change made here in place of the
    // panel's own operations shows after refresh_pages or request_preview.
    pdf::PdfSession& session() { return session_; }
    QUndoStack* history() const { return history_; }
    bool document_edited() const { return document_edited_; }
    const PreviewPipeline& previews() const { return previews_; }
    const ImportQueue& imports() const { return imports_; }
    const QImage& current_image() const { return current_image_; }

    // The page of the current list row, or null.
    const pdf::Page* page() const;
    // The ids of the selected list rows, in page order.
    QStringList selected_ids() const;

    // "Merge PDFs" (at the end) and "Insert pages" (chosen pages after the
    // current one): the left pane's files, through the window.
    void choose_sources(bool insert);
    void refresh_pages(const std::optional<QString>& current = std::nullopt);
    // −1 up, +1 down: each selected page passes its unselected neighbour.
    void move(int delta);
    void rotate();
    void delete_pages();
    void clear_files();
    void mark_edited();

    void request_preview();
    void redraw();
    void update_guidance();
    void adjust_controls();
    // Once: stale results from now on, nothing waiting, the import cancelled,
    // every thread waited for.
    void shutdown();

    // Fill & Sign (pdf_edit_studio_fill_sign.cpp). Arms a placement of
    // `kind` ("text", "date", "check", "initials", or "image" with its PNG)
    // on the current page; the next click on the page places it. Nothing
    // without a current page or while an import or a save runs.
    void begin_placement(const QString& kind, const QByteArray& image = {});
    // The armed item at `point` (display space) of the armed page; a click off
    // it, a cancelled or empty text leaves the placement armed.
    void place_pending_overlay(QPointF point);
    // Disarms a placement or an erase; the status shows the page count.
    void cancel_placement();
    // Arms an erase of the current page; the next drag marks the area.
    void begin_erase();
    // `area` (display space) cut to the armed page; less than
    // MIN_ERASE_SIZE either way leaves the erase armed.
    void erase_selected_area(QRectF area);
    // An overlay item's move or resize, as an undoable edit.
    void overlay_moved(pdf::Overlay& overlay, const pdf::Rect& before, const pdf::Rect& after);
    // Removes the selected overlays for good, after asking; empties the history.
    void delete_overlay();
    // Asks for `field`'s value as its kind allows and stores it for the whole
    // field of its source. `field` is a widget of the current page.
    void fill_field(const pdf::WidgetInfo& field);
    const std::optional<PendingPlacement>& pending_placement() const { return pending_placement_; }
    std::optional<QString> pending_placement_kind() const;
    // "dd/MM/yyyy" of the next "date" placement.
    const QString& pending_date() const { return pending_date_; }
    // Today's date for "Add Date"; the system's unless a test sets another.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    static constexpr double MIN_ERASE_SIZE = 2;  // display points

private:
    void arm(const PendingPlacement& placement);
    void disarm();
    // The overlay with `id` on any page, or null.
    pdf::Overlay* find_overlay(const QString& id);
    QStringList selected_overlay_ids() const;
    // The page's form highlights and overlay items; those of `selected` chosen.
    void add_field_items(const pdf::Page& page);
    void add_overlay_items(pdf::Page& page, const QStringList& selected);
    void push_form_value(const pdf::FieldKey& key, const QString& value);

    std::optional<PendingPlacement> pending_placement_;
    QString pending_date_;

public:
    // Signatures: drawn, taken from the vault, or one image of the left pane,
    // each then armed as an "image" placement.
    void draw_signature();
    void saved_signatures();
    void import_signature();
    // The image at `path` armed on the page `target`, made current; nothing
    // when that page has left the session meanwhile.
    void import_signature_path(const QString& path, const QString& target);

    QPushButton* btn_add_selected = nullptr;  // only with a host
    ui::StudioSpinBox* zoom = nullptr;
    QPushButton* btn_close = nullptr;
    QListWidget* page_list = nullptr;
    QGraphicsScene* scene = nullptr;
    PageView* view = nullptr;
    StudioModeRow* mode_row = nullptr;
    QList<QPushButton*> page_actions;
    QList<QPushButton*> fill_sign_actions;
    QPushButton* btn_extract = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_erase = nullptr;
    QLineEdit* output_folder = nullptr;
    QPushButton* btn_use_left = nullptr;
    QLineEdit* filename = nullptr;
    ui::StudioInstructionBox* instructions = nullptr;
    ui::GlassProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* btn_save = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A deferred delete shuts down before the widget goes.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build_layout();
    QWidget* build_controls();
    void build_mode_row();
    QWidget* mode_row_area();
    QString guidance() const;

    bool importing() const { return imports_.running(); }
    // The panel changed: the last save's words and its success no longer hold.
    void forget_save_outcome();
    bool saving() const { return save_worker() != nullptr; }
    pdf::Page* current_page();
    // Before the session's pages change: scene items point into them.
    void clear_scene();

    void import_ended(pdf::ImportWorker& worker, const JobEnd& end);
    void import_done(const pdf::PdfSession& imported, const QList<pdf::ImportFailure>& errors);
    void import_finished();

    void start_preview();
    void preview_finished(pdf::PreviewWorker* worker);
    void preview_ready(int generation, const QString& page_id, const QImage& image, const QString& error);

    StudioHost* explorer_parent_ = nullptr;
    std::unique_ptr<ui::Prompts> own_prompts_;
    ui::Prompts* prompts_ = nullptr;

    pdf::PdfSession session_;
    QUndoStack* history_ = nullptr;
    ImportQueue imports_;
    PreviewPipeline previews_;
    QImage current_image_;
    QString current_image_page_;
    bool closing_ = false;
    bool document_edited_ = false;
    bool import_was_edit_ = false;
    QWidget* controls_ = nullptr;
    QScrollArea* controls_scroll_ = nullptr;
    QScrollArea* mode_row_area_ = nullptr;

    // The output folder and saving (pdf_edit_studio_output.cpp).
public:
    // "Use Left Folder": the left pane's folder, local or a writable cloud.
    void use_left_output_folder();
    // The chosen folder while the folder field still shows it; else throws
    // ValueError "Choose an existing output folder.".
    FolderSnapshot output_target() const;
    // "Save as New PDF" (all pages) and "Extract selected" (the selected ones).
    void save(bool extract = false);
    QThread* save_worker() const override;

private:
    void save_completed(bool ok, const QString& result, const FolderSnapshot& target);
    void save_finished(SaveWorker* worker);

    std::optional<ui::StudioOutputLocation> output_selection_;
    SaveWorker* save_worker_ = nullptr;
    bool save_completed_flag_ = false;
    // The status tells how the last save ended, until the panel changes.
    bool save_outcome_shown_ = false;
};

}  // namespace studios
}  // namespace cvn
