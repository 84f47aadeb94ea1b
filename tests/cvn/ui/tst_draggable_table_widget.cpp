// The pane table: its columns and how they share the pane's width, the message
// painted while it is empty, its mouse selection rules, and the drags, drops
// and keys it hands to its host.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_column_fit.h"
#include "cvn/ui/pane_feedback.h"
#include "cvn/ui/pane_name_cell.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/pane_table_host.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>

using cvn::ui::DraggableTableWidget;
using cvn::ui::fit_pane_columns;
using cvn::ui::PaneCommand;

// Lets QTest keep the optional in a data column and hand it back through QFETCH. The macro has to
// stand at global scope, ahead of the addColumn call that names the type.
Q_DECLARE_METATYPE(std::optional<PaneCommand>)

namespace {

// Declared ahead of its definition because FakeHost, which comes first, reads the selection when a
// drag starts.
QList<int> selected_rows(const DraggableTableWidget& table);

// A window that answers the table by script and writes down what it was asked,
// in one log shared with the table's signals.
struct FakeHost : cvn::ui::PaneTableHost {
    // One drop as it was handed over. The mime data is not kept, since it belongs to the test and
    // is only borrowed for the call.
    struct Drop {
        cvn::PaneId pane;
        std::optional<QPoint> position;
        Qt::KeyboardModifiers modifiers;
    };

    // The answer to every drop question, whatever the row. Tests flip it in mid-drag to see the
    // table follow. What the table refuses as a target while this is true is its own decision.
    bool accepts = true;
    // Kept apart from `accepts`, so that a test can have a drag which is the pane's own and is
    // refused all the same.
    bool own_pane = false;
    // The order of entries matters: init() also writes pane activations in here, so {"active
    // right", "drop"} shows that the pane became active before the drop was handed over.
    QStringList log;
    // The rows selected at the moment of each start_custom_drag() call, kept as plain numbers
    // because the selection may have changed by the time a test looks.
    QList<QList<int>> dragged_selections;
    QList<Drop> drops;
    QList<std::pair<cvn::PaneId, PaneCommand>> commands;

    bool pane_drag_in_progress() const override { return false; }
    // Returns at once and opens no QDrag, whose exec() would run an event loop of its own and wait
    // for a real mouse.
    void start_custom_drag(DraggableTableWidget& table) override
    {
        log.append(QStringLiteral("drag"));
        dragged_selections.append(selected_rows(table));
    }
    bool can_accept_pane_drop(cvn::PaneId, const QMimeData&, const QObject*, std::optional<QPoint>) override
    {
        return accepts;
    }
    void handle_pane_drop(cvn::PaneId pane, const QMimeData&, const QObject*, std::optional<QPoint> position,
                          Qt::KeyboardModifiers modifiers) override
    {
        log.append(QStringLiteral("drop"));
        drops.append({pane, position, modifiers});
    }
    // Only the pane and the y coordinate go into the text, which is enough to tell that the badge
    // shows the host's words for the right spot.
    QString pane_drop_hint(cvn::PaneId pane, const QMimeData&, const QObject*, QPoint position) override
    {
        return QStringLiteral("DROP in %1 at %2").arg(cvn::pane_name(pane)).arg(position.y());
    }
    bool is_own_pane_drag(cvn::PaneId, const QMimeData&, const QObject*) override { return own_pane; }
    // Commands have a list of their own, so tests that compare the whole log are not disturbed by
    // them.
    void run_pane_command(cvn::PaneId pane, PaneCommand command) override { commands.append({pane, command}); }
};

// A drag as a pane makes it: the items lie under PANE_ITEMS_MIME and there are no URLs. The caller
// owns the data and has to keep it alive while events made from it are in use, because an event
// holds only a pointer.
std::unique_ptr<QMimeData> pane_payload()
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(cvn::ui::PANE_ITEMS_MIME),
                  R"({"pane":"right","items":[{"name":"a.txt","is_dir":false,"path":"a.txt"}]})");
    return mime;
}

// A drag as another program makes it: URLs only, without the pane format.
std::unique_ptr<QMimeData> file_urls()
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.txt"))});
    return mime;
}

// What the table made of one drag event.
struct DragAnswer {
    bool accepted;
    Qt::DropAction action;
};

// Both actions are on offer in every drag event, so the action in an answer shows a choice and not
// the only one allowed.
constexpr Qt::DropActions OFFERED = Qt::CopyAction | Qt::MoveAction;

// Sends the event to the viewport, where Qt delivers drags over a scroll area, and reads the
// verdict off the event itself. sendEvent() returns after the handlers have run, so the event can
// live on the caller's stack.
template <typename Event>
DragAnswer deliver(QWidget* viewport, Event& event)
{
    QCoreApplication::sendEvent(viewport, &event);
    return {event.isAccepted(), event.dropAction()};
}

DragAnswer drag_enter(QWidget* viewport, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers modifiers = {})
{
    QDragEnterEvent event(at, OFFERED, &mime, Qt::LeftButton, modifiers);
    return deliver(viewport, event);
}

DragAnswer drag_move(QWidget* viewport, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers modifiers = {})
{
    QDragMoveEvent event(at, OFFERED, &mime, Qt::LeftButton, modifiers);
    return deliver(viewport, event);
}

// Sends the drop alone; entering first is up to the test. Qt takes a drop's position as a QPointF,
// whereas the enter and move events take a QPoint.
DragAnswer drop(QWidget* viewport, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers modifiers = {})
{
    QDropEvent event(QPointF(at), OFFERED, &mime, Qt::LeftButton, modifiers);
    return deliver(viewport, event);
}

// A leave event carries neither position nor data, and there is no action to choose, so nothing is
// returned.
void drag_leave(QWidget* viewport)
{
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(viewport, &event);
}

// Sent straight to the table, so the key arrives whether or not the table has the focus. The event
// carries a key code but no text, so it does not stand for typing letters.
void send_key(QWidget* table, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(table, &event);
}

// In column order: Name, Date Created, Date Modified, Type, Size, Location. The first five add up
// to 590 and all six to 700, the sums behind many expected widths below.
const QList<int> DEFAULTS{175, 140, 140, 65, 70, 110};

QList<int> column_widths(const DraggableTableWidget& table)
{
    QList<int> widths;
    for (int column = 0; column < table.columnCount(); ++column)
        widths.append(table.columnWidth(column));
    return widths;
}

// Leaves out Location, which takes the remainder under the plain fitting rule, so this sum tells
// whether the other columns shrank. The list must hold at least five entries.
int sum_of_first_five(const QList<int>& widths)
{
    return std::accumulate(widths.begin(), widths.begin() + 5, 0);
}

