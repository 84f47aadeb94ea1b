/*
 * Builds the style sheet text of the Studio panels, their welcome pages and their launchers by
 * filling "@name" placeholders in rule templates. The theme picks one column of a colour table,
 * and the preset and the Studio kind add further names. The shared rules come out first, then one
 * block for each entry of the launcher table; the two main tabs of the "edit" panel have a
 * function of their own. Nothing is cached or applied here, so a caller has to ask again after a
 * change of theme or preset. Several selectors test dynamic properties, which Qt does not
 * re-evaluate by itself: code that changes one must have the widget polished again.
 */
#include "window/look/studio_styles.h"

#include "cvn/ui/theme.h"
#include "window/look/style_template.h"

#include <iterator>
#include <tuple>

namespace cvn {
namespace {

// Rules for every Studio, whatever its kind. Inside a panel means below a
// widget named StudioPanel. Plain containers there (".QWidget": that class
// exactly, such as the rows of a form) let the workspace and section colours
// through instead of the window's background, and so does the scroll area
// of Folivo's row of modes. Tallyo's tabs keep the calc
// colours as stored under every preset, so they name the panel too and
// outrank the per-kind selected-tab rule.
const char STUDIO_GLOBAL_RULES[] = R"(
#StudioPanel .QWidget { background: transparent; }
#StudioPanel #StudioModeRowArea { background: transparent; }
#ColorPresetButton { min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px; padding: 0; margin: 0; border: none; background: transparent; }
#StudioButtonGroup { background: @surface; border-color: @preset_border; }
#StudioPanel QLineEdit, #StudioPanel QComboBox, #StudioPanel QSpinBox, #StudioPanel QDoubleSpinBox { background: @bg; color: @fg; border: 1.5px solid @border; border-radius: 4px; padding: 3px 5px; min-height: 22px; }
#StudioPanel QLineEdit:focus, #StudioPanel QComboBox:focus, #StudioPanel QSpinBox:focus { border: 2px solid #3b82f6; }
#StudioPanel QLineEdit:disabled, #StudioPanel QComboBox:disabled, #StudioPanel QSpinBox:disabled, #StudioPanel QDoubleSpinBox:disabled { background: @disabled; color: #94a3b8; border-color: #94a3b8; }
#StudioPanel QComboBox { padding-right: 5px; }
#StudioPanel QComboBox::drop-down { width: 20px; }
#StudioPanel QSpinBox, #StudioPanel QDateTimeEdit { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @raised_top, stop:1 @bg); border: 1px solid @border; border-bottom: 3px solid @raised_edge; border-radius: 5px; padding: 2px 55px 2px 8px; }
#StudioPanel QDateTimeEdit { color: @fg; min-height: 22px; padding-right: 77px; }
#StudioPanel QDateTimeEdit:focus { border-color: #3b82f6; }
#StudioPanel QDateTimeEdit::drop-down { width: 20px; }
#StudioPanel QSpinBox QLineEdit, #StudioPanel QDateTimeEdit QLineEdit { border: none; padding: 0; background: transparent; }
#CalcResult { background: @bg; color: @fg; border: 2px solid #818cf8; border-bottom: 4px solid #3730a3; border-radius: 7px; }
#CalcResult[failed="true"] { background: #c42b1c; color: #ffffff; border-color: #9f2318; }
#StudioStepButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @raised_top, stop:1 @raised_bottom); color: @fg; border: 1px solid @border; border-bottom: 2px solid @raised_edge; border-radius: 4px; padding: 0; }
#StudioStepButton:hover { border-color: #60a5fa; }
#StudioStepButton:pressed { background: @raised_bottom; border-bottom-width: 1px; }
#StudioStepButton:disabled { color: #94a3b8; background: @disabled; border-color: @border; }
#StudioPanel QPushButton { color: @fg; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @push_top, stop:1 @push_bottom); border: 1px solid @border; border-bottom: 4px solid @push_edge; border-radius: 7px; padding: 5px 8px; }
#StudioPanel QPushButton:hover { border-color: #60a5fa; }
#StudioPanel QPushButton:pressed, #StudioPanel QPushButton:checked { background: @push_pressed; border-color: #3b82f6; border-bottom-width: 1px; padding-top: 8px; color: @fg; }
#StudioPanel QPushButton:disabled { background: @disabled; color: #94a3b8; border-color: #94a3b8; }
#StudioPanel QPushButton[studioSquare="true"] { padding: 4px 2px; border-radius: 6px; min-height: 40px; max-height: 40px; font-size: 12px; }
#StudioPanel QPushButton[studioSquare="true"]:pressed, #StudioPanel QPushButton[studioSquare="true"]:checked { padding-top: 5px; }
#StudioPanel QPushButton[studioMode="true"] { min-height: 48px; max-height: 48px; background: @mode_bg; color: @mode_text; border: 1px solid #0891b2; border-bottom: 4px solid #0e7490; font-weight: 600; }
#StudioPanel QPushButton[studioMode="true"]:hover { border-color: #22d3ee; }
#StudioPanel QPushButton[studioMode="true"]:checked { background: #0369a1; color: #ffffff; border: 2px solid @mode_checked_border; border-bottom: 4px solid #0c4a6e; }
#StudioPanel QPushButton[studioMode="true"]:disabled { background: @disabled; color: #94a3b8; border-color: #94a3b8; }
#StudioPanel QPushButton[studioTopControl="true"] { min-height: 18px; max-height: 18px; }
#StudioPanel QSpinBox[studioTopControl="true"] { min-height: 22px; max-height: 22px; }
#StudioPanel QGraphicsView { background: @view_bg; border: 1px solid @border; }
#StudioPreviewCanvas, #ImagePreviewPanel { background: @canvas_bg; }
QStackedWidget#StudioPreviewCanvas QLabel, QStackedWidget#StudioPreviewCanvas QPlainTextEdit, QStackedWidget#StudioPreviewCanvas QPdfView { background: @canvas_inner; color: @fg; }
#StudioPanel[studioKind="edit"] QGraphicsView[studioPlacementActive="true"] { border: 3px solid @placement; }
#StudioPanel QListWidget::item:selected { background: #1d4ed8; color: #ffffff; border: 1px solid #60a5fa; }
#StudioPanel QTabBar::tab { background: @disabled; color: @fg; border: 1px solid @border; padding: 7px 12px; margin-right: 3px; }
#StudioPanel QTabBar::tab:selected { background: #1d4ed8; color: #ffffff; border: 2px solid #60a5fa; font-weight: bold; }
#StudioPanel QTabBar::tab:hover:!selected { border: 2px solid #3b82f6; }
#StudioPanel #CalcTabs QTabBar::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @raised_top, stop:1 @raised_bottom); border: 1px solid @border; border-bottom: 4px solid @raised_edge; border-radius: 5px; padding: 7px 12px; margin: 2px 3px 3px 0; }
#StudioPanel #CalcTabs QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #818cf8, stop:1 #3730a3); color: #ffffff; border-color: #4f46e5; border-bottom: 4px solid #3730a3; font-weight: bold; }
#StudioPanel #CalcTabs QTabBar::tab:hover:!selected { border-color: #60a5fa; }
)";

// Each row is a placeholder name, its light colour and its dark colour; "@bg" becomes "#ffffff" in
// the light theme and "#202b3b" in the dark one. Every row differs between the themes, while
// colours that stay the same, such as the focus blue "#3b82f6", stand directly in the rules. The
// table feeds both the shared and the per-kind template, so a changed row shows in both. Some
// names begin with another name, as "disabled_border" does with "disabled", so placeholders have
// to be matched as whole names.
constexpr ThemeColour STUDIO_COLOURS[] = {
    {"bg", "#ffffff", "#202b3b"},
    {"fg", "#0f172a", "#f1f5f9"},
    {"border", "#64748b", "#94a3b8"},
    {"disabled", "#e2e8f0", "#334155"},
    {"raised_top", "#ffffff", "#52647e"},
    {"raised_bottom", "#dce5f1", "#314158"},
    {"raised_edge", "#8295ac", "#172336"},
    {"push_top", "#ffffff", "#475569"},
    {"push_bottom", "#e2e8f0", "#263244"},
    {"push_edge", "#64748b", "#0f172a"},
    {"push_pressed", "#dbeafe", "#1e40af"},
    {"mode_bg", "#cffafe", "#164e63"},
    {"mode_text", "#155e75", "#cffafe"},
    {"mode_checked_border", "#075985", "#67e8f9"},
    {"view_bg", "#dbe3ec", "#263244"},
    {"canvas_bg", "#f8fafc", "#20242b"},
    {"canvas_inner", "#ffffff", "#20242b"},
    // Per-kind rules: what differs by theme but not by kind.
    {"disabled_border", "#94a3b8", "#64748b"},
};

// One kind's panel (P), its welcome page (W) and its launcher. "@top" is the
// top of a gradient that ends in the primary colour: the kind's light colour
// in the light theme, the primary itself (a plain fill) in the dark one.
const char KIND_RULES[] = R"(
#StudioPanel[studioKind="@kind"] { background: @workspace; }
#StudioPanel[studioKind="@kind"] #StudioWorkspace { background: @workspace; }
#StudioPanel[studioKind="@kind"] #StudioHeader { background: @section; border: 1px solid @accent; border-radius: 7px; }
#StudioPanel[studioKind="@kind"] #StudioControls { background: @section; border: 1px solid @controls_border; border-radius: 7px; }
#StudioPanel[studioKind="@kind"] QGroupBox { background: @section; border-color: @accent; }
#StudioPanel[studioKind="@kind"] QGroupBox::title { color: @title; font-weight: 600; }
#StudioPanel[studioKind="@kind"] QLabel#StudioTitle { color: @title; border-bottom: 2px solid @accent; }
#StudioPanel[studioKind="@kind"] QPushButton { background: @secondary; color: @fg; border-color: @accent; border-bottom-color: @deep; }
#StudioPanel[studioKind="@kind"] QPushButton:hover { background: @secondary_hover; border-color: @light; }
#StudioPanel[studioKind="@kind"] QPushButton:pressed, #StudioPanel[studioKind="@kind"] QPushButton:checked { background: @secondary_pressed; border-color: @accent; color: @fg; }
#StudioPanel[studioKind="@kind"] QPushButton:disabled { background: @disabled; color: #94a3b8; border-color: @disabled_border; }
#StudioPanel[studioKind="@kind"] QPushButton[studioPrimary="true"] { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @top, stop:1 @primary); color: #ffffff; border-color: @accent; border-bottom-color: @deep; font-weight: 600; }
#StudioPanel[studioKind="@kind"] QPushButton[studioPrimary="true"]:hover { background: @primary_hover; color: #ffffff; border-color: @light; }
#StudioPanel[studioKind="@kind"] QPushButton[studioPrimary="true"]:pressed { background: @deep; color: #ffffff; }
#StudioPanel[studioKind="@kind"] QPushButton[studioPrimary="true"]:disabled { background: @disabled; color: #94a3b8; border-color: #64748b; }
#StudioPanel[studioKind="@kind"] QPushButton[studioMode="true"] { background: @secondary; color: @fg; border-color: @accent; border-bottom-color: @deep; }
#StudioPanel[studioKind="@kind"] QPushButton[studioMode="true"]:checked { background: @primary; color: #ffffff; border-color: @light; border-bottom-color: @deep; }
#StudioPanel[studioKind="@kind"] QTabBar::tab:selected { background: @primary; color: #ffffff; border-color: @light; }
#StudioWelcomePage[studioKind="@kind"] { background: @workspace; }
#StudioWelcomePage[studioKind="@kind"] #StudioWelcomeCard { background: @section; border: 2px solid @accent; border-radius: 14px; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeBrandingHeader, #StudioWelcomePage[studioKind="@kind"] #WelcomeBrandingRow, #StudioWelcomePage[studioKind="@kind"] #WelcomeToolRow { background: transparent; border: none; }
#StudioWelcomePage[studioKind="@kind"] QLabel { color: @fg; background: transparent; border: none; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeBrand, #StudioWelcomePage[studioKind="@kind"] #WelcomeTitle { color: @title; font-weight: bold; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeBrand { background: transparent; border: none; padding: 4px; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeDivider { color: @accent; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeStartButton, #StudioWelcomePage[studioKind="@kind"] #WelcomeCloseButton { background: @primary; color: #ffffff; border: 1px solid @accent; border-bottom: 4px solid @deep; border-radius: 10px; font-weight: bold; min-height: 39px; max-height: 39px; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeStartButton:hover, #StudioWelcomePage[studioKind="@kind"] #WelcomeCloseButton:hover { background: @primary_hover; border-color: @light; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeStartButton:pressed, #StudioWelcomePage[studioKind="@kind"] #WelcomeCloseButton:pressed { background: @deep; border-bottom-width: 1px; padding-top: 3px; }
#StudioWelcomePage[studioKind="@kind"] #WelcomeStartButton:disabled, #StudioWelcomePage[studioKind="@kind"] #WelcomeCloseButton:disabled { background: @disabled; color: #94a3b8; border-color: #64748b; }
#@launcher { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @top, stop:1 @primary); color: #ffffff; border-color: @deep; border-bottom-color: @deep; }
#@launcher:hover { background: @light; color: #ffffff; border-color: @light; }
#@launcher:pressed { background: @deep; color: #ffffff; border-color: @deep; border-bottom-width: 1px; }
#@launcher:checked { background: @primary; color: #ffffff; border: 2px solid @light; border-bottom: 3px solid @deep; }
#@launcher:disabled { background: @secondary; color: @launcher_disabled; border-color: @launcher_disabled; border-bottom-color: @launcher_disabled; }
)";

