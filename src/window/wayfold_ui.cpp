/*
 * Builds the widgets of the frameless window once, from the constructor, and later restyles them
 * in place when the colour preset or the theme changes. Construction runs from top to bottom:
 * title bar, top row, pane splitter, bottom row, and the style sheet last. `color_preset` and
 * `dark_mode` are the shared state behind the sheet, so they must be assigned before
 * apply_stylesheet runs. A preset change passes through set_color_preset, which updates swatches,
 * sheet and Studio accents together. The theme's branding is a separate step that relies on the
 * title bar and the brand label being there already.
 */
#include "window/wayfold_ui.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/color_preset_button.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_tool_button.h"
#include "cvn/ui/theme.h"
#include "cvn/ui/toggle_switch.h"
#include "cvn/version.h"
#include "window/look/window_style.h"
#include "window/title_bar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace cvn {
namespace {

// These two are a floor for the percentage caps below, not for the request: a smaller requested
// size is kept as it is.
constexpr int MIN_WINDOW_WIDTH = 720;
constexpr int MIN_WINDOW_HEIGHT = 520;
constexpr int SCREEN_WIDTH_PERCENT = 94;
constexpr int SCREEN_HEIGHT_PERCENT = 88;

// Boxes handed to the artwork as width and height when it is asked for a wordmark or a logo.
constexpr QSize TITLE_WORDMARK_BOX{420, 20};
constexpr QSize BRAND_LOGO_BOX{90, 24};
constexpr int TOOL_ICON_SIZE = 20;
// Between the operation name and the time left, so the two never read as one.
constexpr int OPERATION_HEADER_SPACING_PX = 6;
const QString STUDIO_GROUP_CAPTION = QStringLiteral("Integrated-Tools");

// Preset name, swatch colour, ring colour; in the order the swatches stand.
// Small buttons of the bottom row: their own sheet wins over the window's 30 px.
const QString CANCEL_BUTTON_STYLE =
    QStringLiteral("QPushButton { min-height: 14px; max-height: 14px; padding: 0 2px; font-size: 11px; }");
const QString RETRY_BUTTON_STYLE =
    QStringLiteral("QPushButton { min-height: 14px; max-height: 14px; padding: 0 3px; font-size: 11px; }");

QLabel* fixed_height_label(const QString& text, const QString& object_name, int height, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setFixedHeight(height);
    return label;
}

}  // namespace

// On a free area of 1366 x 728 the caps are 1284 and 640, so a request of 1450 x 800 becomes 1284
// x 640. On 1920 x 1040 they are 1804 and 915, and the same request passes unchanged.
QRect fit_to_available_screen(QSize requested, const QRect& available)
{
    // Multiplying before dividing matters in integers, since 94 / 100 alone would be 0. On an area
    // 700 wide the share is 658 and the floor lifts the cap to 720, so a window that wide sticks
    // out by about 10 pixels on each side once centred.
    const int cap_width = std::max(MIN_WINDOW_WIDTH, available.width() * SCREEN_WIDTH_PERCENT / 100);
    const int cap_height = std::max(MIN_WINDOW_HEIGHT, available.height() * SCREEN_HEIGHT_PERCENT / 100);
    QRect placed(QPoint(), QSize(std::min(requested.width(), cap_width), std::min(requested.height(), cap_height)));
    placed.moveCenter(available.center());
    return placed;
}

// `artwork_` is a reference, bound here for the window's whole life, and it must be bound before
// setup_ui, which already fetches the logo and the launcher icons through it.
WayfoldUI::WayfoldUI(QWidget* parent, ui::BrandingArtwork* artwork)
    : QWidget(parent), artwork_(artwork ? *artwork : ui::shared_branding())
{
    setup_ui();
}

