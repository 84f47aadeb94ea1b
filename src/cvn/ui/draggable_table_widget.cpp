#include "cvn/ui/draggable_table_widget.h"

#include "cvn/ui/pane_feedback.h"
#include "cvn/ui/pane_keys.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/pane_table_host.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

namespace cvn::ui {
namespace {

const QList<int> DEFAULT_COLUMN_WIDTHS{175, 140, 140, 65, 70, 110};
constexpr int NAME_COLUMN = 0;
constexpr int CREATED_COLUMN = 1;
constexpr int MODIFIED_COLUMN = 2;
constexpr int SIZE_COLUMN = 4;
// The widest time text the date columns show, and the room a cell keeps
// around its text (style padding and the item's own margins).
const QString WIDEST_TIME_TEXT = QStringLiteral("0000-00-00 00:00:00");
// The widest size text: four digits, one decimal and a two-letter unit.
const QString WIDEST_SIZE_TEXT = QStringLiteral("1023.9 MB");
constexpr int CELL_TEXT_ROOM_PX = 16;
// Room a header title keeps beside its text: the section's padding and edge.
constexpr int HEADER_TITLE_ROOM_PX = 16;
const QString LOCATION_TITLE = QStringLiteral("Location");
// How narrow "Name" may become before the dates and sizes start to shrink.
constexpr int NAME_GIVES_WAY_TO_PX = 120;
constexpr int EMPTY_MESSAGE_POINT_SIZE = 12;
constexpr int EMPTY_MESSAGE_MARGIN_PX = 12;
// How far (Manhattan distance) the pointer travels from the press before a drag starts.
constexpr int DRAG_START_DISTANCE_PX = 8;
const QColor DROP_TARGET_FILL(20, 184, 166, 45);
const QColor DROP_TARGET_OUTLINE("#14b8a6");
constexpr int DROP_TARGET_OUTLINE_PX = 2;

// A pane payload dropped with Ctrl moves; everything else, files from other
// programs included, is copied.
Qt::DropAction drop_action(const QDropEvent& event)
{
    const bool pane_payload = event.mimeData()->hasFormat(QString::fromLatin1(PANE_ITEMS_MIME));
    return pane_payload && (event.modifiers() & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction;
}

void accept_with_drop_action(QDropEvent& event)
{
    event.setDropAction(drop_action(event));
    event.accept();
}

QStringList column_titles()
{
    return {QStringLiteral("Name"), QStringLiteral("Date Created"), QStringLiteral("Date Modified"),
            QStringLiteral("Type"), QStringLiteral("Size"), LOCATION_TITLE};
}

}  // namespace

DraggableTableWidget::DraggableTableWidget(PaneId pane_id, QWidget* parent)
    : QTableWidget(0, PANE_COLUMN_COUNT, parent),
      pane_id_(pane_id),
      sorter_(this),
      preferred_widths_(DEFAULT_COLUMN_WIDTHS),
      user_sized_(PANE_COLUMN_COUNT, false)
{
    setHorizontalHeaderLabels(column_titles());
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(MINIMUM_COLUMN_WIDTH);
    header->setStretchLastSection(false);
    // Whole-row selection covers every column; bold titles would only flicker.
    header->setHighlightSections(false);
    // Qt's first sort would be descending; names ascend, so folders lead.
    header->setSortIndicator(0, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        if (sorting_on_)
            sorter_.sort(column, order);
    });
    for (int column = 0; column < PANE_COLUMN_COUNT; ++column)
        setColumnWidth(column, preferred_widths_[column]);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int new_width) { remember_user_width(column, new_width); });

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Connected before anyone else can be, so the badge is gone before the
    // window's menu opens.
    connect(this, &QWidget::customContextMenuRequested, this, [this] {
        if (pane_feedback_)
            pane_feedback_->suppress();
    });
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setShowGrid(false);
    // A wrapped name breaks at its hyphens and elides each line; one line
    // elided at the right edge keeps as much of the name as fits.
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Rows are files, not numbered records.
    verticalHeader()->hide();
    setMouseTracking(true);
    setToolTip(QStringLiteral(
        "Drag to the other pane to copy. Hold Ctrl when dropping to move files and folders."));
}

