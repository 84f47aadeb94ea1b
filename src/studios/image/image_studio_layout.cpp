// Pixory's widgets: the heading and comparison preview above, the scrolling
// controls below.
#include "studios/image/image_studio.h"

#include "cvn/ui/content_sizer.h"
#include "cvn/ui/flow_layout.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/labeled_control.h"
#include "cvn/ui/output_row.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_check_box.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_metrics.h"
#include "cvn/ui/studio_spin_box.h"
#include "cvn/ui/studio_workspace.h"
#include "cvn/ui/wheel_guard.h"
#include "studios/image/image_comparison_view.h"
#include "studios/image/image_formats.h"
#include "window/studio_host/studio_kinds.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cvn {

namespace {

// Shares of the height, not pixels: with 1000 pixels to divide, the preview gets about 570 and the
// controls 430, as far as their minimum sizes allow.
constexpr int WORKSPACE_STRETCH = 57;
constexpr int CONTROLS_STRETCH = 43;
constexpr int FLOW_SPACING = 12;
// The upper limits of ResizeSettings; they must change together with the ranges stated there.
constexpr int MAX_SIDE = 50'000;
constexpr int MAX_PERCENTAGE = 1'000;

ui::StudioSpinBox* spin_box(int minimum, int maximum, int value, const QString& suffix)
{
    auto* box = new ui::StudioSpinBox;
    // The range has to come before the value: a QSpinBox starts with 0 to 99, and 1920 would be
    // cut to 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

QComboBox* drop_down(const QStringList& items)
{
    auto* box = new QComboBox;
    // Filling an empty QComboBox selects its first item, so the order of `items` sets the default.
    box->addItems(items);
    return box;
}

QWidget* labeled(const QString& label, QWidget* field)
{
    // The width is taken from the field as it stands, so its items, range and suffix are set
    // before it is labeled.
    return ui::labeled_control(label, field, ui::content_width(field));
}

}  // namespace

// Creates the widgets the rest of the panel uses through its public pointers, so it must run once,
// before other methods touch them. The row helpers fill those pointers as they build, and the
// signals are connected after the last row exists. Qt's parent ownership takes over the widgets as
// they are placed in layouts, so nothing is deleted by hand.
void ImageStudio::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);

    const ui::StudioWorkspace workspace =
        ui::studio_workspace(QString::fromLatin1(TITLE), QStringLiteral("Image Tools"));
    preview = new ImageComparisonView;
    workspace.layout->addWidget(preview, 1);
    outer->addWidget(workspace.widget, WORKSPACE_STRETCH);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the controls follow the width of the view. With the horizontal bar off, the flow rows
    // have to wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("StudioControls"));
    auto* layout = new QVBoxLayout(controls);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    layout->addWidget(_source_row());
    layout->addWidget(_resize_row());
    layout->addWidget(_format_row());
    output_dir = new QLineEdit;
    filename = new QLineEdit;
    // The row is handed the two line edits, which stay reachable as members; its button is fetched
    // through output_row->button() below.
    output_row = new ui::OutputRow(output_dir, new QPushButton, filename);
    layout->addWidget(output_row);
    instruction_box = new ui::StudioInstructionBox;
    layout->addWidget(instruction_box);
    progress_bar = new ui::GlassProgressBar;
    // No run is under way yet, so the bar starts out finished.
    progress_bar->finish();
    layout->addWidget(progress_bar);
    layout->addWidget(_status_row());
    // Takes up spare height below the last row, so the rows stay together at the top.
    layout->addStretch();
    // Done after the layout is in place, as QScrollArea requires for the widget to show and size
    // properly.
    scroll->setWidget(controls);
    outer->addWidget(scroll, CONTROLS_STRETCH);

    // A new row goes through preview_current_image(), which drops the cached picture; the settings
    // below call update_preview(), which reuses it.
    connect(files, &QListWidget::currentRowChanged, this, &ImageStudio::preview_current_image);
    connect(btn_add_selected, &QPushButton::clicked, this, &ImageStudio::add_explorer_selection);
    connect(btn_remove, &QPushButton::clicked, this, &ImageStudio::remove_selected);
    connect(btn_clear, &QPushButton::clicked, this, &ImageStudio::clear_files);
    // Two things follow a new mode: other controls become usable, and the previewed size changes.
    connect(mode, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        mode_changed(text);
        update_preview();
    });
    // These decide the new size, so they redraw the preview. Format and quality are not connected,
    // as the size does not depend on them.
    for (QSpinBox* box : {static_cast<QSpinBox*>(width_spin), static_cast<QSpinBox*>(height_spin),
                          static_cast<QSpinBox*>(percentage)})
        connect(box, &QSpinBox::valueChanged, this, &ImageStudio::update_preview);
    connect(preserve, &QCheckBox::toggled, this, &ImageStudio::update_preview);
    connect(output_row->button(), &QPushButton::clicked, this, &ImageStudio::use_left_output_folder);
    connect(btn_process, &QPushButton::clicked, this, &ImageStudio::process);
    // Goes through closeEvent(), so the button meets the same question and the same waits as
    // closing the window.
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);

    ui::apply_studio_accent(this, IMAGE_KIND, {btn_process}, progress_bar);
    ui::guard_wheel(controls);
    // The list is still empty, so this shows the hint to select an image.
    preview_current_image();
}