void WayfoldUI::resize_to_available_screen(int width, int height)
{
    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen there is nothing to clamp to or centre on, so the size is taken as
    // requested and the position is left alone.
    if (!screen) {
        resize(width, height);
        return;
    }
    const QRect available = screen->availableGeometry();
    resize(fit_to_available_screen(QSize(width, height), available).size());
    // Only the size comes from the fitted rectangle. The position is worked out again from the
    // frame, because move() places a window by its frame, which can be larger than its contents.
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void WayfoldUI::setup_ui()
{
    // Has to come before build_top_row, which checks the swatch whose name equals this value.
    color_preset = QStringLiteral("ocean");
    setObjectName(QStringLiteral("WayfoldRoot"));
    setWindowTitle(window_title());
    // Set while the window is still hidden, since changing window flags on a visible widget hides
    // it.
    setWindowFlag(Qt::FramelessWindowHint);
    resize_to_available_screen(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(8, 0, 8, 8);
    // The title bar gets a way to fetch its wordmark rather than a picture, so it can ask again
    // for the other theme. The callback uses `artwork_` through `this`; as a child of the window,
    // the title bar goes with it.
    title_bar = new TitleBar(this, [this](bool dark) {
        return artwork_.corvane_wordmark(TITLE_WORDMARK_BOX.width(), TITLE_WORDMARK_BOX.height(), dark);
    });
    main_layout->addWidget(title_bar);
    main_layout->addLayout(build_top_row());
    build_pane_splitter();
    // The only stretch in this layout, so the panes take the spare height while the rows around
    // them keep theirs.
    main_layout->addWidget(pane_splitter, 1);
    main_layout->addLayout(build_bottom_row());

    apply_stylesheet();
}

QString WayfoldUI::light_stylesheet(const QString& preset)
{
    return window_stylesheet(false, preset);
}

QString WayfoldUI::dark_stylesheet(const QString& preset)
{
    return window_stylesheet(true, preset);
}

// Rebuilds the whole sheet from the two fields as they are now; a caller changes the field first
// and then calls this.
void WayfoldUI::apply_stylesheet()
{
    setStyleSheet(dark_mode ? dark_stylesheet(color_preset) : light_stylesheet(color_preset));
}

void WayfoldUI::set_color_preset(const QString& name, bool persist)
{
    // Checked before anything is touched, so an unknown name can neither uncheck the swatches nor
    // reach the store.
    if (!ui::find_color_preset(name))
        return;
    color_preset = name;
    // Set on the application and not on the window, so that it can be read without a pointer to
    // this window.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty(ui::COLOR_PRESET_PROPERTY, name);
    // Comparing every key leaves exactly the chosen swatch checked, whether the change came from a
    // click or from code. setChecked does not emit clicked, so this loop does not call back into
    // set_color_preset.
    for (auto swatch = preset_buttons.cbegin(); swatch != preset_buttons.cend(); ++swatch)
        swatch.value()->setChecked(swatch.key() == name);
    apply_stylesheet();
    // The accent sits in a property of each bar and not in the window's sheet, so the new sheet
    // alone would leave open Studios in the old colour.
    retint_studio_accents();
    if (persist)
        store_color_preset(name);
}

void WayfoldUI::store_color_preset(const QString&) {}

void WayfoldUI::retint_studio_accents()
{
    // The search goes by object name through the whole tree below the window, so a Studio panel is
    // found however deep it sits, and renaming that object would silently end the retinting.
    const QList<QWidget*> panels = findChildren<QWidget*>(QStringLiteral("StudioPanel"));
    for (QWidget* panel : panels) {
        const QString kind = panel->property("studioKind").toString();
        const bool known = std::any_of(ui::STUDIO_LAUNCHERS.cbegin(), ui::STUDIO_LAUNCHERS.cend(),
                                       [&kind](const ui::StudioKind& studio) { return kind == QLatin1String(studio.kind); });
        // A panel whose kind is missing or not among the launchers is passed over, so the palette
        // is asked only for kinds from that list.
        if (!known)
            continue;
        const QString accent = ui::studio_palette(kind, color_preset).accent;
        const QList<QProgressBar*> bars = panel->findChildren<QProgressBar*>();
        for (QProgressBar* bar : bars) {
            // The property is both marker and value: a bar with an empty one never asked for an
            // accent and keeps its normal look.
            if (bar->property("studioAccent").toString().isEmpty())
                continue;
            bar->setProperty("studioAccent", accent);
            // Changing a dynamic property does not schedule a repaint by itself.
            bar->update();
        }
    }
}

QHBoxLayout* WayfoldUI::build_top_row()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);

    actions_button = new QPushButton(QStringLiteral("Actions"), this);
    actions_button->setObjectName(QStringLiteral("ActionsButton"));
    actions_button->setAccessibleName(QStringLiteral("Actions"));
    actions_button->setToolTip(QStringLiteral("Settings, Cloud Trash, Open-source components, Restart and Exit"));
    build_actions_menu();
    row->addWidget(actions_button);
    // Takes the spare width, which keeps the Actions button at the left edge and moves the
    // switches and swatches to the right.
    row->addStretch(1);

    auto* dark_mode_label = new QLabel(QStringLiteral("Dark Mode"), this);
    dark_mode_label->setObjectName(QStringLiteral("DarkModeLabel"));
    row->addWidget(dark_mode_label);
    btn_darkmode = new ui::ToggleSwitch(this);
    btn_darkmode->setObjectName(QStringLiteral("DarkModeSwitch"));
    row->addWidget(btn_darkmode);

    auto_launch_label = new QLabel(QStringLiteral("Auto Launch"), this);
    // Shares its object name with the dark mode caption, so one style rule by that name covers
    // both. A lookup by this name can return either label; use the `auto_launch_label` pointer
    // instead.
    auto_launch_label->setObjectName(QStringLiteral("DarkModeLabel"));
    auto_launch_label->setToolTip(QLatin1String(platform::AUTO_LAUNCH_CAPTION_TOOLTIP));
    row->addWidget(auto_launch_label);
    btn_windows_startup = new ui::ToggleSwitch(this);
    btn_windows_startup->setObjectName(QStringLiteral("WindowsStartupSwitch"));
    btn_windows_startup->setAccessibleName(QStringLiteral("Auto Launch"));
    btn_windows_startup->setToolTip(QLatin1String(platform::AUTO_LAUNCH_SWITCH_TOOLTIP));
    row->addWidget(btn_windows_startup);

    for (const ui::ColorPreset& preset : ui::COLOR_PRESETS) {
        const QString name = QLatin1String(preset.name);
        auto* button = new ui::ColorPresetButton(name, this);
        button->setChecked(name == color_preset);
        // The name is captured by value because it ends with the loop pass. The call leaves
        // `persist` at its default of true, so a click also stores the preset.
        connect(button, &QPushButton::clicked, this, [this, name] { set_color_preset(name); });
        // The map sorts by name, so the order of the swatches on screen comes from the preset list
        // and the layout, not from here.
        preset_buttons.insert(name, button);
        row->addWidget(button);
    }
    return row;
}