void DraggableTableWidget::set_sorting_on(bool on)
{
    sorting_on_ = on;
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(on);
    if (on)
        sorter_.sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    else
        sorter_.stop();
}

void DraggableTableWidget::setEmptyMessage(const QString& text)
{
    empty_message_ = text;
    viewport()->update();
}

void DraggableTableWidget::remember_user_width(int column, int new_width)
{
    if (fitting_ || column < 0 || column >= preferred_widths_.size())
        return;
    preferred_widths_[column] = new_width;
    user_sized_[column] = true;
    fit_columns();
}

// The default date and size widths suit a narrow interface font; with a wider
// one they grow so that a whole time or size text shows. A width the user
// chose stays.
void DraggableTableWidget::fit_text_columns_to_font()
{
    const struct {
        int column;
        const QString& widest;
    } fitted[] = {
        {CREATED_COLUMN, WIDEST_TIME_TEXT},
        {MODIFIED_COLUMN, WIDEST_TIME_TEXT},
        {SIZE_COLUMN, WIDEST_SIZE_TEXT},
    };
    for (const auto& [column, widest] : fitted) {
        if (!user_sized_[column])
            preferred_widths_[column] =
                std::max(DEFAULT_COLUMN_WIDTHS[column], fontMetrics().horizontalAdvance(widest) + CELL_TEXT_ROOM_PX);
    }
    fit_columns();
}

void DraggableTableWidget::changeEvent(QEvent* event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit_text_columns_to_font();
}

PaneColumnNeeds DraggableTableWidget::column_needs() const
{
    PaneColumnNeeds needs;
    needs.location_floor = horizontalHeader()->fontMetrics().horizontalAdvance(LOCATION_TITLE) + HEADER_TITLE_ROOM_PX;
    needs.name_takes_spare = !user_sized_[NAME_COLUMN];
    needs.name_floor = NAME_GIVES_WAY_TO_PX;
    return needs;
}

void DraggableTableWidget::fit_columns()
{
    const QList<int> widths =
        fit_pane_columns(preferred_widths_, viewport()->width(), MINIMUM_COLUMN_WIDTH, column_needs());
    fitting_ = true;
    for (int column = 0; column < PANE_COLUMN_COUNT; ++column) {
        if (columnWidth(column) != widths[column])
            setColumnWidth(column, widths[column]);
    }
    fitting_ = false;
}

void DraggableTableWidget::keyboardSearch(const QString& typed)
{
    if (typed.isEmpty() || rowCount() == 0)
        return;
    const bool continues =
        typing_clock_.isValid() && typing_clock_.elapsed() < QApplication::keyboardInputInterval();
    typed_name_ = continues ? typed_name_ + typed : typed;
    typing_clock_.start();
    // A longer text may still match the current row; a new one looks past it.
    const int current = currentRow();
    const int start = current < 0 ? 0 : (continues ? current : current + 1);
    for (int step = 0; step < rowCount(); ++step) {
        const int row = (start + step) % rowCount();
        const QTableWidgetItem* first = item(row, 0);
        if (first && first->data(NAME_ROLE).toString().startsWith(typed_name_, Qt::CaseInsensitive)) {
            select_rows(row, row);
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
            scrollToItem(first);
            return;
        }
    }
}

