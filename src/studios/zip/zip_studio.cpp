// ZipStudio's frame: its layout and look, the next-step text, its worker and
// its close.
#include "studios/zip/zip_studio.h"

#include "cvn/ui/flow_layout.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/output_row.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/tool_heading.h"
#include "storage/zip/zip_tools.h"
#include "studios/zip/private/zip_studio_texts.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cvn {
namespace {

using zip_studio::BUNDRA;
// Both the least and the preferred height of each list, so the two cannot drift apart.
constexpr int ZIP_LIST_MIN_HEIGHT = 100;
constexpr int ZIP_CONTROLS_SPACING = 6;
// Inside a group, below the 8 px the sheet keeps under its title: tight
// enough that the panel opens without scrolling at the window's first size.
constexpr QMargins ZIP_GROUP_MARGINS(8, 4, 8, 6);

// The 10px top margin makes room for the group title, which subcontrol-origin: margin places there
// instead of inside the border.
const QString ZIP_STUDIO_STYLE = QStringLiteral(
    "QGroupBox { border: 1px solid #94a3b8; border-radius: 7px; margin-top: 10px; padding-top: 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }"
    "QListWidget, QLineEdit { border: 1px solid #94a3b8; border-radius: 4px; }");

const QString ZIP_COMPLETED_STEP =
    QStringLiteral("Finished. The left pane has been refreshed. Select more items to create or extract another ZIP.");
const QString ZIP_RUNNING_STEP =
    QStringLiteral("Please wait for the ZIP operation to finish, or press Continue in Background.");
const QString ZIP_COMPRESS_STEP =
    QStringLiteral("Click Use Left Folder, check the ZIP filename, then press Create ZIP.");
const QString ZIP_EXTRACT_STEP =
    QStringLiteral("Display the destination in the left pane, click Use Left Folder, then press Extract ZIP.");
const QString ZIP_FIRST_STEP = QStringLiteral(
    "In the left pane, select files/folders to compress and press Add Selected, "
    "or select ZIP files and press Use Selected ZIP.");

// A list that asks for no more than its least height: the scroll area sizes
// a form whose rows wrap by the height it prefers, and the list's own wish
// (192 px) would push the job's controls below the fold. The groups' stretch
// gives the lists whatever room is left.
class ZipSourceList final : public QListWidget {
public:
    ZipSourceList()
    {
        setMinimumHeight(ZIP_LIST_MIN_HEIGHT);
        // Several rows can be selected at once; remove_selected_rows() is written for that.
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    QSize sizeHint() const override { return {QListWidget::sizeHint().width(), ZIP_LIST_MIN_HEIGHT}; }
};

// The buttons come in without a parent and get the group box as theirs once the caller adds this
// row to the group's layout.
ui::FlowLayout* zip_button_row(const QList<QPushButton*>& buttons)
{
    auto* flow = new ui::FlowLayout;
    for (QPushButton* button : buttons)
        flow->addWidget(button);
    return flow;
}

}  // namespace

ZipStudio::ZipStudio(StudioHost& host, QWidget* parent, bool embedded)
    : StudioPanel(ZIP_KIND, parent, embedded)
    , host_(host)
{
    setWindowTitle(BUNDRA);
    // Must come before the accent and the instructions: both work on widgets that are null until
    // build_layout() has made them.
    build_layout();
    setStyleSheet(ZIP_STUDIO_STYLE);
    ui::apply_studio_accent(this, ZIP_KIND, {btn_compress, btn_extract}, progress_bar);
    // With no job and both lists empty this shows ZIP_FIRST_STEP.
    update_instructions();
}

ZipStudio::~ZipStudio() = default;

// Puts everything into one scroll area, so a low window scrolls instead of cutting off controls.
// The widgets are made without parents and get them from the layouts they are added to, so the
// member pointers own nothing.
void ZipStudio::build_layout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The controls follow the viewport's width, so the button rows wrap to fit; the horizontal
    // scroll bar is off and could not reveal a cut-off button.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("StudioControls"));
    scroll->setWidget(controls);
    auto* layout = new QVBoxLayout(controls);
    layout->setSpacing(ZIP_CONTROLS_SPACING);

    layout->addWidget(ui::tool_heading(BUNDRA, QStringLiteral("Archive Tools")));
    instructions = new ui::StudioInstructionBox;
    layout->addWidget(instructions);
    // In this column only the two groups have a stretch, and an equal one, so spare height is
    // shared between them and does not spread the heading or the bottom row.
    layout->addWidget(compress_group(), 1);
    layout->addWidget(extract_group(), 1);

    // OutputRow arranges these three, while the members stay in use here: use_left_output_folder()
    // writes the folder's text and compress() reads the name.
    output_folder = new QLineEdit;
    btn_use_left = new QPushButton;
    zip_name = new QLineEdit;
    layout->addWidget(new ui::OutputRow(output_folder, btn_use_left, zip_name));
    progress_bar = new ui::GlassProgressBar;
    // Puts the new bar into the state worker_finished() leaves it in, so an idle panel looks the
    // same before the first job and after it.
    progress_bar->finish();
    layout->addWidget(progress_bar);

    auto* bottom = new QHBoxLayout;
    status_label = new QLabel(QStringLiteral("Ready"));
    // The label shows text that comes from the worker; plain format keeps characters such as < and
    // & from being read as markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setWordWrap(true);
    btn_background = new QPushButton(QStringLiteral("Continue in Background"));
    // start() enables it and zip_operation_done() disables it again, so it can be pressed only
    // between a job's start and its reported end.
    btn_background->setEnabled(false);
    btn_close = new QPushButton(QStringLiteral("Close"));
    bottom->addWidget(status_label, 1);
    bottom->addWidget(btn_background);
    bottom->addWidget(btn_close);
    layout->addLayout(bottom);

