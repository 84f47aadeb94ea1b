#include "cvn/ui/draggable_table_widget.h"

#include "cvn/ui/pane_row_roles.h"

#include <QApplication>
#include <QHeaderView>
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

QStringList column_titles()
{
    return {QStringLiteral("Name"), QStringLiteral("Date Created"), QStringLiteral("Date Modified"),
            QStringLiteral("Type"), QStringLiteral("Size"), LOCATION_TITLE};
}

}  // namespace

DraggableTableWidget::DraggableTableWidget(const QString& pane_id, QWidget* parent)
    : QTableWidget(0, PANE_COLUMN_COUNT, parent),
      pane_id_(pane_id),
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
    for (int column = 0; column < PANE_COLUMN_COUNT; ++column)
        setColumnWidth(column, preferred_widths_[column]);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int new_width) { remember_user_width(column, new_width); });

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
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
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    Q_EMIT activePaneChanged(pane_id_);
    const QPoint pos = event->position().toPoint();
    press_row_ = rowAt(pos.y());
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
    if (band_active_) {
        const QRect band = QRect(band_origin_, event->position().toPoint()).normalized();
        rubber_band_->setGeometry(band);
        select_rows_in_band(band);
        return;
    }
    // The base table would drag-select rows under a held left button.
    if (event->buttons() & Qt::LeftButton)
        return;
    QTableWidget::mouseMoveEvent(event);
}

void DraggableTableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mouseReleaseEvent(event);
        return;
    }
    if (ctrl_press_handled_ && deselect_on_release_ && press_row_ >= 0 && press_row_ < rowCount())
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

void DraggableTableWidget::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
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