// selectedRows() gives one index per fully selected row, but in no promised order; sorting makes
// the result comparable with a plain list.
QList<int> selected_rows(const DraggableTableWidget& table)
{
    QList<int> rows;
    for (const QModelIndex& index : table.selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// `button` is the one that changed and `held` are those down afterwards. A press has the button in
// both, a release has it only in `button`, and a move has NoButton with whatever is held.
void send_mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// A click of the left button, as the table sees one.
void click(DraggableTableWidget& table, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send_mouse(table.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    send_mouse(table.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

// A point inside `row`, in the middle of the Type column.
QPoint in_row(const DraggableTableWidget& table, int row)
{
    // These are viewport coordinates, so scrolling is already accounted for. 10 px from the left
    // edge stays inside the column even at its minimum width of 35 px.
    return {table.columnViewportPosition(3) + 10, table.rowViewportPosition(row) + table.rowHeight(row) / 2};
}

// Lies 30 px under the last row, which is empty space only while the rows do not fill the
// viewport. The table needs at least one row, or `last` would be -1.
QPoint below_rows(const DraggableTableWidget& table)
{
    const int last = table.rowCount() - 1;
    return {40, table.rowViewportPosition(last) + table.rowHeight(last) + 30};
}

// Counts pixels of the empty-state colour in the table's viewport.
int message_pixels(DraggableTableWidget& table)
{
    const QImage image = table.viewport()->grab().toImage();
    // Only exact matches count. Glyph edges blended with the background drop out, so the count is
    // lower than the number of pixels drawn.
    const QRgb message_colour = QColor("#64748b").rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == message_colour;
    }
    return count;
}

// A table of named rows as a listing fills it, in the given order.
struct NamedRows {
    // The header's direction is set before the rows come in, and sorting is turned on after the
    // last one, so set_sorting_on() meets a full table and a known order to check it against.
    explicit NamedRows(const QList<std::pair<QString, bool>>& entries, Qt::SortOrder order = Qt::AscendingOrder)
        : table(cvn::PaneId::Left)
    {
        table.horizontalHeader()->setSortIndicator(0, order);
        table.resize(1000, 400);
        for (const auto& [name, folder] : entries) {
            const int row = table.rowCount();
            table.insertRow(row);
            table.setItem(row, 0, new cvn::ui::PaneNameCell(name, folder, name));
        }
        // Watching starts after the filling, so the signals seen are those of set_sorting_on()
        // alone. This tells a needless sort from none, which the row order by itself could not.
        QSignalSpy sorts(table.model(), &QAbstractItemModel::dataChanged);
        table.set_sorting_on(true);
        sorted_when_turned_on = !sorts.isEmpty();
        table.show();
    }

    bool sorted_when_turned_on = false;

    // Reads the name by its role, as the cell's text starts with a symbol. Every row must have a
    // cell in column 0, because item() gives null for an empty one.
    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < table.rowCount(); ++row)
            shown.append(table.item(row, 0)->data(cvn::ui::NAME_ROLE).toString());
        return shown;
    }

    DraggableTableWidget table;
};

// How far short of the expected text width drawn ink may stop: glyph side bearings.
constexpr int INK_SLACK_PX = 8;

// The right edge of what is drawn in `area` of the viewport: the rightmost
// column holding a pixel far from the area's right-most (blank) colour.
int ink_right_edge(DraggableTableWidget& table, const QRect& area)
{
    const QImage image = table.viewport()->grab().toImage();
    // This works only if the text stops short of the right edge at this height; otherwise ink
    // would be taken for the blank colour.
    const QColor blank = image.pixelColor(area.right(), area.top() + 1);
    for (int x = area.right(); x >= area.left(); --x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Faint blended pixels and slight shades of the background stay under the threshold
            // and do not count as ink.
            if (cvn::test::colour_distance(image.pixelColor(x, y), blank) > 150)
                return x;
        }
    }
    // Reached when no ink is found. The caller then computes a reach of 0, which fails its check.
    return area.left();
}

}  // namespace

