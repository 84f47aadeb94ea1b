/*
 * Builds the window's style sheet as one string from rule templates and two colour tables. Each
 * table row holds a slot's light and dark value; theme_column picks one side and
 * fill_style_template puts it into the rules. The pane rules take an extra step between the two:
 * four of their colours are first mixed toward the preset. The geometry rules hold no slots and go
 * in as they stand. A slot named in a template needs a row in that template's own table, or
 * building the sheet throws std::logic_error.
 */
#include "window/look/window_style.h"

#include "cvn/ui/theme.h"
#include "window/look/studio_styles.h"
#include "window/look/style_template.h"

#include <iterator>
#include <tuple>

namespace cvn {
namespace {

// Pane frames: idle, hovered by the pointer, and active (keyboard commands
// address it).
const char PANE_FEEDBACK_RULES[] = R"(
#PaneFrame[paneActive="false"], #PaneFrame[paneActive="true"] { border: 4px solid @idle; border-radius: 7px; }
#PaneFrame[paneHover="true"] { border-color: @hover_border; background: @hover_bg; }
#PaneFrame[paneHover="true"] QTableWidget { background: @hover_bg; alternate-background-color: @hover_alt; }
#PaneFrame[paneHover="true"] QHeaderView::section { background: @hover_alt; }
#PaneFrame[paneActive="true"] { border-color: @active_border; background: @active_bg; }
#PaneFrame[paneActive="true"] QTableWidget { background: @active_bg; alternate-background-color: @active_alt; }
#PaneFrame[paneActive="true"] QHeaderView::section { background: @active_alt; }
)";

// Each row is slot, light, dark, in the field order of ThemeColour. The rows for idle, hover_alt
// and active_alt reach the sheet as written: the light idle border is #bdcdd5 under every preset.
// The other four are only starting points that pane_feedback_styles mixes with the preset, so a
// new value there is blended and not shown as it stands.
constexpr ThemeColour PANE_COLOURS[] = {
    {"idle", "#bdcdd5", "#475569"},      {"hover_border", "#84bdbb", "#5eaaa7"},
    {"active_border", "#0d9488", "#2dd4bf"}, {"hover_bg", "#effaf8", "#20353d"},
    {"hover_alt", "#e8f6f3", "#243d44"}, {"active_bg", "#d7f1eb", "#21474b"},
    {"active_alt", "#ccebe3", "#265156"},
};

// Hover and active borders lean toward the preset's border colour, their
// backgrounds toward its surface; the idle border and alternate rows stay.
constexpr double HOVER_BORDER_TINT = 0.22;
// Larger than the hover share, so the border of an active frame is mixed further toward the preset
// than that of a frame merely under the pointer, 0.28 against 0.22.
constexpr double ACTIVE_BORDER_TINT = 0.28;
// Serves both hover_bg and active_bg, which also move toward the same surface. What keeps the two
// states apart is therefore their starting colour: in the light theme #effaf8 for hover and the
// deeper #d7f1eb for active.
constexpr double BACKGROUND_TINT = 0.35;

// Sizes shared by both themes, so that switching themes never moves the layout.
const char GEOMETRY_RULES[] = R"(
QWidget { font-size: 13px; }
#PaneFrame { border: 1px solid transparent; }
QLabel { border: none; padding: 0; margin: 0; }
QTableWidget { border: 1px solid; font-size: 13px; outline: 0; }
QTableWidget::item { padding: 0 4px; margin: 0; }
QHeaderView::section { border: none; border-right: 1px solid; border-bottom: 1px solid; padding: 4px; margin: 0; font-size: 13px; }
QSplitter::handle { width: 4px; height: 4px; margin: 0; padding: 0; }
QPushButton { border: 1px solid; border-radius: 3px; padding: 0 6px; margin: 0; min-height: 30px; max-height: 30px; font-size: 13px; }
#ActionsButton { min-width: 92px; max-width: 112px; min-height: 22px; max-height: 22px; font-weight: bold; padding-right: 16px; }
#ActionsButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; right: 6px; }
#OperationProgressBox { border: 1px solid; border-radius: 7px; }
#OperationProgressLabel, #OperationEtaLabel { font-size: 11px; }
#OperationProgressBar { border: 1px solid; border-radius: 5px; text-align: center; font-size: 10px; }
#OperationProgressBar::chunk { border-radius: 4px; }
#DocumentToolButton, #ImageToolButton, #EditToolButton, #ArchiveToolButton, #CalcToolButton { border: 1px solid; border-radius: 7px; padding: 0 8px; margin: 0; min-height: 24px; max-height: 24px; font-size: 12px; font-weight: bold; }
#DarkModeLabel { font-size: 12px; font-weight: bold; }
#StudioButtonGroup { border: 1px solid #64748b; border-radius: 9px; }
#StudioGroupLabel { background: transparent; border: none; font-size: 12px; font-weight: bold; padding: 0 5px; }
QPushButton[studioTool="true"] { border: 1px solid #334155; border-bottom: 4px solid #1e293b; border-radius: 12px; padding: 0 9px; font-weight: bold; }
QPushButton[studioTool="true"]:pressed, QPushButton[studioTool="true"]:checked { border-bottom-width: 1px; padding-top: 3px; color: #ffffff; }
QMenu { border: 1px solid; padding: 2px; margin: 0; font-size: 13px; }
QMenu::item { padding: 4px 24px 4px 8px; }
QLineEdit { border: 1px solid; padding: 3px; margin: 0; font-size: 13px; }
QMessageBox, QInputDialog, QDialog, QMessageBox QLabel, QInputDialog QLabel { font-size: 13px; }
QMessageBox QPushButton, QInputDialog QPushButton { border: 1px solid; border-radius: 3px; padding: 0 6px; min-width: 90px; min-height: 30px; max-height: 30px; font-size: 13px; }
QScrollBar { margin: 0; }
QScrollBar:vertical { width: 16px; }
QScrollBar:horizontal { height: 16px; }
QScrollBar::handle { border: 1px solid; border-radius: 5px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
#LocationSelector { border: 1px solid; border-radius: 3px; padding: 0 6px; }
#LocationSelector::drop-down { width: 20px; border: none; }
)";

// The title bar colours itself for the theme it is told (its own sheet wins
// over this one); here it only lets the window's background through.
const char COLOUR_RULES[] = R"(
QWidget { background: @window_bg; color: @text; }
#PaneFrame { background: @window_bg; border-color: @pane_border; }
#OperationProgressBox { background: @progress_box_bg; border-color: @progress_box_border; }
#OperationProgressBar { background: @progress_bar_bg; color: @progress_bar_text; border-color: @progress_box_border; }
#OperationProgressBar::chunk { background: @progress_chunk; }
QLabel { background: transparent; color: @text; }
QTableWidget { background: @table_bg; alternate-background-color: @table_alt; color: @text; border-color: @pane_border; gridline-color: @grid; selection-background-color: @selection; selection-color: @selection_text; }
QTableWidget::item { background: transparent; }
QTableWidget::item:selected { background: @selection; color: @selection_text; }
QHeaderView::section { background: @header_bg; color: @header_text; border-right-color: @header_edge; border-bottom-color: @header_edge; }
QSplitter::handle { background: @splitter; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @button_0, stop:0.2 @button_1, stop:0.58 @button_2, stop:1 @button_3); color: @text; border: 1px solid @button_border; border-bottom: 3px solid @button_edge; border-radius: 7px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @hover_0, stop:0.22 @hover_1, stop:0.62 @hover_2, stop:1 @hover_3); }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @pressed_0, stop:1 @pressed_1); border-bottom-width: 1px; padding-top: 2px; }
QPushButton:disabled { color: @disabled_text; }
QMenu { background: @menu_bg; color: @text; border-color: @menu_border; }
QMenu::item:selected { background: @selection; color: @selection_text; }
QMenu::item:disabled { color: @disabled_text; }
QMessageBox, QInputDialog, QDialog { background: @window_bg; color: @text; }
QMessageBox QLabel, QInputDialog QLabel { background: transparent; color: @text; }
QLineEdit { background: @field_bg; color: @text; border-color: @field_border; }
#OpenSourceNoticeDialog QPlainTextEdit { background: @field_bg; color: @text; border: 1px solid @field_border; }
QMessageBox QPushButton, QInputDialog QPushButton { background: @dialog_button_bg; color: @text; border-color: @field_border; }
QScrollBar { background: @scroll_bar; }
QScrollBar::handle { background: @scroll_handle; border-color: @scroll_handle_edge; }
QScrollBar::handle:hover { background: @scroll_handle_hover; }
QScrollBar::add-page, QScrollBar::sub-page, QScrollBar::add-line, QScrollBar::sub-line { background: @scroll_bar; }
#CvnTitleBar, #CvnTitleBar QLabel { background: transparent; }
#LocationSelector { background: @field_bg; color: @text; border-color: @field_border; }
#LocationSelector QAbstractItemView { background: @field_bg; color: @text; selection-background-color: @selection; selection-color: @selection_text; }
)";