// A disabled launcher keeps a grey caption in both themes: its kind's deep
// colour on the secondary fill reads as a live button.
constexpr char LAUNCHER_DISABLED_TEXT[] = "#94a3b8";

// Rules for one main tab, chosen by the value of its studioMainTab property. Hover leaves a
// checked tab out, so the selected tab keeps its look under the pointer. Hover's border-color sets
// all four sides and so replaces the separate colour of the bottom edge too. The plain rule here
// weighs as much as the "edit" kind's :hover and :pressed button rules (one id, two attributes or
// states, one type). Where both sheets are joined, the later one wins that tie, so their order
// decides how a pressed tab looks.
const char FOLIVO_TAB_RULES[] = R"(
#StudioPanel[studioKind="edit"] QPushButton[studioMainTab="@tab"] { color: #ffffff; border-radius: 9px; font-weight: 700; background: @normal_bg; border: 2px solid @normal_border; border-bottom: 5px solid @normal_edge; }
#StudioPanel[studioKind="edit"] QPushButton[studioMainTab="@tab"]:hover:!checked { background: @hover_bg; border-color: @hover_border; }
#StudioPanel[studioKind="edit"] QPushButton[studioMainTab="@tab"]:checked { background: @checked_bg; border: 3px solid @checked_border; border-bottom: 5px solid @checked_edge; }
)";

