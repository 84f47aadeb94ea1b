// Bundra, the archive Studio: it gathers files and folders from any
// locations to pack into one new ZIP, or ZIP files of one location to
// unpack, and writes into the folder last chosen in the left pane, local or
// cloud. One ZIP job runs at a time; it may go on while the panel is hidden,
// and its end then reaches the window's status line.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_state.h"
#include "cvn/ui/studio_output_location.h"
#include "window/panes/pane_rows.h"
#include "window/studio_host/studio_panel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvn {

class StudioHost;
class ZipWorker;

namespace ui {
class GlassProgressBar;
class StudioInstructionBox;
}  // namespace ui

class ZipStudio : public StudioPanel {
    Q_OBJECT

public:
    // Where a job writes: the chosen folder's location, its backend and the
    // folder's path inside it.
    struct Destination {
        Location location;
        QString provider;
        QString path;
    };

    // Built embedded by the host; its boxes, panes and providers are the host's.
    ZipStudio(StudioHost& host, QWidget* parent, bool embedded);
    ~ZipStudio() override;

    // The running job from its start until its thread has finished.
    QThread* worker() const override;
    // Dropped ZIP files of one location replace the extract list; any other
    // drop adds every item to the compress list.
    void add_drop_sources(const QList<DropSource>& sources) override;

    // The folder chosen with Use Left Folder, chosen now when there is none
    // yet; nothing after a box has said why (none chosen, a local folder
    // that has gone).
    std::optional<Destination> destination_state();
    // Runs `job`, whose end relists the panes showing `output`. While a job
    // runs nothing starts and `job` is destroyed unstarted.
    void start(std::unique_ptr<ZipWorker> job, const Destination& output);
    // The job's end, on the GUI thread.
    void zip_operation_done(bool ok, const QString& message);
    // The job's thread has finished: the bar goes and the worker is released.
    void worker_finished(ZipWorker* job);
    // The next step for the lists and the job as they are now.
    void update_instructions(bool completed = false);
    PaneState left_state() const;

    // The compress list: each item's path and, at the same index, its location.
    const QStringList& compress_items() const { return compress_items_; }
    const QList<Location>& compress_locations() const { return compress_locations_; }
    // The archives to extract, all in extract_location.
    const QStringList& extract_sources() const { return extract_sources_; }
    const std::optional<Location>& extract_location() const { return extract_location_; }
    const std::optional<ui::StudioOutputLocation>& output_selection() const { return output_selection_; }

    ui::StudioInstructionBox* instructions = nullptr;
    QListWidget* compress_list = nullptr;
    QPushButton* btn_add_selected = nullptr;
    QPushButton* btn_remove_compress = nullptr;
    QPushButton* btn_clear_compress = nullptr;
    QPushButton* btn_compress = nullptr;
    QListWidget* extract_list = nullptr;
    QLabel* destination_label = nullptr;
    QPushButton* btn_select_zip = nullptr;
    QPushButton* btn_remove_extract = nullptr;
    QPushButton* btn_clear_extract = nullptr;
    QPushButton* btn_extract = nullptr;
    QLineEdit* output_folder = nullptr;
    QPushButton* btn_use_left = nullptr;
    QLineEdit* zip_name = nullptr;
    ui::GlassProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* btn_background = nullptr;
    QPushButton* btn_close = nullptr;

public Q_SLOTS:
    void add_left_selection();
    void remove_compress();
    void clear_compress();
    // "Create ZIP".
    void compress();
    // "Use Selected ZIP from Left Pane".
    void select_zip();
    void remove_extract();
    void clear_extract();
    // "Extract ZIP".
    void extract();
    void use_left_output_folder();

protected:
    // Asks first, even with empty lists; a confirmed close during a job
    // sends the panel to the background instead.
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    QWidget* compress_group();
    QWidget* extract_group();
    // The left pane's selection when it may be taken: not search results,
    // no name that is not text; nothing after the refusal's box.
    std::optional<QList<PaneRow>> left_selection();
    void append_compress_item(const Location& location, const QString& path);
    void replace_extract_sources(const Location& location, const QStringList& paths);
    static void remove_selected_rows(QListWidget& list, const std::function<void(int row)>& remove);
    bool job_running() const;

    StudioHost& host_;
    QStringList compress_items_;
    QList<Location> compress_locations_;
    QStringList extract_sources_;
    std::optional<Location> extract_location_;
    std::optional<ui::StudioOutputLocation> output_selection_;
    ZipWorker* worker_ = nullptr;
    // The running job has reported its end; its thread may still be leaving.
    bool job_ended_ = false;
    Destination job_output_;
};

}  // namespace cvn
