/*
 * Builds the calculator panel and carries every calculation from its tab to the result line and
 * the history. A tab hands its work to _run, which turns the answer or the exception into text;
 * answers go on to _record, failures to show_failure, and both end in _show_result_text. The last
 * successful answer is kept apart from the displayed text so that it can be copied bare. Closing
 * is refused while a cloud export or a tab's request is under way. A timer compares the tab width
 * and field fonts with the last measured ones and redoes the field widths and tab height when they
 * differ.
 */
#include "studios/calc/calc_studio.h"

#include "cvn/preferences.h"
#include "cvn/tallyo/number.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/tool_heading.h"
#include "cvn/ui/wheel_guard.h"
#include "studios/calc/calc_builders.h"
#include "studios/calc/history_lines.h"
#include "studios/studio_prompts.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_kinds.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace cvn {
namespace {

const QString TALLYO = QStringLiteral("Tallyo");
const QString FAILED_CALCULATION = QStringLiteral("The calculation failed.");

// What the style sheets read to draw a failure in the result line.
const char* const RESULT_FAILED_PROPERTY = "failed";
constexpr int RESULT_MIN_HEIGHT = 64;
constexpr int RESULT_FONT_GROWTH = 2;
constexpr int SIZE_WATCH_MS = 200;
constexpr int TAB_HEIGHT_ROOM = 8;

QLabel* result_line()
{
    auto* label = new QLabel(QStringLiteral("Result: —"));
    label->setObjectName(QStringLiteral("CalcResult"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Answers and error texts are shown literally, even when they contain characters that look
    // like markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(font.pointSize() + RESULT_FONT_GROWTH);
    font.setBold(true);
    label->setFont(font);
    label->setMinimumHeight(RESULT_MIN_HEIGHT);
    label->setContentsMargins(12, 10, 12, 10);
    return label;
}

// The height `page` needs at its current width.
int page_height(const QWidget* page)
{
    // Wrapped labels get taller as the page gets narrower, so the height is asked for at the
    // current width where the layout supports it. The layout's minimum is the floor: a needed
    // height of 300 with a minimum of 320 gives 320.
    const QLayout* layout = page->layout();
    if (!layout)
        return page->sizeHint().height();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(page->width())
                                                   : layout->totalSizeHint().height();
    return std::max(needed, layout->totalMinimumSize().height());
}

}  // namespace

// The order of construction matters: preferences and prompts come first, then the tabs, the result
// line and the history group, and last the stored lines and the first sizing, which need those
// widgets.
CalcStudio::CalcStudio(StudioHost* host, QWidget* parent, bool embedded, const CalcRequestTabBuilder& request_tab)
    : StudioPanel(CALC_KIND, parent, embedded)
    , explorer_parent_(host)
{
    setWindowTitle(TALLYO);
    // Numbers, dates and weekday names are written the same in every locale.
    setLocale(QLocale::c());
    if (explorer_parent_)
        preferences_ = &explorer_parent_->preferences();
    prompts_ = studio_prompts(explorer_parent_, this, own_prompts_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("StudioControls"));
    scroll_->setWidget(controls);
    auto* layout = new QVBoxLayout(controls);

    layout->addWidget(ui::tool_heading(TALLYO, QStringLiteral("Calculator, Dates, Time & Currency")));
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("CalcTabs"));
    layout->addWidget(tabs);
    tabs->addTab(_calculator_tab(), QStringLiteral("Calculator"));
    tabs->addTab(_dates_tab(), QStringLiteral("Dates"));
    tabs->addTab(_time_tab(), QStringLiteral("Time"));
    if (request_tab) {
        // The result line and history list do not exist yet, so the builder may keep the panel for
        // later but must not call _run, _record or the show functions while it builds.
        request_tab_ = request_tab(*this);
        tabs->addTab(request_tab_.page, request_tab_.title);
    }

    result_label = result_line();
    layout->addWidget(result_label);
    btn_copy_result = new QPushButton(QStringLiteral("Copy Result"));
    auto* copy_row = new QHBoxLayout;
    copy_row->addWidget(btn_copy_result);
    copy_row->addStretch();
    layout->addLayout(copy_row);
    layout->addWidget(_history_group());
    btn_close = new QPushButton(QStringLiteral("Close Tallyo"));
    layout->addWidget(btn_close, 0, Qt::AlignLeft);
    layout->addStretch();

    connect(btn_copy_result, &QPushButton::clicked, this, &CalcStudio::copy_result);
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    // Connected only after the tabs are added, so adding them does not trigger a fit; the first
    // one comes from _fix_widths below.
    connect(tabs, &QTabWidget::currentChanged, this, &CalcStudio::_fit_tab_height);
    ui::apply_studio_accent(this, CALC_KIND, {btn_copy_result});
    ui::guard_wheel(controls);

    _load_history();

    size_watch_ = new QTimer(this);
    size_watch_->setInterval(SIZE_WATCH_MS);
    connect(size_watch_, &QTimer::timeout, this, &CalcStudio::_fix_widths_if_changed);
    size_watch_->start();
    // Sizes the fields the tabs have registered at once instead of at the first timer tick.
    _fix_widths();
}

// Defined here because the header only forward-declares ui::Prompts, and destroying the unique_ptr
// that owns one needs the complete type.
CalcStudio::~CalcStudio() = default;

QThread* CalcStudio::worker() const
{
    // The function is empty when no request tab was built, and calling an empty std::function
    // would throw.
    return request_tab_.request ? request_tab_.request() : nullptr;
}

QThread* CalcStudio::save_worker() const
{
    return save_worker_;
}

// The operation runs synchronously inside the try. Recording happens after it, so an exception
// thrown while recording is not reported as a failed calculation.
void CalcStudio::_run(const QString& label, const std::function<CalcAnswer()>& operation)
{
    QString answer;
    try {
        const CalcAnswer result = operation();
        answer = std::holds_alternative<QString>(result) ? std::get<QString>(result)
                                                         : tallyo::display(std::get<tallyo::Decimal>(result), 8);
    } catch (const std::exception& error) {
        // The core's own errors, the range errors of the calendar and
        // anything else: each ends in the result line, never in a box.
        show_failure(QString::fromUtf8(error.what()));
        return;
    } catch (...) {
        show_failure(FAILED_CALCULATION);
        return;
    }
    _record(label, answer);
}

// The label goes only into the history entry. last_result_ takes the bare answer, so for "42" the
// line reads "Result: 42" while Copy Result gives "42".
void CalcStudio::_record(const QString& label, const QString& answer)
{
    last_result_ = answer;
    _show_result_text(QStringLiteral("Result: ") + answer, false);
    const QString entry = calc::history_entry(QDateTime::currentDateTime(), label, answer);
    history_list->addItem(entry);
    history_list->scrollToBottom();
    if (!preferences_)
        return;
    // A reference, so the append and the trim change the preferences themselves before they are
    // saved.
    QStringList& stored = preferences_->tallyo_history;
    stored.append(entry);
    // Drops the oldest entries from the front: the 101st entry removes one, and a stored list that
    // had grown to 130 would lose 31 after the append.
    if (stored.size() > STORED_HISTORY)
        stored.remove(0, stored.size() - STORED_HISTORY);
    // A failed save is not reported: the entry is shown all the same.
    (void)preferences_->save();
}

void CalcStudio::show_pending_result(const QString& text)
{
    last_result_.clear();
    _show_result_text(text, false);
}

void CalcStudio::show_failure(const QString& reason)
{
    last_result_.clear();
    _show_result_text(QStringLiteral("Error: ") + reason, true);
}

void CalcStudio::_show_result_text(const QString& text, bool failed)
{
    result_label->setText(text);
    // An unset property reads as false, so the first success needs no new polish; only a change
    // between the normal and failure look does.
    if (result_label->property(RESULT_FAILED_PROPERTY).toBool() != failed) {
        result_label->setProperty(RESULT_FAILED_PROPERTY, failed);
        // Style sheets read dynamic properties only when the widget is polished again.
        result_label->style()->unpolish(result_label);
        result_label->style()->polish(result_label);
    }
    scroll_->ensureWidgetVisible(result_label);
}

void CalcStudio::copy_result()
{
    // The last result is empty after a failure or while one is pending, and the clipboard is then
    // left alone.
    if (!last_result_.isEmpty())
        QApplication::clipboard()->setText(last_result_);
}

// The event is ignored before the message is shown, and embeddedClosed is emitted only once the
// close is accepted. The export blocks closing for as long as save_worker_ is set, whereas the
// request must also be running.
void CalcStudio::closeEvent(QCloseEvent* event)
{
    if (save_worker_) {
        event->ignore();
        prompts_->information(TALLYO, QStringLiteral("Wait for the cloud export to finish."));
        return;
    }
    const QThread* request = worker();
    if (request && request->isRunning()) {
        event->ignore();
        prompts_->information(TALLYO, QStringLiteral("Wait for the rate request to finish (up to 8 seconds)."));
        return;
    }
    event->accept();
    if (embedded())
        Q_EMIT embeddedClosed();
}

void CalcStudio::add_sized_field(QWidget* field, const QStringList& samples, int padding)
{
    sized_fields_.append({field, samples, padding});
    // An empty signature differs from every measured one, so the next check resizes even if
    // neither width nor fonts changed. Fields added during construction are sized by the
    // constructor's own call.
    size_signature_.reset();
}

QList<QFont> CalcStudio::_field_fonts() const
{
    QList<QFont> fonts;
    // A field that has been destroyed still contributes a default font, so the list keeps one
    // entry per registered field.
    for (const SizedField& sized : sized_fields_)
        fonts.append(sized.field ? sized.field->font() : QFont());
    return fonts;
}

void CalcStudio::_fix_widths_if_changed()
{
    if (size_signature_ != std::pair(tabs->width(), _field_fonts()))
        _fix_widths();
}

void CalcStudio::_fix_widths()
{
    size_signature_ = std::pair(tabs->width(), _field_fonts());
    for (const SizedField& sized : std::as_const(sized_fields_)) {
        // The QPointer turns null when the widget is destroyed; such a field is skipped.
        if (!sized.field)
            continue;
        const QFontMetrics metrics(sized.field->font());
        int widest = 0;
        for (const QString& sample : sized.samples)
            widest = std::max(widest, metrics.horizontalAdvance(sample));
        // With a widest sample of 140 pixels and a padding of 130 the field is fixed at 270
        // pixels, whatever it currently contains.
        sized.field->setFixedWidth(widest + sized.padding);
    }
    _fit_tab_height_later();
}

void CalcStudio::_fit_tab_height_later()
{
    // Waits for the event loop so that the layouts can take in the new widths before the height is
    // measured. With the panel as context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, &CalcStudio::_fit_tab_height);
}

// Fits the tab widget to the current page alone, so a short tab does not keep the height of the
// tallest. A page of 500 pixels under a 30-pixel tab bar gives 538.
void CalcStudio::_fit_tab_height()
{
    const QWidget* page = tabs->currentWidget();
    if (!page)
        return;
    const int height = page_height(page) + tabs->tabBar()->sizeHint().height() + TAB_HEIGHT_ROOM;
    // Skips the call when the height is already fixed at this value, which avoids a needless new
    // layout.
    if (tabs->minimumHeight() != height || tabs->maximumHeight() != height)
        tabs->setFixedHeight(height);
}

}  // namespace cvn