// Whole rows from `first` to `last` in either order become the selection.
void DraggableTableWidget::select_rows(int first, int last)
{
    const QItemSelection rows(model()->index(std::min(first, last), 0),
                              model()->index(std::max(first, last), columnCount() - 1));
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

// Exactly the rows whose full-width rectangle meets the band; rows are stacked,
// so they form one run.
void DraggableTableWidget::select_rows_in_band(const QRect& band)
{
    int first = -1;
    int last = -1;
    const int width = viewport()->width();
    for (int row = 0; row < rowCount(); ++row) {
        if (!QRect(0, rowViewportPosition(row), width, rowHeight(row)).intersects(band))
            continue;
        if (first < 0)
            first = row;
        last = row;
    }
    if (first < 0)
        clearSelection();
    else
        select_rows(first, last);
}

void DraggableTableWidget::stop_rubber_band()
{
    if (rubber_band_)
        rubber_band_->hide();
    band_active_ = false;
}

void DraggableTableWidget::mousePressEvent(QMouseEvent* event)
{
    if (pane_feedback_)
        pane_feedback_->pressed(event->button() == Qt::LeftButton);
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    Q_EMIT activePaneChanged(pane_id_);
    const QPoint pos = event->position().toPoint();
    press_position_ = pos;
    press_row_ = rowAt(pos.y());
    press_row_selected_ = false;
    drag_started_ = false;
    ctrl_press_handled_ = false;
    deselect_on_release_ = false;
    stop_rubber_band();

    if (press_row_ >= 0) {
        const QModelIndex pressed = model()->index(press_row_, 0);
        const bool was_selected = selectionModel()->isRowSelected(press_row_, QModelIndex());
        if (event->modifiers() & Qt::ControlModifier) {
            // The toggle waits for the release, so Ctrl+drag of a selected row keeps it.
            if (!was_selected)
                selectionModel()->select(pressed, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            ctrl_press_handled_ = true;
            deselect_on_release_ = was_selected;
        } else if (event->modifiers() & Qt::ShiftModifier) {
            const QModelIndex current = currentIndex();
            select_rows(current.isValid() ? current.row() : press_row_, press_row_);
        } else if (!was_selected) {
            select_rows(press_row_, press_row_);
        }
        selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::NoUpdate);
        press_row_selected_ = selectionModel()->isRowSelected(press_row_, QModelIndex());
        return;
    }

    if (!rubber_band_)
        rubber_band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    band_origin_ = pos;
    rubber_band_->setGeometry(QRect(pos, QSize()));
    rubber_band_->show();
    band_active_ = true;
    clearSelection();
}

void DraggableTableWidget::mouseMoveEvent(QMouseEvent* event)
{
    const bool left_held = event->buttons() & Qt::LeftButton;
    if (left_held && pane_feedback_)
        pane_feedback_->suppress();
    if (band_active_) {
        const QRect band = QRect(band_origin_, event->position().toPoint()).normalized();
        rubber_band_->setGeometry(band);
        select_rows_in_band(band);
        return;
    }
    // The base table would drag-select rows under a held left button.
    if (left_held) {
        start_drag_once(event->position().toPoint());
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void DraggableTableWidget::start_drag_once(QPoint pointer)
{
    if (!press_row_selected_ || drag_started_ ||
        (pointer - press_position_).manhattanLength() < DRAG_START_DISTANCE_PX)
        return;
    drag_started_ = true;
    if (host_)
        host_->start_custom_drag(*this);
}

void DraggableTableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mouseReleaseEvent(event);
        return;
    }
    if (ctrl_press_handled_ && deselect_on_release_ && !drag_started_ && press_row_ >= 0 && press_row_ < rowCount())
        selectionModel()->select(model()->index(press_row_, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ctrl_press_handled_ = false;
    deselect_on_release_ = false;
    if (band_active_) {
        const QRect band = QRect(band_origin_, event->position().toPoint()).normalized();
        stop_rubber_band();
        select_rows_in_band(band);
    }
    // Otherwise consumed: a release never narrows a selection that a press kept.
}

void DraggableTableWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mouseDoubleClickEvent(event);
        return;
    }
    stop_rubber_band();
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0)
        return;
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    if (QTableWidgetItem* first = item(row, 0))
        Q_EMIT itemDoubleClicked(first);
}

void DraggableTableWidget::keyPressEvent(QKeyEvent* event)
{
    const std::optional<PaneCommand> command = pane_key_command(event->key(), event->modifiers());
    if (!command) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    if (*command == PaneCommand::select_all)
        selectAll();
    else if (host_)
        host_->run_pane_command(pane_id_, *command);
    event->accept();
}