// Qt Test calls the private slots by itself, with init() and cleanup() around every test and every
// data row. A slot ending in _data fills the table that its namesake reads with QFETCH, so column
// names and types have to agree between the two.
class TestDraggableTableWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The host has to exist before the table, which is given a bare pointer to it, and before
        // the signal handler below, which writes to its log.
        host_ = std::make_unique<FakeHost>();
        table_ = std::make_unique<DraggableTableWidget>(cvn::PaneId::Right);
        table_->set_host(host_.get());
        table_->resize(900, 400);
        table_->setRowCount(5);
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 6; ++column)
                table_->setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        }
        // Marks the row as a folder, the kind of row that can become a drop target; the other four
        // count as files.
        table_->item(FOLDER_ROW, 0)->setData(cvn::ui::USER_ROLE, true);
        // With the table as context object the connection ends when the table does.
        connect(table_.get(), &DraggableTableWidget::activePaneChanged, table_.get(),
                [this](cvn::PaneId pane) { host_->log.append(QStringLiteral("active ") + cvn::pane_name(pane)); });
        table_->show();
        // The tests rely on real row and column positions, so the window has to be up first. If
        // this fails, Qt Test does not run the test function.
        QVERIFY(QTest::qWaitForWindowExposed(table_.get()));
    }

    void cleanup()
    {
        // The reverse of init(): the table still points to the host, so it has to go first.
        table_.reset();
        host_.reset();
    }

    void columns_are_set_up_for_a_pane()
    {
        DraggableTableWidget table(cvn::PaneId::Left);
        QCOMPARE(table.pane_id(), cvn::PaneId::Left);
        QStringList titles;
        for (int column = 0; column < table.columnCount(); ++column)
            titles.append(table.horizontalHeaderItem(column)->text());
        QCOMPARE(titles, QStringList({"Name", "Date Created", "Date Modified", "Type", "Size", "Location"}));
        QCOMPARE(table.horizontalHeader()->minimumSectionSize(), 35);
        QVERIFY(!table.horizontalHeader()->stretchLastSection());
        QCOMPARE(table.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table.selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table.contextMenuPolicy(), Qt::CustomContextMenu);
        const QList<int> preferred = table.preferred_column_widths();
        QCOMPARE(preferred.size(), 6);
        // These three have fixed defaults. The date and size columns may be wider than theirs,
        // because they have to hold their text in whatever font the platform supplies, so those
        // are only checked from below.
        for (int column : {0, 3, 5})
            QCOMPARE(preferred[column], DEFAULTS[column]);
        for (int column : {1, 2}) {
            const int time_text = table.fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"));
            QVERIFY2(preferred[column] >= std::max(140, time_text), qPrintable(QString::number(preferred[column])));
        }
        const int size_text = table.fontMetrics().horizontalAdvance(QStringLiteral("1023.9 MB"));
        QVERIFY2(preferred[4] >= std::max(70, size_text), qPrintable(QString::number(preferred[4])));
    }

    void date_and_size_columns_grow_with_a_wider_font_unless_the_user_sized_them()
    {
        DraggableTableWidget table(cvn::PaneId::Left);
        // The header reports this through the same signal as a drag of the section's edge, so it
        // counts as the user sizing Date Modified. Date Created is left alone for contrast.
        table.horizontalHeader()->resizeSection(2, 150);
        QFont wide = table.font();
        wide.setPixelSize(24);
        table.setFont(wide);
        const int time_text = table.fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"));
        QVERIFY2(table.preferred_column_widths()[1] > time_text,
                 qPrintable(QStringLiteral("%1 <= %2").arg(table.preferred_column_widths()[1]).arg(time_text)));
        QCOMPARE(table.preferred_column_widths()[2], 150);
        QCOMPARE(table.preferred_column_widths()[0], DEFAULTS[0]);
        const int size_text = table.fontMetrics().horizontalAdvance(QStringLiteral("1023.9 MB"));
        QVERIFY2(table.preferred_column_widths()[4] > size_text,
                 qPrintable(QStringLiteral("%1 <= %2").arg(table.preferred_column_widths()[4]).arg(size_text)));
    }

    void column_fitting_data()
    {
        QTest::addColumn<QList<int>>("preferred");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<QList<int>>("fitted");

        // The first five add up to 590, so Location gets 1000 - 590 = 410. Its own preferred 110
        // plays no part here.
        QTest::newRow("wide pane: preferred widths, Location takes the rest")
            << DEFAULTS << 1000 << QList<int>{175, 140, 140, 65, 70, 410};
        // 625 - 590 = 35, the minimum width: one pixel less and the other columns would have to
        // shrink.
        QTest::newRow("exactly one minimum left for Location")
            << DEFAULTS << 625 << QList<int>{175, 140, 140, 65, 70, 35};
        // Location holds back 35, leaving 565 for five columns that want 590. Name becomes 175 *
        // 565 / 590 = 167.6, cut to 167, and the rest 134, 134, 62 and 67. That makes 564, and the
        // pixel lost in rounding goes to Location: 36.
        QTest::newRow("narrower: scaled down and rounded down")
            << DEFAULTS << 600 << QList<int>{167, 134, 134, 62, 67, 36};
        // 265 is left for the five. Scaling gives 78, 62, 62, 29 and 31; the last two are raised
        // to 35, which brings the sum to 272. The 7 px too many come off the widest, so Name ends
        // at 71.
        QTest::newRow("narrow: floors of 35 px, then the widest gives way")
            << DEFAULTS << 300 << QList<int>{71, 62, 62, 35, 35, 35};
        // Only 65 is left for five columns of at least 35 each. None can give way further, so the
        // total of 210 is wider than the viewport.
        QTest::newRow("very narrow: ties give way leftmost first")
            << DEFAULTS << 100 << QList<int>{35, 35, 35, 35, 35, 35};
        // 264 is left. Scaling and floors give 71, 71, 71, 35 and 35, which is 283 and 19 too
        // many. Taken pixel by pixel from the widest, leftmost first, that is six rounds over
        // three columns and one more off the first: 64, 65, 65.
        QTest::newRow("narrow with equal widths: the leftmost of equals shrinks first")
            << QList<int>{100, 100, 100, 35, 35, 50} << 299 << QList<int>{64, 65, 65, 35, 35, 35};
        // The first five take 770 and Location gets the other 230, although its preferred width of
        // 10 is even below the minimum.
        QTest::newRow("user widths that fit are kept")
            << QList<int>{300, 150, 150, 80, 90, 10} << 1000 << QList<int>{300, 150, 150, 80, 90, 230};
        // A viewport of 0 must give minimum widths, not zero or negative ones.
        QTest::newRow("no room at all: every column at its minimum")
            << QList<int>{35, 35, 35, 35, 35, 35} << 0 << QList<int>{35, 35, 35, 35, 35, 35};
    }

    void column_fitting()
    {
        QFETCH(QList<int>, preferred);
        QFETCH(int, viewport);
        QFETCH(QList<int>, fitted);
        QCOMPARE(fit_pane_columns(preferred, viewport), fitted);
    }

    // What the pane table asks beyond the plain rule: "Location" keeps its
    // title (70 px here), "Name" takes the spare room and gives way first.
    void column_fitting_with_needs_data()
    {
        QTest::addColumn<QList<int>>("preferred");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<bool>("name_takes_spare");
        QTest::addColumn<QList<int>>("fitted");

        // All six want 700, so 300 px are spare. Name gets them, 175 + 300 = 475, and Location
        // stays at 110.
        QTest::newRow("wide pane: Name takes the spare, Location keeps its width")
            << DEFAULTS << 1000 << true << QList<int>{475, 140, 140, 65, 70, 110};
        // Location holds back 70, leaving 530. Scaling by 530 / 590 gives 157, 125, 125, 58 and
        // 62, or 527, and the 3 px lost in rounding make Location 73. Name already stands at its
        // floor of 175, so it has nothing to give before the scaling.
        QTest::newRow("narrow pane: Location keeps its title, the five shrink")
            << DEFAULTS << 600 << true << QList<int>{157, 125, 125, 58, 62, 73};
        // The first five want 1015 and may have 930. The 85 px too many come from Name alone, 600
        // - 85 = 515, still above its floor.
        QTest::newRow("a widened Name gives way before the dates")
            << QList<int>{600, 140, 140, 65, 70, 110} << 1000 << false << QList<int>{515, 140, 140, 65, 70, 70};
        // Name first drops from 600 to its floor of 175, but the five then want 590 with 580 to
        // share. All are scaled by 580 / 590, which takes Name a little under that floor, to 172.
        // They add up to 577, so Location gets 73.
        QTest::newRow("Name gives way only down to its floor")
            << QList<int>{600, 140, 140, 65, 70, 110} << 650 << false << QList<int>{172, 137, 137, 63, 68, 73};
        // The first five take 615, and Location grows to the remaining 385 because Name may not
        // take the spare room.
        QTest::newRow("a user-sized Name leaves the spare to Location")
            << QList<int>{200, 140, 140, 65, 70, 110} << 1000 << false << QList<int>{200, 140, 140, 65, 70, 385};
    }

    void column_fitting_with_needs()
    {
        QFETCH(QList<int>, preferred);
        QFETCH(int, viewport);
        QFETCH(bool, name_takes_spare);
        QFETCH(QList<int>, fitted);
        cvn::ui::PaneColumnNeeds needs;
        needs.location_floor = 70;
        needs.name_takes_spare = name_takes_spare;
        needs.name_floor = 175;
        QCOMPARE(fit_pane_columns(preferred, viewport, 35, needs), fitted);
    }

    void the_name_column_takes_the_spare_room()
    {
        table_->resize(1000, 400);
        // QTRY_COMPARE keeps the event loop running until the width settles, so the check does not
        // depend on the columns being fitted before resize() returns.
        QTRY_COMPARE(table_->columnWidth(5), 110);
        const QList<int> widths = column_widths(*table_);
        QCOMPARE(std::accumulate(widths.begin(), widths.end(), 0), table_->viewport()->width());
        // The other five want 525 px, or a little more if the font is wide, so at 1000 px Name
        // ends far above its preferred 175.
        QVERIFY2(widths[0] > 400, qPrintable(QString::number(widths[0])));
    }

    void widening_the_name_keeps_the_dates_whole()
    {
        table_->resize(1000, 400);
        const QList<int> preferred = table_->preferred_column_widths();
        // With Name wanting 700, the preferred widths exceed the viewport at both pane widths
        // below. Columns 1 to 4 have to stay whole, so the missing pixels must come from Name and
        // from the part of Location above its floor.
        table_->horizontalHeader()->resizeSection(0, 700);
        for (const int pane_width : {1000, 900}) {
            table_->resize(pane_width, 400);
            QTRY_COMPARE(column_widths(*table_).mid(1, 4), preferred.mid(1, 4));
            const QList<int> widths = column_widths(*table_);
            QCOMPARE(std::accumulate(widths.begin(), widths.end(), 0), table_->viewport()->width());
            QVERIFY(widths[5] >= table_->column_needs().location_floor);
        }
    }

    void the_location_title_stays_whole_when_the_scroll_bar_appears()
    {
        table_->resize(600, 400);
        // 200 rows do not fit into 400 px, so the scroll bar narrows the viewport while the table
        // keeps its size.
        table_->setRowCount(200);
        QTRY_VERIFY(table_->verticalScrollBar()->isVisible());
        // A width below the preferred 110 shows that Location is really being squeezed; without
        // that, the title check below would prove little.
        QTRY_VERIFY(table_->columnWidth(5) < 110);
        const int title = table_->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Location"));
        QVERIFY2(table_->columnWidth(5) > title,
                 qPrintable(QStringLiteral("%1 <= %2").arg(table_->columnWidth(5)).arg(title)));
    }

    void columns_follow_the_pane_width_and_come_back()
    {
        const QList<int> preferred = table_->preferred_column_widths();
        table_->resize(320, 400);
        QTRY_VERIFY(sum_of_first_five(column_widths(*table_)) < sum_of_first_five(preferred));
        QList<int> narrow = column_widths(*table_);
        // Ties the widget to the tested function: the widths on screen must be those it gives for
        // the real viewport and the table's own needs.
        QCOMPARE(narrow, fit_pane_columns(preferred, table_->viewport()->width(), 35, table_->column_needs()));
        // Fitting must not overwrite the preferred widths. If the narrow ones were stored, the
        // columns could not come back at 1000 px.
        QCOMPARE(table_->preferred_column_widths(), preferred);

        table_->resize(1000, 400);
        QTRY_COMPARE(column_widths(*table_).mid(1, 4), preferred.mid(1, 4));
        QVERIFY(table_->columnWidth(0) >= preferred[0]);
        const QList<int> wide = column_widths(*table_);
        QCOMPARE(std::accumulate(wide.begin(), wide.end(), 0), table_->viewport()->width());
    }

    void columns_make_room_for_the_vertical_scroll_bar()
    {
        table_->resize(1000, 400);
        QTRY_COMPARE(table_->verticalScrollBar()->isVisible(), false);
        const int wide_viewport = table_->viewport()->width();
        table_->setRowCount(200);  // the scroll bar appears; the table keeps its size
        QTRY_VERIFY(table_->verticalScrollBar()->isVisible());
        QVERIFY(table_->viewport()->width() < wide_viewport);
        const QList<int> widths = column_widths(*table_);
        QCOMPARE(std::accumulate(widths.begin(), widths.end(), 0), table_->viewport()->width());
    }

    void a_user_resize_becomes_the_preferred_width()
    {
        table_->horizontalHeader()->resizeSection(0, 260);
        QCOMPARE(table_->preferred_column_widths()[0], 260);
        table_->resize(320, 400);
        QTRY_VERIFY(table_->columnWidth(0) < 260);
        table_->resize(1000, 400);
        // Coming back to exactly 260 also shows that a Name column sized by the user no longer
        // takes the spare room, which would make it wider.
        QTRY_COMPARE(table_->columnWidth(0), 260);
    }

    void a_left_press_makes_the_pane_active()
    {
        QSignalSpy active(table_.get(), &DraggableTableWidget::activePaneChanged);
        // The right button must not activate the pane, neither at the press nor at the release.
        send_mouse(table_->viewport(), QEvent::MouseButtonPress, in_row(*table_, 1), Qt::RightButton,
                   Qt::RightButton);
        send_mouse(table_->viewport(), QEvent::MouseButtonRelease, in_row(*table_, 1), Qt::RightButton,
                   Qt::NoButton);
        QCOMPARE(active.count(), 0);
        // Empty space will do, as the press counts for the pane and not for a row. The release
        // adds no second signal.
        click(*table_, below_rows(*table_));
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).value<cvn::PaneId>(), cvn::PaneId::Right);
    }

    void a_click_selects_one_row()
    {
        click(*table_, in_row(*table_, 2));
        QCOMPARE(selected_rows(*table_), QList<int>({2}));
        QCOMPARE(table_->currentRow(), 2);
        click(*table_, in_row(*table_, 4));
        QCOMPARE(selected_rows(*table_), QList<int>({4}));
    }

    void a_press_on_a_selected_row_keeps_the_whole_selection()
    {
        table_->selectRow(1);
        // Adds row 3 and leaves row 1 selected; a second selectRow() would replace the selection.
        table_->selectionModel()->select(table_->model()->index(3, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The press may be the start of a drag of all selected rows, so the selection has to
        // outlast it. Only the current row moves.
        click(*table_, in_row(*table_, 3));
        QCOMPARE(selected_rows(*table_), QList<int>({1, 3}));
        QCOMPARE(table_->currentRow(), 3);
    }

    void ctrl_adds_at_the_press_and_toggles_off_at_the_release()
    {
        click(*table_, in_row(*table_, 0));
        click(*table_, in_row(*table_, 2), Qt::ControlModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({0, 2}));

        // Row 0 is already selected, so this press may begin a Ctrl drag of the whole selection
        // and must not remove it yet. Only the release, with no drag in between, does.
        send_mouse(table_->viewport(), QEvent::MouseButtonPress, in_row(*table_, 0), Qt::LeftButton, Qt::LeftButton,
                   Qt::ControlModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({0, 2}));
        send_mouse(table_->viewport(), QEvent::MouseButtonRelease, in_row(*table_, 0), Qt::LeftButton, Qt::NoButton,
                   Qt::ControlModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({2}));
        // The row just toggled off still becomes the current one.
        QCOMPARE(table_->currentRow(), 0);
    }

    void shift_selects_from_the_current_row()
    {
        click(*table_, in_row(*table_, 1));
        click(*table_, in_row(*table_, 3), Qt::ShiftModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({1, 2, 3}));
        // The last click made row 3 current, so the range now runs from 3 up to 0. A new range
        // reckoned from row 1 would be {0, 1}.
        click(*table_, in_row(*table_, 0), Qt::ShiftModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({0, 1, 2, 3}));
    }

    void shift_without_a_current_row_selects_only_the_clicked_row()
    {
        // The invalid index with Clear leaves neither a current row nor a selection, so a range
        // has no start.
        table_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        click(*table_, in_row(*table_, 3), Qt::ShiftModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({3}));
    }

    void a_press_on_empty_space_clears_the_selection()
    {
        table_->selectAll();
        click(*table_, below_rows(*table_));
        QVERIFY(selected_rows(*table_).isEmpty());
    }

    void a_rubber_band_selects_exactly_the_rows_it_covers()
    {
        // Gives the press in empty space something to clear, so the band is seen to begin with
        // nothing selected.
        table_->selectRow(0);
        QWidget* viewport = table_->viewport();
        const QPoint start = below_rows(*table_);
        send_mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(selected_rows(*table_).isEmpty());
        // The band now reaches from under the last row up into row 1, so it covers rows 1 to 4 and
        // leaves row 0 out.
        send_mouse(viewport, QEvent::MouseMove, in_row(*table_, 1), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(selected_rows(*table_), QList<int>({1, 2, 3, 4}));
        // Moving back down has to shrink the selection. The point is just 2 px inside the top edge
        // of row 2 and so barely leaves row 1, which must drop out.
        const QPoint row_two(in_row(*table_, 2).x() + 80, table_->rowViewportPosition(2) + 2);
        send_mouse(viewport, QEvent::MouseMove, row_two, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(selected_rows(*table_), QList<int>({2, 3, 4}));
        send_mouse(viewport, QEvent::MouseButtonRelease, row_two, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(selected_rows(*table_), QList<int>({2, 3, 4}));
    }

    void a_double_click_opens_the_row_by_its_first_cell()
    {
        QSignalSpy opened(table_.get(), &QTableWidget::itemDoubleClicked);
        // The point lies in the Type column, yet the signal must carry the row's cell in column 0.
        const QPoint at = in_row(*table_, 2);
        send_mouse(table_->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<QTableWidgetItem*>(), table_->item(2, 0));
        send_mouse(table_->viewport(), QEvent::MouseButtonDblClick, below_rows(*table_), Qt::LeftButton,
                   Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
    }

    // Turning sorting on sorts only rows out of the header's order; rows in
    // it (a listing's, as it fills the table) are left as they are.
    void turning_sorting_on_sorts_only_rows_out_of_order_data()
    {
        using Entries = QList<std::pair<QString, bool>>;
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<bool>("sorts");
        QTest::addColumn<QStringList>("shown");
        // With letter case left aside, a.txt comes before B.txt, so nothing has to move. By
        // character codes the capital B would come first and force a sort.
        QTest::newRow("in order") << Entries{{"docs", true}, {"a.txt", false}, {"B.txt", false}} << Qt::AscendingOrder
                                  << false << QStringList{"docs", "a.txt", "B.txt"};
        QTest::newRow("out of order") << Entries{{"b.txt", false}, {"A.txt", false}, {"docs", true}}
                                      << Qt::AscendingOrder << true << QStringList{"docs", "A.txt", "b.txt"};
        // Folders stay on top in descending order too, so docs is in its place and only the file
        // names run backwards.
        QTest::newRow("in descending order") << Entries{{"docs", true}, {"B.txt", false}, {"a.txt", false}}
                                             << Qt::DescendingOrder << false << QStringList{"docs", "B.txt", "a.txt"};
        QTest::newRow("ascending under a descending header")
            << Entries{{"docs", true}, {"a.txt", false}, {"B.txt", false}} << Qt::DescendingOrder << true
            << QStringList{"docs", "B.txt", "a.txt"};
    }
    void turning_sorting_on_sorts_only_rows_out_of_order()
    {
        using Entries = QList<std::pair<QString, bool>>;
        QFETCH(Entries, entries);
        QFETCH(Qt::SortOrder, order);
        QFETCH(bool, sorts);
        QFETCH(QStringList, shown);
        NamedRows rows(entries, order);
        QCOMPARE(rows.sorted_when_turned_on, sorts);
        QCOMPARE(rows.names(), shown);
        QVERIFY(rows.table.horizontalHeader()->isSortIndicatorShown());
    }

    // While sorting is off (a listing coming in), a header click moves no row.
    void a_header_click_sorts_only_while_sorting_is_on()
    {
        NamedRows rows({{"b.txt", false}, {"a.txt", false}});
        QHeaderView* header = rows.table.horizontalHeader();
        // 20 px into the title keeps clear of the section's edge, where a press would grab the
        // resize handle.
        const QPoint name_title(header->sectionViewportPosition(0) + 20, header->height() / 2);
        rows.table.set_sorting_on(false);
        QVERIFY(!header->isSortIndicatorShown());
        // No row moves, but the header's direction still turns to descending, which shows as soon
        // as sorting is on again.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_title);
        QCOMPARE(rows.names(), QStringList({"a.txt", "b.txt"}));
        rows.table.set_sorting_on(true);
        QCOMPARE(rows.names(), QStringList({"b.txt", "a.txt"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_title);
        QCOMPARE(rows.names(), QStringList({"a.txt", "b.txt"}));
    }

    // A sort moves whole rows: the other cells, the selection and the
    // current row go with their names.
    void a_sort_keeps_rows_whole_and_the_selection_on_them()
    {
        NamedRows rows({{"a.txt", false}, {"b.txt", false}, {"c.txt", false}, {"d.txt", false}});
        // Ties each size text to its row's name, to show later whether column 4 moved along. It
        // has to come before the name cell of row 3 is removed, as names() reads them all.
        for (int row = 0; row < rows.table.rowCount(); ++row)
            rows.table.setItem(row, 4, new QTableWidgetItem(QStringLiteral("size of ") + rows.names()[row]));
        rows.table.setItem(3, 0, nullptr);  // a row without a name cell goes last
        rows.table.selectRow(0);
        rows.table.selectionModel()->select(rows.table.model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate makes c.txt current without touching the selection, so the two can be followed
        // separately.
        rows.table.setCurrentCell(2, 4, QItemSelectionModel::NoUpdate);

        // The named rows turn from a, b, c into c, b, a. The selected a.txt and b.txt move from
        // rows 0 and 1 to 2 and 1, and the current c.txt from row 2 to 0.
        rows.table.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);

        QStringList sizes;
        for (int row = 0; row < rows.table.rowCount(); ++row)
            sizes.append(rows.table.item(row, 4)->text());
        QCOMPARE(sizes, QStringList({"size of c.txt", "size of b.txt", "size of a.txt", "size of d.txt"}));
        QCOMPARE(selected_rows(rows.table), QList<int>({1, 2}));
        QCOMPARE(rows.table.currentRow(), 0);
        QCOMPARE(rows.table.currentColumn(), 4);
    }

    // A header click sorts as the providers list: folders first in either
    // direction, then names with letter case left aside.
    void the_name_header_sorts_folders_first_without_regard_to_case()
    {
        NamedRows rows({{"Quarterly report.txt", false}, {"a-b.txt", false}, {"Zeta", true},
                        {"B.txt", false}, {"alpha", true}});
        QHeaderView* header = rows.table.horizontalHeader();
        header->setSortIndicator(0, Qt::DescendingOrder);
        QCOMPARE(rows.names(), QStringList({"Zeta", "alpha", "Quarterly report.txt", "B.txt", "a-b.txt"}));
        const QPoint name_title(header->sectionViewportPosition(0) + 20, header->height() / 2);
        // The indicator is already on Name, so a click on the same title reverses its direction.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_title);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(rows.names(), QStringList({"alpha", "Zeta", "a-b.txt", "B.txt", "Quarterly report.txt"}));
    }

    // Typing a name moves to its row, though the shown text starts with a symbol.
    void typing_a_name_moves_to_its_row()
    {
        NamedRows rows({{"docs", true}, {"alpha.txt", false}, {"Beta.txt", false}, {"beach.png", false}});
        QVERIFY(QTest::qWaitForWindowExposed(&rows.table));
        rows.table.setFocus();
        QCOMPARE(rows.names(), QStringList({"docs", "alpha.txt", "beach.png", "Beta.txt"}));
        // The three letters arrive within the input interval and form one search, which passes
        // over beach.png to Beta.txt.
        QTest::keyClicks(&rows.table, QStringLiteral("bet"));
        QCOMPARE(rows.table.currentRow(), 3);
        QCOMPARE(selected_rows(rows.table), QList<int>{3});
        // Letting the interval run out ends the search, so the next key starts a new one and does
        // not extend "bet".
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(&rows.table, QStringLiteral("B"));
        QCOMPARE(rows.table.currentRow(), 2);  // a new search looks past the current row and wraps
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(&rows.table, QStringLiteral("x"));
        QCOMPARE(rows.table.currentRow(), 2);  // no name starts so: the row stays
    }

    // Names never wrap at their hyphens: a name that fits shows whole, a
    // longer one is cut only at the cell's right edge.
    void names_elide_only_at_the_right_edge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("hyphenated name that fits") << "0aeda842-7956-48b5-8458-73d2d3ea3705.txt" << true;
        QTest::newRow("hyphenated name in a narrow column") << "0aeda842-7956-48b5-8458-73d2d3ea3705.txt" << false;
        QTest::newRow("long hyphenated name") << "release-notes-2024-final-version-approved.txt" << false;
    }
    void names_elide_only_at_the_right_edge()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        NamedRows rows({{name, false}});
        QVERIFY(QTest::qWaitForWindowExposed(&rows.table));
        const int name_width = rows.table.fontMetrics().horizontalAdvance(rows.table.item(0, 0)->text());
        // 40 px over the text's width leaves room for the whole name, while three quarters of that
        // width is sure to cut it.
        const int column = fits ? name_width + 40 : name_width * 3 / 4;
        rows.table.horizontalHeader()->resizeSection(0, column);
        QTRY_COMPARE(rows.table.columnWidth(0), column);
        const QRect cell = rows.table.visualItemRect(rows.table.item(0, 0));
        const int reach = ink_right_edge(rows.table, cell) - cell.left();
        // A cut name should still reach the right edge, less an ellipsis and 16 px of allowance. A
        // name broken at a hyphen would stop well short of that.
        const int expected = fits ? name_width : column - rows.table.fontMetrics().horizontalAdvance(QStringLiteral("…")) - 16;
        QVERIFY2(reach >= expected - INK_SLACK_PX, qPrintable(QStringLiteral("ink reaches %1 px of %2").arg(reach).arg(expected)));
    }

    void the_empty_message_is_painted_only_while_there_are_no_rows()
    {
        table_->setEmptyMessage(QStringLiteral("No item in folder"));
        QCOMPARE(message_pixels(*table_), 0);
        table_->setRowCount(0);
        QVERIFY(message_pixels(*table_) > 20);
        // An empty text takes the message away even though there are still no rows.
        table_->setEmptyMessage(QString());
        QCOMPARE(message_pixels(*table_), 0);
    }

    // Manhattan distance: 4 + 3 px is short of a drag, 4 + 4 px starts one,
    // and a press starts at most one however far it goes.
    void a_drag_starts_after_8_px_once_per_press_data()
    {
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<int>("drags");
        QTest::newRow("7 px") << QList<QPoint>{{4, 3}} << 0;
        QTest::newRow("8 px") << QList<QPoint>{{4, 4}} << 1;
        QTest::newRow("8 px, then on") << QList<QPoint>{{4, 4}, {30, 0}, {60, 10}} << 1;
    }
    void a_drag_starts_after_8_px_once_per_press()
    {
        QFETCH(QList<QPoint>, moves);
        QFETCH(int, drags);
        QWidget* viewport = table_->viewport();
        const QPoint start = in_row(*table_, 1);
        // The gesture runs twice because the limit is per press: with {4, 4} the host must have
        // seen one drag after the first press and two after the second.
        for (int press = 1; press <= 2; ++press) {
            send_mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            for (const QPoint& offset : moves)
                send_mouse(viewport, QEvent::MouseMove, start + offset, Qt::NoButton, Qt::LeftButton);
            send_mouse(viewport, QEvent::MouseButtonRelease, start + moves.last(), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(host_->dragged_selections.size(), drags * press);
        }
    }

    void moving_without_a_button_drags_nothing()
    {
        send_mouse(table_->viewport(), QEvent::MouseButtonPress, in_row(*table_, 1), Qt::LeftButton, Qt::LeftButton);
        send_mouse(table_->viewport(), QEvent::MouseButtonRelease, in_row(*table_, 1), Qt::LeftButton, Qt::NoButton);
        // 20 px is well past the drag distance, but the release ended the press and no button is
        // held.
        send_mouse(table_->viewport(), QEvent::MouseMove, in_row(*table_, 1) + QPoint(0, 20), Qt::NoButton,
                   Qt::NoButton);
        QVERIFY(host_->dragged_selections.isEmpty());
    }

    void ctrl_drag_of_a_selected_row_drags_the_selection_and_keeps_it()
    {
        table_->selectRow(1);
        table_->selectionModel()->select(table_->model()->index(3, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QWidget* viewport = table_->viewport();
        const QPoint start = in_row(*table_, 3);
        send_mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        // 8 px sideways starts the drag without leaving row 3. The release then ends a drag, so it
        // must not toggle row 3 off as a plain Ctrl click would.
        send_mouse(viewport, QEvent::MouseMove, start + QPoint(8, 0), Qt::NoButton, Qt::LeftButton,
                   Qt::ControlModifier);
        send_mouse(viewport, QEvent::MouseButtonRelease, start + QPoint(8, 0), Qt::LeftButton, Qt::NoButton,
                   Qt::ControlModifier);
        QCOMPARE(host_->dragged_selections, QList<QList<int>>({{1, 3}}));
        QCOMPARE(selected_rows(*table_), QList<int>({1, 3}));
    }

    void dragging_an_unselected_row_drags_it_alone()
    {
        table_->selectRow(0);
        table_->selectionModel()->select(table_->model()->index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QWidget* viewport = table_->viewport();
        const QPoint start = in_row(*table_, 3);
        // Row 3 is not part of the selection, so it replaces rows 0 and 1 before the drag starts,
        // and the host finds it alone.
        send_mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send_mouse(viewport, QEvent::MouseMove, start + QPoint(0, 8), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(host_->dragged_selections, QList<QList<int>>({{3}}));
        QCOMPARE(selected_rows(*table_), QList<int>({3}));
        QCOMPARE(host_->log.first(), QStringLiteral("active right"));
    }

    // Dropping on the pane's own folder is refused, yet the drag is taken in so
    // that its moves arrive and a folder row can become the target.
    void a_drag_from_this_pane_is_taken_in_and_finds_its_folder_row()
    {
        host_->accepts = false;
        host_->own_pane = true;
        const auto mime = pane_payload();
        QWidget* viewport = table_->viewport();
        // The host refuses, but the drag is let in because it is the pane's own.
        QVERIFY(drag_enter(viewport, in_row(*table_, 1), *mime).accepted);
        QCOMPARE(table_->drop_target_row(), -1);

        // A move, unlike the entry, does follow the host's refusal, even over a folder row.
        QVERIFY(!drag_move(viewport, in_row(*table_, FOLDER_ROW), *mime).accepted);
        QCOMPARE(table_->drop_target_row(), -1);
        host_->accepts = true;
        QVERIFY(drag_move(viewport, in_row(*table_, FOLDER_ROW), *mime).accepted);
        QCOMPARE(table_->drop_target_row(), FOLDER_ROW);
        QVERIFY(drag_move(viewport, in_row(*table_, 3), *mime).accepted);
        QCOMPARE(table_->drop_target_row(), -1);  // a file row is no target
    }

    void a_refused_drag_from_elsewhere_is_ignored()
    {
        host_->accepts = false;
        const auto mime = file_urls();
        // The refusal is the same as for the pane's own drag, but own_pane is false here, so the
        // entry itself is turned down.
        QVERIFY(!drag_enter(table_->viewport(), in_row(*table_, FOLDER_ROW), *mime).accepted);
        QCOMPARE(table_->drop_target_row(), -1);
    }

    void the_drop_action_data()
    {
        QTest::addColumn<bool>("from_a_pane");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::DropAction>("action");
        QTest::newRow("pane payload") << true << Qt::KeyboardModifiers() << Qt::CopyAction;
        QTest::newRow("pane payload with Ctrl") << true << Qt::KeyboardModifiers(Qt::ControlModifier) << Qt::MoveAction;
        QTest::newRow("pane payload with Ctrl and Shift")
            << true << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << Qt::MoveAction;
        // Ctrl asks for a move only with a pane payload. Files from another program are copied,
        // although a move is on offer.
        QTest::newRow("files of another program with Ctrl")
            << false << Qt::KeyboardModifiers(Qt::ControlModifier) << Qt::CopyAction;
    }
    void the_drop_action()
    {
        QFETCH(bool, from_a_pane);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::DropAction, action);
        const auto mime = from_a_pane ? pane_payload() : file_urls();
        QWidget* viewport = table_->viewport();
        const QPoint at = in_row(*table_, FOLDER_ROW);
        // A braced list is evaluated from left to right, so the table sees enter, move and drop in
        // the order of a real drag. All three must name the same action, or the drop would do
        // something other than what was shown on the way.
        for (const DragAnswer& answer : {drag_enter(viewport, at, *mime, modifiers),
                                         drag_move(viewport, at, *mime, modifiers),
                                         drop(viewport, at, *mime, modifiers)}) {
            QVERIFY(answer.accepted);
            QCOMPARE(answer.action, action);
        }
    }

    void an_accepted_drop_activates_the_pane_then_hands_the_drop_over()
    {
        const auto mime = pane_payload();
        QWidget* viewport = table_->viewport();
        const QPoint at = in_row(*table_, FOLDER_ROW);
        drag_enter(viewport, at, *mime);
        QCOMPARE(table_->drop_target_row(), FOLDER_ROW);
        QVERIFY(drop(viewport, at, *mime, Qt::ControlModifier).accepted);
        QCOMPARE(host_->log, QStringList({"active right", "drop"}));
        QCOMPARE(host_->drops.size(), 1);
        QCOMPARE(host_->drops[0].pane, cvn::PaneId::Right);
        // The position arrives in viewport coordinates, exactly as it was in the event.
        QCOMPARE(host_->drops[0].position, std::optional<QPoint>(at));
        QCOMPARE(host_->drops[0].modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        // Qt sends no leave event after a drop, so the drop has to clear the target row itself.
        QCOMPARE(table_->drop_target_row(), -1);
    }

    void a_refused_drop_hands_nothing_over()
    {
        const auto mime = pane_payload();
        QWidget* viewport = table_->viewport();
        const QPoint at = in_row(*table_, FOLDER_ROW);
        drag_enter(viewport, at, *mime);
        // The host changes its mind between enter and drop, so the table has to ask again at the
        // drop and not rely on the earlier yes.
        host_->accepts = false;
        QVERIFY(!drop(viewport, at, *mime).accepted);
        // An empty log also means that a refused drop does not make the pane active.
        QVERIFY(host_->log.isEmpty());
        QCOMPARE(table_->drop_target_row(), -1);
    }

    void leaving_or_hiding_clears_the_target_row()
    {
        const auto mime = pane_payload();
        QWidget* viewport = table_->viewport();
        drag_enter(viewport, in_row(*table_, FOLDER_ROW), *mime);
        QCOMPARE(table_->drop_target_row(), FOLDER_ROW);
        drag_leave(viewport);
        QCOMPARE(table_->drop_target_row(), -1);

        drag_enter(viewport, in_row(*table_, FOLDER_ROW), *mime);
        // No leave event is sent here, so hiding alone has to clear the target row.
        table_->hide();
        QCOMPARE(table_->drop_target_row(), -1);
    }

    // With a badge: the host's text while a drop is allowed, no badge while
    // not, and the badge clears the target row when the drag leaves.
    void the_badge_follows_the_drag()
    {
        auto* feedback = new cvn::ui::PaneFeedback(table_.get());
        const auto mime = pane_payload();
        QWidget* viewport = table_->viewport();
        const QPoint at = in_row(*table_, FOLDER_ROW);
        drag_enter(viewport, at, *mime);
        QVERIFY(feedback->badge()->isVisible());
        QCOMPARE(feedback->badge()->text(), QStringLiteral("DROP in right at %1").arg(at.y()));
        host_->accepts = false;
        drag_move(viewport, at, *mime);
        QVERIFY(!feedback->badge()->isVisible());
        // A refusal hides the badge but does not end the drag, which may still reach a spot where
        // a drop is allowed.
        QVERIFY(feedback->dragging());
        host_->accepts = true;
        drag_move(viewport, at, *mime);
        QCOMPARE(table_->drop_target_row(), FOLDER_ROW);
        drag_leave(viewport);
        QVERIFY(!feedback->dragging());
        QVERIFY(!feedback->badge()->isVisible());
        QCOMPARE(table_->drop_target_row(), -1);
    }

    void the_target_row_is_tinted_teal()
    {
        QWidget* viewport = table_->viewport();
        const QRect row(0, table_->rowViewportPosition(FOLDER_ROW), viewport->width(), table_->rowHeight(FOLDER_ROW));
        // Between the Type and Size texts, where only the fill lands.
        const QPoint inside(table_->columnViewportPosition(4) - 4, row.center().y());
        // Taken before the drag, because the fill is translucent and its result depends on the
        // colour underneath.
        const QColor before = viewport->grab().toImage().pixelColor(inside);

        const auto mime = pane_payload();
        drag_enter(viewport, in_row(*table_, FOLDER_ROW), *mime);
        const QImage image = viewport->grab().toImage();
        const QColor teal("#14b8a6");
        const double alpha = 45 / 255.0;
        // Plain alpha blending per channel. On a white cell red would be 255 * 210 / 255 + 20 * 45
        // / 255 = 213.5, and the whole colour (214, 242, 239).
        const QColor tinted(qRound(before.red() * (1 - alpha) + teal.red() * alpha),
                            qRound(before.green() * (1 - alpha) + teal.green() * alpha),
                            qRound(before.blue() * (1 - alpha) + teal.blue() * alpha));
        QVERIFY2(cvn::test::colour_distance(image.pixelColor(inside), tinted) <= 9,
                 qPrintable(image.pixelColor(inside).name() + " vs " + tinted.name()));
        // One pixel in from the left edge lies the outline, which is compared with the full teal
        // and not with the blend.
        const QPoint outline(row.left() + 1, row.center().y());
        QVERIFY2(cvn::test::colour_distance(image.pixelColor(outline), teal) <= 9,
                 qPrintable(image.pixelColor(outline).name()));

        drag_leave(viewport);
        // Compared exactly, with no tolerance: once the drag has left, the row must look as it did
        // before.
        QCOMPARE(viewport->grab().toImage().pixelColor(inside), before);
    }

    void pane_keys_reach_the_host_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<std::optional<PaneCommand>>("command");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << std::optional(PaneCommand::delete_items);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << std::optional(PaneCommand::paste);
        // Shift does not get in the way of F2, whereas it does take Delete out of the pane's
        // commands below.
        QTest::newRow("Shift+F2") << int(Qt::Key_F2) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << std::optional(PaneCommand::rename);
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << std::optional(PaneCommand::navigate_up);
        // The empty optional means that the host must hear nothing.
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                      << std::optional<PaneCommand>();
    }
    void pane_keys_reach_the_host()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(std::optional<PaneCommand>, command);
        send_key(table_.get(), key, modifiers);
        // Stays empty when no command is expected. Comparing whole lists also catches a command
        // sent twice or for the wrong pane.
        QList<std::pair<cvn::PaneId, PaneCommand>> expected;
        if (command)
            expected.append({cvn::PaneId::Right, *command});
        QCOMPARE(host_->commands, expected);
    }

    void ctrl_a_selects_every_row_itself()
    {
        send_key(table_.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selected_rows(*table_), QList<int>({0, 1, 2, 3, 4}));
        QVERIFY(host_->commands.isEmpty());
    }

    void other_keys_keep_their_meaning_in_the_table()
    {
        click(*table_, in_row(*table_, 1));
        send_key(table_.get(), Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(table_->currentRow(), 2);
        QVERIFY(host_->commands.isEmpty());
    }

    void without_a_host_drags_drops_and_keys_do_nothing()
    {
        // host_ itself stays alive and is checked at the end, so a call still reaching it would
        // show.
        table_->set_host(nullptr);
        QWidget* viewport = table_->viewport();
        const QPoint start = in_row(*table_, 1);
        send_mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // 10 px is enough to start a drag if there were a host.
        send_mouse(viewport, QEvent::MouseMove, start + QPoint(0, 10), Qt::NoButton, Qt::LeftButton);
        const auto mime = pane_payload();
        QVERIFY(!drag_enter(viewport, in_row(*table_, FOLDER_ROW), *mime).accepted);
        send_key(table_.get(), Qt::Key_Delete, Qt::NoModifier);
        QVERIFY(host_->dragged_selections.isEmpty());
        QVERIFY(host_->commands.isEmpty());
        QCOMPARE(table_->drop_target_row(), -1);
    }

private:
    static constexpr int FOLDER_ROW = 2;

    // Declared before the table, so that the table is destroyed first even if cleanup() has not
    // run.
    std::unique_ptr<FakeHost> host_;
    std::unique_ptr<DraggableTableWidget> table_;
};

CVN_TEST_MAIN(TestDraggableTableWidget)
#include "tst_draggable_table_widget.moc"
