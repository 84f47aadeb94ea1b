// Folivo's layout, its close and its shut-down.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/import_worker.h"
#include "cvn/pdf/preview_worker.h"
#include "cvn/ui/content_sizer.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/output_row.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "cvn/ui/tool_heading.h"
#include "studios/pdf_edit/page_thumbnail.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/save_worker.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "studios/studio_prompts.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace cvn::studios {
namespace {

constexpr int PAGE_LIST_WIDTH = 110;
constexpr int CONTROLS_MIN_HEIGHT = 150;
constexpr QSize STANDALONE_SIZE{900, 800};

QPushButton* top_control(QPushButton* button)
{
    button->setProperty("studioTopControl", true);
    return button;
}

}  // namespace

// The history comes first, then the widgets with their connections, and the given files last, when
// the controls they may touch exist.
PdfEditStudio::PdfEditStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded,
                             PdfEditJobs jobs)
    : StudioPanel(EDIT_KIND, parent, embedded)
    , explorer_parent_(host)
    , imports_(std::move(jobs.converter))
    , previews_(std::move(jobs.preview_worker))
{
    setWindowTitle(QString::fromLatin1(TITLE));
    prompts_ = studio_prompts(explorer_parent_, this, own_prompts_);
    history_ = new QUndoStack(this);
    // Qt accepts an undo limit only while the stack is empty, so it is set before a command can be
    // pushed.
    history_->setUndoLimit(UNDO_LIMIT);
    // Never inside the event that pushed the command: its item may be the
    // one that reported the change.
    connect(history_, &QUndoStack::indexChanged, this, [this] { QTimer::singleShot(0, this, &PdfEditStudio::redraw); });
    build_layout();
    if (!embedded)
        resize(STANDALONE_SIZE);
    // The application can quit without closing or deleting this panel first, so the quit stops the
    // threads as well.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PdfEditStudio::shutdown);
    redraw();
    add_paths(files);
}

PdfEditStudio::~PdfEditStudio()
{
    // The workers must have ended before the members go: destroying a QThread that still runs
    // aborts the program.
    shutdown();
}

// Stacks the heading, the workspace and the controls from top to bottom. The signals are connected
// at the end, because their senders and receivers come from different sections and from
// build_controls().
void PdfEditStudio::build_layout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    root->addWidget(ui::tool_heading(QString::fromLatin1(TITLE), QStringLiteral("PDF Pages & Fill/Sign")));

    auto* heading = new QHBoxLayout;
    // Without a host there is no explorer selection to fetch, so the button is not created; code
    // that uses btn_add_selected has to allow for that.
    if (explorer_parent_) {
        btn_add_selected = top_control(new QPushButton(QStringLiteral("Add selected files")));
        heading->addWidget(btn_add_selected);
        connect(btn_add_selected, &QPushButton::clicked, this,
                [this] { explorer_parent_->add_explorer_selection_to_studio(this, EDIT_KIND); });
    }
    heading->addStretch();
    zoom = new ui::StudioSpinBox;
    zoom->setProperty("studioTopControl", true);
    zoom->setRange(PageView::MIN_ZOOM, PageView::MAX_ZOOM);
    zoom->setSingleStep(25);
    zoom->setPrefix(QStringLiteral("Zoom: "));
    zoom->setSuffix(QStringLiteral("%"));
    // Set before valueChanged is connected below, so the view is not told; its own zoom starts at
    // 100 too, and both must change together.
    zoom->setValue(100);
    // Fixed only after the range, prefix and suffix are in place, since they decide how much text
    // has to fit.
    zoom->setFixedWidth(ui::content_width(zoom));
    heading->addWidget(zoom);
    btn_close = top_control(new QPushButton(QStringLiteral("Close")));
    heading->addWidget(btn_close);
    root->addLayout(heading);

    auto* workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("StudioWorkspace"));
    auto* pages = new QHBoxLayout(workspace);
    pages->setContentsMargins(0, 0, 0, 0);
    page_list = new QListWidget;
    page_list->setFixedWidth(PAGE_LIST_WIDTH);
    page_list->setIconSize(THUMBNAIL_SIZE);
    // Icon mode by default flows left to right, wraps and lets items be dragged; the flow,
    // wrapping and movement settings below make it one fixed column.
    page_list->setViewMode(QListView::IconMode);
    page_list->setFlow(QListView::TopToBottom);
    page_list->setWrapping(false);
    page_list->setMovement(QListView::Static);
    page_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pages->addWidget(page_list);
    // Given to the panel as its parent, because a view does not take ownership of its scene.
    scene = new QGraphicsScene(this);
    view = new PageView(scene);
    pages->addWidget(view, 1);
    // The stretch gives spare height to the page; the controls below have none and scroll when
    // they get too little.
    root->addWidget(workspace, 3);

    controls_scroll_ = new QScrollArea;
    controls_scroll_->setFrameShape(QFrame::NoFrame);
    controls_scroll_->setMinimumHeight(CONTROLS_MIN_HEIGHT);
    controls_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controls_scroll_->setWidgetResizable(true);
    controls_scroll_->setWidget(build_controls());
    root->addWidget(controls_scroll_);

    // Has to follow build_controls(), which creates btn_save and progress.
    ui::apply_studio_accent(this, EDIT_KIND, {btn_save}, progress);

    connect(zoom, &QSpinBox::valueChanged, view, &PageView::set_zoom);
    // Goes through closeEvent(), so the button gets the same checks as closing the window.
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    // The flag tells this save from "Extract selected", which passes true.
    connect(btn_save, &QPushButton::clicked, this, [this] { save(false); });
    connect(btn_use_left, &QPushButton::clicked, this, &PdfEditStudio::use_left_output_folder);
    connect(page_list, &QListWidget::currentRowChanged, this, [this] { request_preview(); });
    connect(view, &PageView::pageClicked, this, &PdfEditStudio::place_pending_overlay);
    connect(view, &PageView::placementCancelled, this, &PdfEditStudio::cancel_placement);
    connect(view, &PageView::areaSelected, this, &PdfEditStudio::erase_selected_area);
}