// The dark hover gradient is sampled at the light one's stops, so that both
// themes share one template.
constexpr ThemeColour WINDOW_COLOURS[] = {
    {"window_bg", "#f2f7f8", "#18232d"},
    {"text", "#202020", "#e0e0e0"},
    {"pane_border", "#777777", "#555555"},
    {"progress_box_bg", "#ffffff", "#253340"},
    {"progress_box_border", "#a6bac4", "#5a7180"},
    {"progress_bar_bg", "#e8f1f4", "#17242e"},
    // The bar's text lies on the track and on the fill alike, so both keep
    // a readable contrast with it (at least 4.5:1).
    {"progress_bar_text", "#173f50", "#f1f5f9"},
    {"progress_chunk", "#7cc7dd", "#0f766e"},
    {"table_bg", "#ffffff", "#18232d"},
    {"table_alt", "#f3f8fa", "#202e39"},
    {"grid", "#d0d0d0", "#353535"},
    {"selection", "#167c9e", "#167c9e"},
    {"selection_text", "#ffffff", "#ffffff"},
    {"header_bg", "#e8f1f4", "#18232d"},
    {"header_text", "#202020", "#d0d0d0"},
    {"header_edge", "#c8c8c8", "#444444"},
    {"splitter", "#d0d0d0", "#444444"},
    {"button_0", "#ffffff", "#64748b"},
    {"button_1", "#f8fafc", "#475569"},
    {"button_2", "#e2e8f0", "#334155"},
    {"button_3", "#94a3b8", "#0f172a"},
    {"button_border", "#94a3b8", "#64748b"},
    {"button_edge", "#64748b", "#020617"},
    {"hover_0", "#ffffff", "#94a3b8"},
    {"hover_1", "#dbeafe", "#6a7a90"},
    {"hover_2", "#bfdbfe", "#414f64"},
    {"hover_3", "#60a5fa", "#1e293b"},
    {"pressed_0", "#94a3b8", "#0f172a"},
    {"pressed_1", "#e2e8f0", "#475569"},
    {"disabled_text", "#8a98a8", "#8b97a6"},
    {"menu_bg", "#ffffff", "#252525"},
    {"menu_border", "#999999", "#666666"},
    {"field_bg", "#ffffff", "#2b2b2b"},
    {"field_border", "#999999", "#666666"},
    {"dialog_button_bg", "#efefef", "#2d2d2d"},
    {"scroll_bar", "#f0f0f0", "#252525"},
    {"scroll_handle", "#c3cdd6", "#4a5868"},
    {"scroll_handle_edge", "#a6b4c0", "#5a6b7d"},
    {"scroll_handle_hover", "#a6b4c0", "#5a6b7d"},
};

}  // namespace