// Needs `actions_button` to exist, as the menu is its child; setMenu does not take ownership, so
// that parent is what frees the menu. The actions are only created here and stored, without being
// connected to anything.
void WayfoldUI::build_actions_menu()
{
    actions_menu = new QMenu(actions_button);
    action_settings = actions_menu->addAction(QStringLiteral("Settings"));
    trash_menu = actions_menu->addMenu(QStringLiteral("Cloud Trash"));
    action_restore_trash = trash_menu->addAction(QStringLiteral("Restore All…"));
    action_delete_trash = trash_menu->addAction(QStringLiteral("Permanently Delete All…"));
    actions_menu->addSeparator();
    action_open_source = actions_menu->addAction(QStringLiteral("Open-source components…"));
    actions_menu->addSeparator();
    action_restart = actions_menu->addAction(QStringLiteral("Restart…"));
    action_exit = actions_menu->addAction(QStringLiteral("Exit…"));
    actions_button->setMenu(actions_menu);
}

QHBoxLayout* WayfoldUI::build_bottom_row()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    status_label = new ui::ProcessStatusLabel(this);
    // Ignored makes the layout disregard the text's own width, so a long status message cannot
    // widen the window or push the boxes on its right; the stretch below gives the label whatever
    // room is left.
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_label->setMinimumWidth(0);
    row->addWidget(status_label, 1);
    row->addWidget(build_operation_box());
    row->addWidget(build_studio_group());
    return row;
}

QFrame* WayfoldUI::build_operation_box()
{
    operation_box = new QFrame(this);
    operation_box->setObjectName(QStringLiteral("OperationProgressBox"));
    operation_box->setMinimumWidth(310);
    operation_box->setMaximumWidth(350);
    // The rows add up to 2 + 14 + 1 + 18 + 2 = 37 of these 38 pixels, so a taller label or button
    // needs a taller box as well.
    operation_box->setFixedHeight(38);
    auto* layout = new QVBoxLayout(operation_box);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(1);

    auto* header = new QHBoxLayout;
    // The name gives way to the time left, never the other way round.
    header->setSpacing(OPERATION_HEADER_SPACING_PX);
    operation_label = new ui::ElidedPathLabel(operation_box, Qt::ElideRight);
    operation_label->setObjectName(QStringLiteral("OperationProgressLabel"));
    operation_label->setFixedHeight(14);
    operation_label->setText(QStringLiteral("No active process"));
    operation_eta_label =
        fixed_height_label(QStringLiteral("Ready"), QStringLiteral("OperationEtaLabel"), 14, operation_box);
    header->addWidget(operation_label, 1);
    header->addWidget(operation_eta_label);
    layout->addLayout(header);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(5);
    operation_progress = new QProgressBar(operation_box);
    operation_progress->setObjectName(QStringLiteral("OperationProgressBar"));
    operation_progress->setFixedHeight(12);
    operation_progress->setRange(0, 100);
    operation_progress->setValue(0);
    // The format holds no placeholder, so the bar shows this word whatever its value is, until
    // another format is set.
    operation_progress->setFormat(QStringLiteral("Ready"));
    controls->addWidget(operation_progress, 1);

    btn_cancel_process = new QPushButton(QStringLiteral("Cancel"), operation_box);
    btn_cancel_process->setObjectName(QStringLiteral("CancelProcessButton"));
    btn_cancel_process->setFixedSize(60, 18);
    btn_cancel_process->setStyleSheet(CANCEL_BUTTON_STYLE);
    btn_cancel_process->setToolTip(QStringLiteral(
        "Stop at the next safe point. A pending network request may need to finish or time out."));
    // Keeps its room while hidden, so the bar does not jump when it shows.
    QSizePolicy keeps_room = btn_cancel_process->sizePolicy();
    keeps_room.setRetainSizeWhenHidden(true);
    btn_cancel_process->setSizePolicy(keeps_room);
    btn_cancel_process->hide();
    btn_cancel_cloud_open = btn_cancel_process;
    controls->addWidget(btn_cancel_process);

    btn_retry_cloud = new QPushButton(QStringLiteral("Retry live cloud"), operation_box);
    btn_retry_cloud->setFixedHeight(18);
    btn_retry_cloud->setStyleSheet(RETRY_BUTTON_STYLE);
    // Unlike Cancel, this button gives up its room while hidden, so the progress bar becomes
    // shorter when it appears.
    btn_retry_cloud->hide();
    controls->addWidget(btn_retry_cloud);
    layout->addLayout(controls);
    return operation_box;
}

