// The view half of the main window: every widget of the frameless window,
// built once by setup_ui and kept in a public attribute of its own, because the
// window's behaviour, its dialogs and the Studios reach the widgets by name.
// Qt's parent tree owns every widget; the attributes only point at them.
#pragma once

#include "cvn/pane_id.h"
#include "window/panes/pane_widgets.h"

#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace cvn {

namespace ui {
class DraggableTableWidget;
class ElidedPathLabel;
class ExplorerPaneFrame;
class LocationSelector;
class ColorPresetButton;
class ProcessStatusLabel;
class StudioToolButton;
class ToggleSwitch;
class BrandingArtwork;
}  // namespace ui

class TitleBar;

inline constexpr int DEFAULT_WINDOW_WIDTH = 1450;
inline constexpr int DEFAULT_WINDOW_HEIGHT = 800;

// Where a window of `requested` size goes on a screen whose free area (without
// task bars) is `available`: at most 94 % of its width and 88 % of its height,
// but never below 720 x 520, centred on the area.
QRect fit_to_available_screen(QSize requested, const QRect& available);

class WayfoldUI : public QWidget {
    Q_OBJECT

public:
    // `artwork` (not owned, outliving the window) gives the title bar's
    // wordmark, the tool group's logo and the launchers' icons; none: the
    // program's shipped artwork.
    explicit WayfoldUI(QWidget* parent = nullptr, ui::BrandingArtwork* artwork = nullptr);

    // The window's whole style sheet for each theme in a colour preset
    // (ocean for a name that is none); the two differ in colours only.
    static QString light_stylesheet(const QString& preset = QStringLiteral("ocean"));
    static QString dark_stylesheet(const QString& preset = QStringLiteral("ocean"));

    // Applies a colour preset: the swatches, the window's sheet and the accents
    // of open Studios follow it, and with `persist` it is stored
    // (store_color_preset). A name that is no preset changes nothing.
    void set_color_preset(const QString& name, bool persist = true);

    // Shows the tool group's caption, or its logo in the theme's variant when
    // the artwork has one, and switches the title bar to the theme.
    void set_branding_dark_mode(bool dark);

    // Resizes the window to the requested size, clamped to the screen it is on
    // (else the primary screen), and centres it there.
    void resize_to_available_screen(int width = DEFAULT_WINDOW_WIDTH, int height = DEFAULT_WINDOW_HEIGHT);

    QString color_preset;
    // The window's theme; the style sheet set on the window follows it.
    bool dark_mode = false;

    TitleBar* title_bar = nullptr;

    // Top row.
    QPushButton* actions_button = nullptr;
    QMenu* actions_menu = nullptr;
    QAction* action_settings = nullptr;
    QMenu* trash_menu = nullptr;
    QAction* action_restore_trash = nullptr;
    QAction* action_delete_trash = nullptr;
    QAction* action_open_source = nullptr;
    QAction* action_restart = nullptr;
    QAction* action_exit = nullptr;
    ui::ToggleSwitch* btn_darkmode = nullptr;
    QLabel* auto_launch_label = nullptr;
    ui::ToggleSwitch* btn_windows_startup = nullptr;
    QMap<QString, ui::ColorPresetButton*> preset_buttons;

    // Each pane's widgets; the window's ExplorerPane of that side holds them.
    const PaneWidgets& pane_widgets(PaneId pane) const;
    QSplitter* pane_splitter = nullptr;
    // Its first page is the right pane; Studios are further pages.
    QStackedWidget* right_pane_stack = nullptr;
    ui::ExplorerPaneFrame* right_explorer_page = nullptr;

    // Bottom row.
    ui::ProcessStatusLabel* status_label = nullptr;
    QFrame* operation_box = nullptr;
    ui::ElidedPathLabel* operation_label = nullptr;
    QLabel* operation_eta_label = nullptr;
    QProgressBar* operation_progress = nullptr;
    QPushButton* btn_cancel_process = nullptr;
    // The same button as btn_cancel_process.
    QPushButton* btn_cancel_cloud_open = nullptr;
    QPushButton* btn_retry_cloud = nullptr;
    QFrame* studio_group = nullptr;
    QLabel* studio_brand_label = nullptr;
    ui::StudioToolButton* btn_document_tool = nullptr;
    ui::StudioToolButton* btn_image_tool = nullptr;
    ui::StudioToolButton* btn_edit_tool = nullptr;
    ui::StudioToolButton* btn_archive_tool = nullptr;
    ui::StudioToolButton* btn_calc_tool = nullptr;

protected:
    ui::BrandingArtwork& artwork() const { return artwork_; }
    // Sets the sheet of `dark_mode` and `color_preset` on the window.
    void apply_stylesheet();
    // Keeps the preset the user chose for the next start; the layout alone
    // has nowhere to keep it.
    virtual void store_color_preset(const QString& name);

private:
    void setup_ui();
    // Progress bars of open Studios that carry an accent take their Studio's
    // accent in the current preset.
    void retint_studio_accents();
    QHBoxLayout* build_top_row();
    void build_actions_menu();
    PaneWidgets _make_pane(PaneId pane, const QString& default_provider);
    void build_pane_splitter();
    QHBoxLayout* build_bottom_row();
    QFrame* build_operation_box();
    QFrame* build_studio_group();
    void show_studio_brand(const QPixmap& logo);

    ui::BrandingArtwork& artwork_;
    std::array<PaneWidgets, 2> pane_widgets_;
};

}  // namespace cvn