QWidget* ImageStudio::_source_row()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    files = new QListWidget;
    files->setFixedHeight(ui::STUDIO_FILE_LIST_HEIGHT);
    // Several rows can be marked and removed in one step; the preview follows the single current
    // row.
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(files, 1);
    btn_add_selected = new QPushButton(QStringLiteral("Add Selected"));
    btn_remove = new QPushButton(QStringLiteral("Remove"));
    btn_clear = new QPushButton(QStringLiteral("Clear"));
    for (QPushButton* button : {btn_add_selected, btn_remove, btn_clear})
        layout->addWidget(button);
    return row;
}

// The starting values are set before _build() connects the signals, so no preview is drawn while
// other widgets are still missing.
QWidget* ImageStudio::_resize_row()
{
    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row);
    flow->setSpacing(FLOW_SPACING);
    // "Pixels" comes first and is the default. The worker and the panel compare these words
    // exactly, so they are not free to be reworded or translated here.
    mode = drop_down({QStringLiteral("Pixels"), QStringLiteral("Percentage")});
    // 0 is allowed and means the side is not given. With the starting box and the aspect kept, a
    // 1280 × 720 image stays as it is.
    width_spin = spin_box(0, MAX_SIDE, 1920, QStringLiteral(" px"));
    height_spin = spin_box(0, MAX_SIDE, 1080, QStringLiteral(" px"));
    // Starts at 1, since a scale of 0 would leave no image; unlike the sides, 0 has no special
    // meaning here.
    percentage = spin_box(1, MAX_PERCENTAGE, 50, QStringLiteral(" %"));
    preserve = new ui::StudioCheckBox(QStringLiteral("Keep Aspect Ratio"));
    preserve->setChecked(true);
    flow->addWidget(labeled(QStringLiteral("Resize:"), mode));
    flow->addWidget(labeled(QStringLiteral("Width:"), width_spin));
    flow->addWidget(labeled(QStringLiteral("Height:"), height_spin));
    flow->addWidget(labeled(QStringLiteral("Scale:"), percentage));
    flow->addWidget(preserve);
    return row;
}

QWidget* ImageStudio::_format_row()
{
    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row);
    flow->setSpacing(FLOW_SPACING);
    QStringList formats{QString::fromLatin1(KEEP_ORIGINAL)};
    // The worker refuses a word that is neither KEEP_ORIGINAL nor a key of FORMAT_SUFFIXES, so a
    // new entry needs its suffix there too.
    formats << QStringLiteral("JPEG") << QStringLiteral("PNG") << QStringLiteral("WEBP") << QStringLiteral("TIFF");
    output_format = drop_down(formats);
    quality = spin_box(1, 100, 90, {});
    quality->setToolTip(QStringLiteral("Quality for JPEG and WebP output"));
    QWidget* quality_field = labeled(QStringLiteral("Quality:"), quality);
    // The flow puts each item at the top of its line: as tall as the field,
    // the hint stands level with the field's text.
    auto* quality_hint = new QLabel(QStringLiteral("JPEG / WebP"));
    quality_hint->setObjectName(QStringLiteral("QualityHint"));
    quality_hint->setMinimumHeight(quality_field->sizeHint().height());
    flow->addWidget(labeled(QStringLiteral("Format:"), output_format));
    flow->addWidget(quality_field);
    flow->addWidget(quality_hint);
    return row;
}

QWidget* ImageStudio::_status_row()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    status_label = new QLabel(QStringLiteral("Ready"));
    // File names can appear in the messages; as plain text, a name containing "<b>" is shown as
    // written instead of being read as markup.
    status_label->setTextFormat(Qt::PlainText);
    // A long message breaks into lines rather than forcing the panel wider.
    status_label->setWordWrap(true);
    layout->addWidget(status_label, 1);
    btn_process = new QPushButton(QStringLiteral("Process Images"));
    btn_close = new QPushButton(QStringLiteral("Close"));
    layout->addWidget(btn_process);
    layout->addWidget(btn_close);
    return row;
}

}  // namespace cvn