// Must hold the same eight names as the forms table, since one template serves both tabs. A
// checked tab moves away from the plain fill in opposite directions: darker in the light theme
// ("#2563eb" to "#1e40af"), lighter in the dark one ("#1e3a8a" to "#1d4ed8"). The hover colours
// and the checked borders are equal in both themes.
constexpr ThemeColour PAGES_TAB_COLOURS[] = {
    {"normal_bg", "#2563eb", "#1e3a8a"},
    {"normal_border", "#1e40af", "#93c5fd"},
    {"normal_edge", "#1e3a8a", "#60a5fa"},
    {"hover_bg", "#3b82f6", "#3b82f6"},
    {"hover_border", "#bfdbfe", "#bfdbfe"},
    {"checked_bg", "#1e40af", "#1d4ed8"},
    {"checked_border", "#bfdbfe", "#bfdbfe"},
    {"checked_edge", "#60a5fa", "#60a5fa"},
};

// The purple counterpart of the pages table, with the same names and the same pattern: the checked
// fill is darker than the plain one in the light theme and lighter in the dark theme.
constexpr ThemeColour FORMS_TAB_COLOURS[] = {
    {"normal_bg", "#9333ea", "#581c87"},
    {"normal_border", "#6b21a8", "#d8b4fe"},
    {"normal_edge", "#581c87", "#c084fc"},
    {"hover_bg", "#a855f7", "#a855f7"},
    {"hover_border", "#e9d5ff", "#e9d5ff"},
    {"checked_bg", "#6b21a8", "#7e22ce"},
    {"checked_border", "#e9d5ff", "#e9d5ff"},
    {"checked_edge", "#c084fc", "#c084fc"},
};