// A drag from this same pane is taken in even where its own folder refuses
// it, so that moves keep arriving and one of its folder rows can become the
// target.
void DraggableTableWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!host_) {
        event->ignore();
        return;
    }
    const QMimeData& mime = *event->mimeData();
    const bool allowed = host_->can_accept_pane_drop(pane_id_, mime, event->source(), event->position().toPoint());
    if (allowed || host_->is_own_pane_drag(pane_id_, mime, event->source()))
        accept_with_drop_action(*event);
    else
        event->ignore();
    show_drop_feedback(*event, allowed);
}

void DraggableTableWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!host_) {
        event->ignore();
        return;
    }
    const bool allowed =
        host_->can_accept_pane_drop(pane_id_, *event->mimeData(), event->source(), event->position().toPoint());
    if (allowed)
        accept_with_drop_action(*event);
    else
        event->ignore();
    show_drop_feedback(*event, allowed);
}

void DraggableTableWidget::dropEvent(QDropEvent* event)
{
    end_drop_feedback();
    const QPoint at = event->position().toPoint();
    if (!host_ || !host_->can_accept_pane_drop(pane_id_, *event->mimeData(), event->source(), at)) {
        event->ignore();
        return;
    }
    Q_EMIT activePaneChanged(pane_id_);
    host_->handle_pane_drop(pane_id_, *event->mimeData(), event->source(), at, event->modifiers());
    accept_with_drop_action(*event);
}

void DraggableTableWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    end_drop_feedback();
    event->accept();
}

void DraggableTableWidget::hideEvent(QHideEvent* event)
{
    QTableWidget::hideEvent(event);
    end_drop_feedback();
}

// Only called with a host: the badge shows the host's drop text.
void DraggableTableWidget::show_drop_feedback(const QDropEvent& event, bool allowed)
{
    const QPoint at = event.position().toPoint();
    const int row = allowed ? rowAt(at.y()) : -1;
    const QTableWidgetItem* first = row >= 0 ? item(row, 0) : nullptr;
    drop_target_row_ = first && first->data(USER_ROLE).toBool() ? row : -1;
    viewport()->update();
    if (pane_feedback_) {
        pane_feedback_->drag_feedback(
            allowed, allowed ? host_->pane_drop_hint(pane_id_, *event.mimeData(), event.source(), at)
                             : QStringLiteral("DROP"));
    }
}

// The badge ends its drag mode and clears the target row; without a badge
// the row is cleared here.
void DraggableTableWidget::end_drop_feedback()
{
    if (pane_feedback_)
        pane_feedback_->end_drag();
    else
        reset_drop_target_row();
}

void DraggableTableWidget::set_pane_feedback(PaneFeedback* feedback)
{
    pane_feedback_ = feedback;
}

PaneFeedback* DraggableTableWidget::pane_feedback() const
{
    return pane_feedback_;
}

void DraggableTableWidget::reset_drop_target_row()
{
    drop_target_row_ = -1;
    viewport()->update();
}

void DraggableTableWidget::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    paint_drop_target_row();
    paint_empty_message();
}

void DraggableTableWidget::paint_drop_target_row()
{
    if (drop_target_row_ < 0 || drop_target_row_ >= rowCount())
        return;
    const QRect row(0, rowViewportPosition(drop_target_row_), viewport()->width(), rowHeight(drop_target_row_));
    QPainter painter(viewport());
    painter.fillRect(row, DROP_TARGET_FILL);
    painter.setPen(QPen(DROP_TARGET_OUTLINE, DROP_TARGET_OUTLINE_PX));
    painter.drawRect(row.adjusted(1, 1, -2, -1));
}

void DraggableTableWidget::paint_empty_message()
{
    if (rowCount() > 0 || empty_message_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPointSize(EMPTY_MESSAGE_POINT_SIZE);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor("#64748b"));
    const int margin = EMPTY_MESSAGE_MARGIN_PX;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, empty_message_);
}

void DraggableTableWidget::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fit_columns();
}

}  // namespace cvn::ui