// The widget is returned without a parent; the scroll area in build_layout() becomes its owner.
QWidget* PdfEditStudio::build_controls()
{
    controls_ = new QWidget;
    controls_->setObjectName(QStringLiteral("StudioControls"));
    auto* layout = new QVBoxLayout(controls_);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    // Creates mode_row, which mode_row_area() wraps on the next line, so the two calls cannot be
    // swapped.
    build_mode_row();
    layout->addWidget(mode_row_area());

    output_folder = new QLineEdit;
    output_folder->setReadOnly(true);
    btn_use_left = new QPushButton(QStringLiteral("Use Left Folder"));
    filename = new QLineEdit;
    layout->addWidget(new ui::OutputRow(output_folder, btn_use_left, filename));

    instructions = new ui::StudioInstructionBox;
    layout->addWidget(instructions);
    progress = new ui::GlassProgressBar;
    layout->addWidget(progress);

    auto* actions = new QHBoxLayout;
    status = new QLabel(QStringLiteral("Add PDFs to begin."));
    // Keeps a message that holds "<" or "&", as a file name may, from being read as rich text.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    actions->addWidget(status, 1);
    btn_save = new QPushButton(QStringLiteral("Save as New PDF"));
    actions->addWidget(btn_save);
    layout->addLayout(actions);
    return controls_;
}

void PdfEditStudio::build_mode_row()
{
    // Qt shows "&&" in a button label as one ampersand and takes a single one as a shortcut mark.
    mode_row = new StudioModeRow({
        {QStringLiteral("PDF\nPages"), QStringLiteral("PDF Pages"), QStringLiteral("pages")},
        {QStringLiteral("Fill &&\nSign"),
         QStringLiteral("Fill & Sign: visual signatures and form fields. Certificate signing is not supported."),
         QStringLiteral("forms")},
    });
    page_actions = mode_row->add_actions({
        {QStringLiteral("Merge PDFs"), [this] { choose_sources(false); }},
        {QStringLiteral("Insert pages"), [this] { choose_sources(true); }},
        {QStringLiteral("Move up"), [this] { move(-1); }},
        {QStringLiteral("Move down"), [this] { move(1); }},
        {QStringLiteral("Rotate 90°"), [this] { rotate(); }},
        {QStringLiteral("Delete pages"), [this] { delete_pages(); }},
        {QStringLiteral("Extract selected"), [this] { save(true); }},
        {QStringLiteral("Clear"), [this] { clear_files(); }},
    });
    // Positions in the list above, counted from 0: "Extract selected" is 6 and "Clear" is 7.
    // Adding, removing or moving an action before them means changing these numbers, or the wrong
    // button gets the tooltip.
    btn_extract = page_actions.at(6);
    btn_clear = page_actions.at(7);
    btn_clear->setToolTip(
        QStringLiteral("Clear every loaded document and page from this editor. Source files are kept."));
    fill_sign_actions = mode_row->add_actions({
        {QStringLiteral("Add Text"), [this] { begin_placement(QStringLiteral("text")); }},
        {QStringLiteral("Add Date"), [this] { begin_placement(QStringLiteral("date")); }},
        {QStringLiteral("Add Check"), [this] { begin_placement(QStringLiteral("check")); }},
        {QStringLiteral("Add Initials"), [this] { begin_placement(QStringLiteral("initials")); }},
        {QStringLiteral("Draw Signature"), [this] { draw_signature(); }},
        {QStringLiteral("Import Signature"), [this] { import_signature(); }},
        {QStringLiteral("Saved Signatures"), [this] { saved_signatures(); }},
        {QStringLiteral("Delete Selected"), [this] { delete_overlay(); }},
        {QStringLiteral("Erase area"), [this] { begin_erase(); }},
    });
    // Relies on "Erase area" staying the last action of its list.
    btn_erase = fill_sign_actions.last();
    btn_erase->setToolTip(QStringLiteral(
        "Permanently erase a selected area in a new PDF. The output becomes image pages."));
    // Field highlights show only in Fill & Sign, and a placement ends with it.
    connect(mode_row, &StudioModeRow::currentChanged, this, [this](int mode) {
        // Leaving Fill & Sign with a placement pending goes through cancel_placement(); other mode
        // changes only redraw.
        if (mode != FILL_SIGN && pending_placement_)
            cancel_placement();
        else
            redraw();
    });
}

