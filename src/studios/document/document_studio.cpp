/*
 * Builds the document panel and keeps its sizing, its instruction text and its rules for closing.
 * A click on a button goes to a method of the panel, while the Office preview reports back through
 * two signals, one for a message and one for a finished PDF. Conversion, upload and Office preview
 * each have a worker thread, which the accessors hand out as plain QThread pointers. The list, the
 * instruction box and the preview pages are made in _build, so whatever reads them has to run
 * after it.
 */
#include "studios/document/document_studio.h"

#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/output_row.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_metrics.h"
#include "cvn/ui/studio_workspace.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_upload_worker.h"
#include "studios/document/office_preview.h"
#include "studios/document/office_preview_worker.h"
#include "studios/document/source_image_preview.h"
#include "studios/studio_prompts.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace cvn::studios {
namespace {

// The button starts without a parent: the row is still a loose layout, and controls_ adopts its
// buttons when the row is added to the grid.
QPushButton* list_button(const QString& text, QHBoxLayout* row)
{
    auto* button = new QPushButton(text);
    row->addWidget(button);
    return button;
}

}  // namespace

DocumentStudio::DocumentStudio(StudioHost* host, QWidget* parent, const QStringList& files, bool embedded,
                               std::shared_ptr<const platform::OfficeConverter> converter)
    : StudioPanel(CONVERT_KIND, parent, embedded)
    , explorer_parent_(host)
    , converter_(std::move(converter))
{
    setWindowTitle(QString::fromLatin1(TITLE));
    prompts_ = studio_prompts(explorer_parent_, this, own_prompts_);
    // Takes the member, not the parameter, which the initializer list has already moved from and
    // left null.
    office_preview_ = new OfficePreview(converter_, this);
    connect(office_preview_, &OfficePreview::message_shown, this, &DocumentStudio::_show_message);
    connect(office_preview_, &OfficePreview::pdf_shown, this, &DocumentStudio::_show_pdf);
    // The order matters: update_instructions reads file_list and writes to instructions, both null
    // until _build has run, and add_paths comes last so that the files arrive in a finished panel.
    _build();
    update_instructions();
    add_paths(files);
}

// Defined here because own_prompts_ holds a ui::Prompts, which the header only declares; its
// deletion needs the full type.
DocumentStudio::~DocumentStudio() = default;