// Takes the theme's column, overwrites the four tinted slots in it and fills the pane template.
// The order of the rules in that template matters: hover and active selectors have equal
// specificity, so for a pane that is both, the active rules win by standing last. Both change only
// the colour of the 4px border set by the first rule, so a pane's contents do not shift when its
// state changes.
QString pane_feedback_styles(bool dark, const QString& preset)
{
    const ui::ColorPreset& tint = ui::color_preset_or_ocean(preset);
    const QString border = QLatin1String(tint.border);
    // The preset has a surface for each theme but a single border colour, so only this one depends
    // on `dark`.
    const QString surface = QLatin1String(dark ? tint.dark_surface : tint.light_surface);
    // A copy of one column that belongs to this call; tinting it leaves PANE_COLOURS as it is for
    // the next theme or preset.
    StyleColours colours = theme_column(std::begin(PANE_COLOURS), std::end(PANE_COLOURS), dark);
    // Each entry is the slot to change, the preset colour to move it toward and how far. All four
    // must deduce to the same tuple type, here const char*, QString and double, for the braces to
    // form a list; an amount written as an integer would not compile.
    for (const auto& [slot, toward, amount] : {std::tuple{"hover_border", border, HOVER_BORDER_TINT},
                                               std::tuple{"active_border", border, ACTIVE_BORDER_TINT},
                                               std::tuple{"hover_bg", surface, BACKGROUND_TINT},
                                               std::tuple{"active_bg", surface, BACKGROUND_TINT}}) {
        // The name must match a row of PANE_COLOURS exactly. operator[] adds an empty entry for an
        // unknown key instead of failing, and the slot that was meant would then keep its untinted
        // colour.
        QString& colour = colours[QLatin1String(slot)];
        colour = ui::_mix(colour, toward, amount);
    }
    return fill_style_template(PANE_FEEDBACK_RULES, colours);
}

// Qt settles equal specificity by position, so the Studio piece comes after
// the geometry and colours it refines (the launcher group's preset border
// after the neutral one), and Folivo's main tabs come last.
QString window_stylesheet(bool dark, const QString& preset)
{
    // The pane rules can stand first because their id and attribute selectors outrank the plain
    // "#PaneFrame" and "QTableWidget" rules that follow. Geometry and colours do rely on order: a
    // plain QPushButton gets a 3px radius from the geometry and then 7px from the colour rules,
    // which have the same selector and come later. Buttons in a QMessageBox keep 3px, since their
    // longer selector outranks both. The geometry text skips fill_style_template, so a "@slot"
    // written there would reach Qt unreplaced.
    return pane_feedback_styles(dark, preset) + QLatin1String(GEOMETRY_RULES) +
           fill_style_template(COLOUR_RULES, theme_column(std::begin(WINDOW_COLOURS), std::end(WINDOW_COLOURS), dark)) +
           studio_styles(dark, preset) + folivo_tab_styles(dark);
}

}  // namespace cvn