// Returns the theme's colours extended by what one kind needs. `base` is taken by value, so the
// additions stay in this copy and cannot leak into the next kind's rules. None of the added names
// occurs in the theme table, so no theme colour is overwritten; a new name should keep it that
// way.
StyleColours kind_colours(const ui::StudioKind& kind, bool dark, const QString& preset, StyleColours base)
{
    const ui::StudioPalette palette = ui::studio_palette(QLatin1String(kind.kind), preset);
    // Kept in a variable because it is used twice: as the primary colour and, in the dark theme,
    // as the top of the gradient, where two equal stops give a plain fill.
    const QString primary = dark ? palette.primary_dark : palette.accent;
    // Two of these are not colours: "kind" fills the quoted value in the studioKind selectors, and
    // "launcher" is the object name behind the "#" of the launcher rules. The palette's accent,
    // deep and light are the same in both themes, but their roles change: titles and hovered
    // primary buttons take deep in the light theme and light in the dark one. The workspace,
    // section and secondary colours come in separate light and dark versions instead.
    base.insert({
        {QStringLiteral("kind"), QLatin1String(kind.kind)},
        {QStringLiteral("launcher"), QLatin1String(kind.launcher)},
        {QStringLiteral("workspace"), dark ? palette.workspace_dark : palette.workspace_light},
        {QStringLiteral("section"), dark ? palette.section_dark : palette.section_light},
        {QStringLiteral("accent"), palette.accent},
        {QStringLiteral("deep"), palette.deep},
        {QStringLiteral("light"), palette.light},
        {QStringLiteral("primary"), primary},
        {QStringLiteral("top"), dark ? primary : palette.light},
        {QStringLiteral("primary_hover"), dark ? palette.light : palette.deep},
        {QStringLiteral("title"), dark ? palette.light : palette.deep},
        {QStringLiteral("controls_border"), dark ? palette.light : palette.accent},
        {QStringLiteral("secondary"), dark ? palette.secondary_dark : palette.secondary_light},
        {QStringLiteral("secondary_hover"), dark ? palette.secondary_hover_dark : palette.secondary_hover_light},
        {QStringLiteral("secondary_pressed"),
         dark ? palette.secondary_pressed_dark : palette.secondary_pressed_light},
        {QStringLiteral("launcher_disabled"), QLatin1String(LAUNCHER_DISABLED_TEXT)},
    });
    return base;
}

}  // namespace