QFrame* WayfoldUI::build_studio_group()
{
    studio_group = new QFrame(this);
    studio_group->setObjectName(QStringLiteral("StudioButtonGroup"));
    studio_group->setFixedHeight(38);
    auto* layout = new QHBoxLayout(studio_group);
    // The vertical margins leave 38 - 3 - 5 = 30 pixels, enough for the logo box of 24 and the
    // tool icons of 20.
    layout->setContentsMargins(7, 3, 7, 5);
    layout->setSpacing(5);

    studio_brand_label = new QLabel(STUDIO_GROUP_CAPTION, studio_group);
    studio_brand_label->setObjectName(QStringLiteral("StudioGroupLabel"));
    // Starts with the light variant, in step with the initial `dark_mode`. The label must exist by
    // now, because show_studio_brand writes straight to it.
    show_studio_brand(artwork_.integrated_tools_logo(BRAND_LOGO_BOX.width(), BRAND_LOGO_BOX.height(), false));
    layout->addWidget(studio_brand_label);

    // One name serves as both the button's name and the key of its icon, while the object name is
    // separate. Each call appends to the layout, so the order of the calls below is the order on
    // screen.
    const auto launcher = [this, layout](const char* tool, const char* object_name) {
        const QString name = QLatin1String(tool);
        auto* button = new ui::StudioToolButton(name, artwork_.tool_icon_pixmap(name, TOOL_ICON_SIZE), studio_group);
        button->setObjectName(QLatin1String(object_name));
        // The Studios are not part of this build yet.
        button->setEnabled(false);
        layout->addWidget(button);
        return button;
    };
    btn_document_tool = launcher("Shiftly", "DocumentToolButton");
    btn_image_tool = launcher("Pixory", "ImageToolButton");
    btn_edit_tool = launcher("Folivo", "EditToolButton");
    btn_archive_tool = launcher("Bundra", "ArchiveToolButton");
    btn_archive_tool->setToolTip(QStringLiteral("Compress the current selection to ZIP"));
    btn_calc_tool = launcher("Tallyo", "CalcToolButton");
    return studio_group;
}

// A QLabel holds either a text or a pixmap, and setting one drops the other, so the call made last
// in each branch decides what is seen. The caption is the fallback when the artwork returns a null
// pixmap.
void WayfoldUI::show_studio_brand(const QPixmap& logo)
{
    if (logo.isNull()) {
        studio_brand_label->setPixmap(QPixmap());
        studio_brand_label->setText(STUDIO_GROUP_CAPTION);
        return;
    }
    studio_brand_label->setText(QString());
    studio_brand_label->setPixmap(logo);
    // A pixmap carries no words, so assistive tools need the name spelled out.
    studio_brand_label->setAccessibleName(QStringLiteral("CVN Integrated Tools"));
}

// Leaves `dark_mode` and the style sheet untouched: a full change of theme also has to assign the
// field and call apply_stylesheet. It may run repeatedly, since each call fetches the logo for the
// given theme again.
void WayfoldUI::set_branding_dark_mode(bool dark)
{
    title_bar->set_dark_mode(dark);
    // Studio widgets read the theme from the window without knowing its class.
    setProperty(ui::DARK_MODE_PROPERTY, dark);
    ui::StudioInstructionBox::set_dark_mode_below(this, dark);
    show_studio_brand(artwork_.integrated_tools_logo(BRAND_LOGO_BOX.width(), BRAND_LOGO_BOX.height(), dark));
}

}  // namespace cvn