void DocumentStudio::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);

    const ui::StudioWorkspace workspace =
        ui::studio_workspace(QString::fromLatin1(TITLE), QStringLiteral("Convert to PDF"));
    preview_stack = new QStackedWidget;
    preview_stack->setObjectName(QStringLiteral("StudioPreviewCanvas"));
    preview_message = new QLabel(QStringLiteral("Select a source file to preview it"));
    preview_message->setAlignment(Qt::AlignCenter);
    preview_message->setWordWrap(true);
    // Plain text, as a label left to guess would render a message or file name that looks like
    // HTML as markup.
    preview_message->setTextFormat(Qt::PlainText);
    image_preview = new SourceImagePreview;
    text_preview = new QPlainTextEdit;
    text_preview->setReadOnly(true);
    // The document and the buffer need the panel as parent: they are not widgets, so no layout
    // adopts them, and the view does not own the document it shows.
    pdf_document_ = new QPdfDocument(this);
    pdf_buffer_ = new QBuffer(this);
    pdf_view = new QPdfView;
    pdf_view->setPageMode(QPdfView::PageMode::MultiPage);
    pdf_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pdf_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pdf_view->setDocument(pdf_document_);
    // The casts give the braced list a single element type. The first page added becomes the
    // current one, so the panel opens on the message.
    for (QWidget* page : {static_cast<QWidget*>(preview_message), static_cast<QWidget*>(image_preview),
                          static_cast<QWidget*>(text_preview), static_cast<QWidget*>(pdf_view)})
        preview_stack->addWidget(page);
    workspace.layout->addWidget(preview_stack, 1);
    outer->addWidget(workspace.widget, 64);

    controls_scroll_ = new QScrollArea;
    controls_scroll_->setFrameShape(QFrame::NoFrame);
    controls_scroll_->setWidgetResizable(true);
    controls_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Preview and controls share the height 64 to 36 only until the minimum set by _fit_controls
    // asks for more.
    outer->addWidget(controls_scroll_, 36);
    controls_ = new QWidget;
    controls_->setObjectName(QStringLiteral("StudioControls"));
    controls_scroll_->setWidget(controls_);
    auto* grid = new QGridLayout(controls_);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(6);
    grid->setColumnStretch(1, 1);

    file_list = new QListWidget;
    file_list->setFixedHeight(ui::STUDIO_FILE_LIST_HEIGHT);
    file_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(file_list, 0, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    btn_add = list_button(QStringLiteral("Add Selected"), buttons);
    btn_remove = list_button(QStringLiteral("Remove"), buttons);
    btn_up = list_button(QStringLiteral("Move Up"), buttons);
    btn_down = list_button(QStringLiteral("Move Down"), buttons);
    btn_clear = list_button(QStringLiteral("Clear"), buttons);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 0, 1, 3);

    instructions = new ui::StudioInstructionBox;
    grid->addWidget(instructions, 2, 0, 1, 3);

    output_folder = new QLineEdit;
    output_folder->setReadOnly(true);
    btn_use_left = new QPushButton(QStringLiteral("Use Left Folder"));
    filename = new QLineEdit;
    // The output row spans grid rows 3 and 4, which is why the progress bar goes into row 5.
    grid->addWidget(new ui::OutputRow(output_folder, btn_use_left, filename), 3, 0, 2, 3);

    progress = new ui::GlassProgressBar;
    grid->addWidget(progress, 5, 0, 1, 3);

    status = new QLabel(QStringLiteral("Ready"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    btn_convert = new QPushButton(QStringLiteral("Convert to PDF"));
    btn_convert->setObjectName(QStringLiteral("ConvertToPdfButton"));
    QFont bold = btn_convert->font();
    bold.setBold(true);
    btn_convert->setFont(bold);
    btn_close = new QPushButton(QStringLiteral("Close"));
    grid->addWidget(status, 6, 0, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->addWidget(btn_convert, 6, 1, Qt::AlignRight);
    grid->addWidget(btn_close, 6, 2);

    ui::apply_studio_accent(this, CONVERT_KIND, {btn_convert}, progress);

    connect(btn_add, &QPushButton::clicked, this, &DocumentStudio::add_explorer_selection);
    connect(btn_remove, &QPushButton::clicked, this, &DocumentStudio::remove_selected);
    connect(btn_up, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(btn_down, &QPushButton::clicked, this, [this] { move_selected(1); });
    connect(btn_clear, &QPushButton::clicked, this, &DocumentStudio::clear_files);
    connect(btn_use_left, &QPushButton::clicked, this, &DocumentStudio::use_left_output_folder);
    connect(btn_convert, &QPushButton::clicked, this, &DocumentStudio::convert);
    // Goes through QWidget::close and so through closeEvent, which may refuse.
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    // The current item is null when no row is current, so preview_current_file has to accept null.
    connect(file_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { preview_current_file(current); });
}

// The QPointer turns null once the worker is deleted, so callers get null and not a dangling
// thread.
QThread* DocumentStudio::worker() const
{
    return worker_;
}

QThread* DocumentStudio::save_worker() const
{
    return save_worker_;
}

QThread* DocumentStudio::preview_worker() const
{
    return office_preview_->_preview_worker;
}

QWidget* DocumentStudio::shown_preview() const
{
    return preview_stack->currentWidget();
}

// The first match wins: `completed` outranks everything, and an empty list outranks a running
// conversion. The wait text therefore shows only if converting_ is set before the call and the
// list still has rows.
void DocumentStudio::update_instructions(bool completed)
{
    QString text;
    if (completed)
        text = QStringLiteral("PDF created. Find it in the output folder using the explorer panes.");
    else if (file_list->count() == 0)
        text = QStringLiteral("Select documents or images in the explorer, then press Add Selected.");
    else if (converting_)
        text = QStringLiteral("Please wait while the selected files are converted and combined.");
    else
        text = QStringLiteral("Choose the output folder and filename, then click Convert to PDF.");
    instructions->set_instruction(text);
}

void DocumentStudio::resizeEvent(QResizeEvent* event)
{
    StudioPanel::resizeEvent(event);
    _fit_controls();
    // The output row wraps at its own resize, which comes after this one.
    QTimer::singleShot(0, this, &DocumentStudio::_fit_controls);
}

void DocumentStudio::_fit_controls()
{
    // The controls whole while the panel has room, so that the progress and
    // the Convert button need no scrolling; the preview keeps a third at least.
    const QLayout* layout = controls_->layout();
    // The viewport's width, not the panel's: wrapped labels grow taller as they get narrower, and
    // the margins and a vertical scroll bar take their share first.
    const int width = controls_scroll_->viewport()->width();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // In a panel 600 high the cap is 400: controls needing 350 get 350, those needing 500 get 400
    // and scroll.
    controls_scroll_->setMinimumHeight(std::min(needed, height() * 2 / 3));
}

void DocumentStudio::closeEvent(QCloseEvent* event)
{
    // Refused up front, so that every early return below leaves the panel open; only the end of
    // the method accepts.
    event->ignore();
    // Tested before the question, since no answer could close the panel now. The pointer alone
    // counts, whether or not the thread still runs.
    if (save_worker_) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Wait for the cloud upload to finish before closing."));
        return;
    }
    if (prompts_->question(QStringLiteral("Close Shiftly"), QStringLiteral("Current work will be lost. Continue to close?"),
                           ui::Answer::No)
        != ui::Answer::Yes)
        return;
    // Tested after the answer, so a conversion that ended while the question was open no longer
    // blocks. The job never checks for a cancel, so waiting is the only way out.
    if (worker_ && worker_->isRunning()) {
        prompts_->information(QString::fromLatin1(TITLE), QStringLiteral("Wait for the current conversion to finish."));
        return;
    }
    office_preview_->clear();
    _close_pdf();
    event->accept();
    // Sent only once the close is accepted, so a listener never hears of a refused one.
    if (embedded())
        Q_EMIT embeddedClosed();
}

}  // namespace cvn::studios