// The kinds' blocks have to follow the shared rules. A kind's plain button rule weighs as much as
// the shared :hover, :pressed and :disabled button rules (one id, one attribute or state, one
// type), and with equal weight the later rule wins. That is why the per-kind template repeats
// those states: a state colour added to the shared rules alone would be hidden by the kind's plain
// colour.
QString studio_styles(bool dark, const QString& preset)
{
    // Supplies only the surface and the border of the button group. The kinds' palettes are looked
    // up separately, from the preset name as it was passed in.
    const ui::ColorPreset& tint = ui::color_preset_or_ocean(preset);
    const StyleColours base = theme_column(std::begin(STUDIO_COLOURS), std::end(STUDIO_COLOURS), dark);
    // A separate copy, so the three names added next exist for the shared rules only. The per-kind
    // template cannot use "@surface", "@preset_border" or "@placement", just as the shared rules
    // cannot use a kind's colours.
    StyleColours global = base;
    // The placement colour is the light tone of the "edit" palette in both themes. It frames the
    // graphics view of that panel with 3 px while the view's studioPlacementActive property is
    // "true".
    global.insert({
        {QStringLiteral("surface"), QLatin1String(dark ? tint.dark_surface : tint.light_surface)},
        {QStringLiteral("preset_border"), QLatin1String(tint.border)},
        {QStringLiteral("placement"), ui::studio_palette(QStringLiteral("edit"), preset).light},
    });
    // Order matters inside this template as well. QSpinBox is styled twice with equal weight; the
    // second rule wins with its gradient and 55 px of right padding, while the 22 px minimum
    // height of the first remains. A pressed button keeps its height because padding and border
    // trade places: 5 + 5 px padding and 1 + 4 px border make 15 px, and pressed 8 + 5 and 1 + 1
    // make 15 px again, with the caption 3 px lower.
    QString rules = fill_style_template(STUDIO_GLOBAL_RULES, global);
    // A kind missing from this table gets no block, so its panel would show the shared rules
    // alone. The blocks do not compete with each other as long as kind and launcher names are
    // distinct, since their selectors name one or the other.
    for (const ui::StudioKind& kind : ui::STUDIO_LAUNCHERS)
        rules += fill_style_template(KIND_RULES, kind_colours(kind, dark, preset, base));
    return rules;
}

// Takes no preset: the colours of these two tabs depend on the theme alone.
QString folivo_tab_styles(bool dark)
{
    QString rules;
    // Both tuples must deduce to the same type for the braced list to compile. They do, because
    // the tab name and the table bounds are held as plain pointers, which also means the tables'
    // lengths are not part of the type.
    for (const auto& [tab, first, last] : {std::tuple{"pages", std::begin(PAGES_TAB_COLOURS), std::end(PAGES_TAB_COLOURS)},
                                           std::tuple{"forms", std::begin(FORMS_TAB_COLOURS), std::end(FORMS_TAB_COLOURS)}}) {
        // Built anew for each tab, so no colour of the pages tab can carry over to the forms tab.
        StyleColours colours = theme_column(first, last, dark);
        // The tab's name is no theme colour and so is added by hand; "pages" turns the selector
        // into studioMainTab="pages".
        colours.insert(QStringLiteral("tab"), QLatin1String(tab));
        rules += fill_style_template(FOLIVO_TAB_RULES, colours);
    }
    return rules;
}

}  // namespace cvn