QWidget* PdfEditStudio::mode_row_area()
{
    // Fill & Sign's row is wider than the right pane of a 1450 px window; it
    // scrolls on its own rather than widening the controls past the panel,
    // which cut off the output row, the guidance and the save button.
    auto* area = new QScrollArea;
    // The sheet lets the controls' colour through the area (a frame would
    // paint the window's), and the row must not paint over it either.
    area->setObjectName(QStringLiteral("StudioModeRowArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(mode_row);
    // setWidget() turns the row's background filling on, so this must come after it.
    mode_row->setAutoFillBackground(false);
    mode_row_area_ = area;
    return area;
}

// Null when no import is held. Because the worker is kept from start() until release(), the thread
// returned may not have started yet or may already have finished.
QThread* PdfEditStudio::import_worker() const
{
    return imports_.worker();
}

// Lists the preview threads only; the import worker has its own accessor, and the save worker is
// not included.
QList<QThread*> PdfEditStudio::workers() const
{
    QList<QThread*> threads;
    for (pdf::PreviewWorker* worker : previews_.running())
        threads.append(worker);
    return threads;
}

void PdfEditStudio::closeEvent(QCloseEvent* event)
{
    // Refused up front and accepted only at the end, so each early return leaves the panel open.
    event->ignore();
    // Asked before the question below, because going on to shutdown() would cancel the running
    // import or save.
    if (importing() || saving()) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Wait for the PDF operation to finish."));
        return;
    }
    // An empty session closes without a question; with pages loaded, any answer but Yes keeps the
    // panel open.
    if (!session_.pages.isEmpty()
        && prompts_->question(QStringLiteral("Close Folivo"),
                              QStringLiteral("Close this editing session? Save your work first if needed."),
                              ui::Answer::No)
               != ui::Answer::Yes)
        return;
    // Blocks until the workers have ended. There is no way back after it: closing_ stays set.
    shutdown();
    event->accept();
    // An embedded panel is not a window of its own, so the signal lets the surroundings react to
    // its close.
    if (embedded())
        Q_EMIT embeddedClosed();
}

bool PdfEditStudio::event(QEvent* event)
{
    // deleteLater() on the panel arrives as this event. The threads are stopped while the object
    // is still whole, since the base class handles the event by deleting it.
    if (event->type() == QEvent::DeferredDelete)
        shutdown();
    return StudioPanel::event(event);
}

void PdfEditStudio::resizeEvent(QResizeEvent* event)
{
    StudioPanel::resizeEvent(event);
    adjust_controls();
}

// Reached from closing, quitting, deferred deletion and the destructor, often more than one of
// them in turn. Work is cancelled or dropped before it is waited for, so the calling thread is
// held no longer than needed.
void PdfEditStudio::shutdown()
{
    if (closing_)
        return;
    // Set before the waits, so a second call returns at once instead of stopping the same workers
    // again.
    closing_ = true;
    previews_.raise_generation();
    // Waiting previews are dropped before the import is stopped, and the running ones are waited
    // for after it, so they can finish while stop() blocks.
    previews_.drop_pending();
    imports_.stop();
    previews_.wait();
    // A local save ends by itself; an upload to a service that stopped
    // answering would hold the quit, so it is cancelled, its local copy kept.
    if (save_worker_) {
        // closeEvent() turns a close away during a save, so a save still running here is met when
        // the application quits or the panel is deleted.
        save_worker_->cancel();
        save_worker_->wait();
    }
}

}  // namespace cvn::studios