    connect(btn_use_left, &QPushButton::clicked, this, &ZipStudio::use_left_output_folder);
    // One signal passed on as another: the panel does not hide itself but leaves that to whoever
    // listens.
    connect(btn_background, &QPushButton::clicked, this, &ZipStudio::backgroundRequested);
    // Goes through closeEvent(), so the button asks the same question as any other way of closing
    // the panel.
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
}

// Fills the compress members and returns the box without a parent; build_layout() adds it to the
// column, which gives it one.
QWidget* ZipStudio::compress_group()
{
    auto* group = new QGroupBox(QStringLiteral("Compress files and folders"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(ZIP_GROUP_MARGINS);
    compress_list = new ZipSourceList;
    btn_add_selected = new QPushButton(QStringLiteral("Add Selected from Left Pane"));
    btn_remove_compress = new QPushButton(QStringLiteral("Remove"));
    btn_clear_compress = new QPushButton(QStringLiteral("Clear"));
    btn_compress = new QPushButton(QStringLiteral("Create ZIP"));
    layout->addWidget(compress_list, 1);
    layout->addLayout(zip_button_row({btn_add_selected, btn_remove_compress, btn_clear_compress, btn_compress}));
    connect(btn_add_selected, &QPushButton::clicked, this, &ZipStudio::add_left_selection);
    connect(btn_remove_compress, &QPushButton::clicked, this, &ZipStudio::remove_compress);
    connect(btn_clear_compress, &QPushButton::clicked, this, &ZipStudio::clear_compress);
    connect(btn_compress, &QPushButton::clicked, this, &ZipStudio::compress);
    return group;
}

QWidget* ZipStudio::extract_group()
{
    auto* group = new QGroupBox(QStringLiteral("Extract ZIP"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(ZIP_GROUP_MARGINS);
    extract_list = new ZipSourceList;
    // Only the text before a choice; use_left_output_folder() replaces it once a folder is set.
    destination_label = new QLabel(QStringLiteral("Destination: current folder in the left pane"));
    destination_label->setWordWrap(true);
    btn_select_zip = new QPushButton(QStringLiteral("Use Selected ZIP from Left Pane"));
    btn_remove_extract = new QPushButton(QStringLiteral("Remove"));
    btn_clear_extract = new QPushButton(QStringLiteral("Clear"));
    btn_extract = new QPushButton(QStringLiteral("Extract ZIP"));
    layout->addWidget(extract_list, 1);
    layout->addWidget(destination_label);
    layout->addLayout(zip_button_row({btn_select_zip, btn_remove_extract, btn_clear_extract, btn_extract}));
    connect(btn_select_zip, &QPushButton::clicked, this, &ZipStudio::select_zip);
    connect(btn_remove_extract, &QPushButton::clicked, this, &ZipStudio::remove_extract);
    connect(btn_clear_extract, &QPushButton::clicked, this, &ZipStudio::clear_extract);
    connect(btn_extract, &QPushButton::clicked, this, &ZipStudio::extract);
    return group;
}

QThread* ZipStudio::worker() const
{
    return worker_;
}

// Narrower than worker(): once zip_operation_done() has set job_ended_, the pointer stays set
// until the thread finishes, but the instructions must no longer tell the user to wait.
bool ZipStudio::job_running() const
{
    return worker_ && !job_ended_;
}

// The first match wins, so with two items to compress and one archive to extract the text is about
// Create ZIP. `completed` is not remembered: the next change to a list calls this without it and
// the finished text gives way to a next step.
void ZipStudio::update_instructions(bool completed)
{
    QString step = ZIP_FIRST_STEP;
    if (completed)
        step = ZIP_COMPLETED_STEP;
    else if (job_running())
        step = ZIP_RUNNING_STEP;
    else if (!compress_items_.isEmpty())
        step = ZIP_COMPRESS_STEP;
    else if (!extract_sources_.isEmpty())
        step = ZIP_EXTRACT_STEP;
    instructions->set_instruction(step);
}

// Asked of the host anew at each call, so a caller that needs a location and a path that belong
// together takes one copy and reads both from it.
PaneState ZipStudio::left_state() const
{
    return host_.pane_state(PaneId::Left);
}

void ZipStudio::closeEvent(QCloseEvent* event)
{
    // Refused up front, so that both early returns below leave the panel open; only the last path
    // accepts.
    event->ignore();
    const ui::Answer answer = host_.prompts().question(
        QStringLiteral("Close Bundra"), QStringLiteral("Current work will be lost. Continue to close?"), ui::Answer::No);
    // Compared with Yes and not with No, so any other answer keeps the panel open too.
    if (answer != ui::Answer::Yes)
        return;
    // The job cannot be stopped: leaving sends it to the background.
    if (worker_) {
        // The test is on worker_, not job_running(), so it also covers a thread that has reported
        // its end but not finished. The worker is a child of this panel, and a QThread must not be
        // destroyed while it runs.
        Q_EMIT backgroundRequested();
        return;
    }
    event->accept();
    // Sent only for an accepted close, not for a declined one or one turned into a background run.
    if (embedded())
        Q_EMIT embeddedClosed();
}

}  // namespace cvn
