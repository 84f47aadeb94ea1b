// The kit's layouts: the flow layout's lines, and the output row's two
// layouts either side of 650 px, its hints and the fields it outlives.
#include "support/fixtures/test_main.h"

#include "cvn/ui/flow_layout.h"
#include "cvn/ui/output_row.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A fixed-size widget, as the flow layout sees its items.
QWidget* block(QWidget* parent, int width, int height = 20)
{
    // The parent owns the block, so tests never delete one themselves. A fixed size makes the size
    // hint and the minimum equal, which lets the expected positions be worked out by hand.
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

// Packs a widget's grid position into a QRect as column, row, column span and row span. QRect(1,
// 1, 2, 1) therefore means column 1, row 1, two columns wide, one row high. A widget outside the
// grid gives (-1, -1, 0, 0), which matches none of the expected cells.
QRect cell(const cvn::ui::OutputRow& row, QWidget* widget)
{
    int index = row.grid()->indexOf(widget);
    int r = -1, c = -1, rows = 0, columns = 0;
    if (index >= 0)
        row.grid()->getItemPosition(index, &r, &c, &rows, &columns);
    return {c, r, columns, rows};
}

// Finds a label by its exact text, because the tests hold pointers to the fields they pass in but
// not to the labels. The first match wins, and null comes back when no label has that text.
QLabel* label(const cvn::ui::OutputRow& row, const QString& text)
{
    for (QLabel* candidate : row.findChildren<QLabel*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

}  // namespace

// Two widgets are tested here. The flow layout is mostly driven by calling setGeometry() directly,
// which places items at once without a window. The output row is mostly shown in a real window,
// since its layout depends on the width it is given and its hints depend on keyboard focus.
class TestStudioLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flow_lines_wrap_at_the_right_edge()
    {
        QWidget host;
        auto* flow = new cvn::ui::FlowLayout(&host);
        // The host is never shown, so none of the blocks is visible. Only the explicit hide() sets
        // this one apart, and the layout must give it neither width nor spacing: the next block
        // still starts at 100 + 6 = 106.
        QWidget* hidden = block(&host, 100);
        hidden->hide();
        const QList<QWidget*> items{block(&host, 100), block(&host, 100), block(&host, 100)};
        for (QWidget* item : {items.at(0), hidden, items.at(1), items.at(2)})
            flow->addWidget(item);
        QWidget* wide = block(&host, 400);
        flow->addWidget(wide);

        QCOMPARE(flow->spacing(), 6);
        flow->setGeometry(QRect(0, 0, 300, 200));
        // Two blocks and a gap take 206 px, and a third would end at 312, past the edge at 300. It
        // starts a new line at y = 20 + 6 = 26.
        QCOMPARE(items.at(0)->geometry(), QRect(0, 0, 100, 20));
        QCOMPARE(items.at(1)->geometry(), QRect(106, 0, 100, 20));
        QCOMPARE(items.at(2)->geometry(), QRect(0, 26, 100, 20));
        // Wider than the layout: alone on its line, never shrunk.
        QCOMPARE(wide->geometry(), QRect(0, 52, 400, 20));
        // Three lines of 20 and two gaps of 6 make 72. At 1000 px the four visible items need 300
        // + 400 + 3 * 6 = 718, so a single line of 20 is enough.
        QCOMPARE(flow->heightForWidth(300), 72);
        QCOMPARE(flow->heightForWidth(1000), 20);
        QVERIFY(flow->hasHeightForWidth());
        // The minimum is the largest single item and not the sum of a line, because the items can
        // always wrap. The size hint is held to the same value.
        QCOMPARE(flow->minimumSize(), QSize(400, 20));
        QCOMPARE(flow->sizeHint(), QSize(400, 20));
    }

    void flow_margins_frame_the_lines()
    {
        QWidget host;
        auto* flow = new cvn::ui::FlowLayout(&host);
        // Left 5, top 7, right 5, bottom 3. The different top and bottom show up a layout that
        // mixes them up or counts one of them twice.
        flow->setContentsMargins(5, 7, 5, 3);
        QWidget* first = block(&host, 100);
        QWidget* second = block(&host, 100);
        flow->addWidget(first);
        flow->addWidget(second);
        flow->setGeometry(QRect(0, 0, 210, 100));
        QCOMPARE(first->pos(), QPoint(5, 7));
        // 5 + 100 + 6 + 100 passes the right margin at 205.
        QCOMPARE(second->pos(), QPoint(5, 33));
        // Both margins count toward the height, and the 46 between them is two lines of 20 and one
        // gap of 6.
        QCOMPARE(flow->heightForWidth(210), 7 + 46 + 3);
    }

    void an_empty_flow_takes_no_room_and_ends_at_its_items()
    {
        QWidget host;
        auto* flow = new cvn::ui::FlowLayout(&host);
        QCOMPARE(flow->sizeHint(), QSize(0, 0));
        QCOMPARE(flow->heightForWidth(300), 0);
        // Qt walks a layout by index until itemAt() gives null, so an index past the end or below
        // zero must answer null and not fail.
        QCOMPARE(flow->itemAt(0), nullptr);
        QCOMPARE(flow->takeAt(0), nullptr);
        flow->addWidget(block(&host, 50));
        QCOMPARE(flow->count(), 1);
        QVERIFY(flow->itemAt(0));
        QCOMPARE(flow->itemAt(1), nullptr);
        QCOMPARE(flow->itemAt(-1), nullptr);
        // takeAt() hands the layout item to the caller, who must delete it. The widget inside is
        // untouched and stays a child of the host.
        delete flow->takeAt(0);
        QCOMPARE(flow->count(), 0);
    }

    void a_flow_in_a_window_gets_the_height_its_lines_need()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* rows = new QWidget;
        auto* flow = new cvn::ui::FlowLayout(rows);
        // At 300 px two blocks fit on a line, so five need lines of 2, 2 and 1, which is 3 * 20 +
        // 2 * 6 = 72.
        for (int i = 0; i < 5; ++i)
            flow->addWidget(block(rows, 100));
        column->addWidget(rows);
        // The stretch takes the height left over from 400 px. Without it the column would have
        // nothing else to give that room to, and the height of rows would no longer show what the
        // flow asked for.
        column->addStretch();
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(rows->height(), flow->heightForWidth(300));
        QCOMPARE(rows->height(), 72);
    }

    void the_row_starts_with_empty_fields_and_their_hints()
    {
        // The fields start with text on purpose, to show that the row clears what it is handed.
        // They have no parent yet; being placed in the row's grid makes them its children, so they
        // are deleted with it.
        auto* path = new QLineEdit(QStringLiteral("/home/user/previous"));
        auto* name = new QLineEdit(QStringLiteral("draft.pdf"));
        auto* button = new QPushButton;
        const cvn::ui::OutputRow row(path, button, name);
        QVERIFY(path->text().isEmpty());
        QVERIFY(name->text().isEmpty());
        QCOMPARE(path->placeholderText(), QStringLiteral("Select folder from left pane"));
        QCOMPARE(path->toolTip(), QStringLiteral("Select folder from left pane"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Enter a file name"));
        QVERIFY(path->isReadOnly());
        QCOMPARE(button->text(), QStringLiteral("Use Left Folder"));
        // Read-only stops typing but not setText(). The tool tip must follow the text, so that a
        // path too long for the field can still be read.
        path->setText(QStringLiteral("/srv/exports/a very long folder"));
        QCOMPARE(path->toolTip(), QStringLiteral("/srv/exports/a very long folder"));
    }

    void the_row_wraps_below_650_px_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("649 px") << 649 << true;
        QTest::newRow("650 px") << 650 << false;
    }
    void the_row_wraps_below_650_px()
    {
        QFETCH(int, width);
        QFETCH(bool, wrapped);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // With no margins the row is exactly as wide as the window, which the test needs to hit
        // 649 and 650 to the pixel. The width check after showing confirms it before the layout is
        // judged.
        column->setContentsMargins(0, 0, 0, 0);
        auto* path = new QLineEdit;
        auto* button = new QPushButton;
        auto* name = new QLineEdit;
        auto* row = new cvn::ui::OutputRow(path, button, name);
        column->addWidget(row);
        column->addStretch();
        window.resize(width, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(row->width(), width);
        // wrapped() is an optional, so a row that holds no value fails here in both cases and is
        // not taken for false.
        QCOMPARE(row->wrapped(), std::optional<bool>(wrapped));
        QLabel* folder_label = label(*row, QStringLiteral("Output Folder:"));
        QLabel* name_label = label(*row, QStringLiteral("Filename:"));
        QCOMPARE(cell(*row, folder_label), QRect(0, 0, 1, 1));
        QCOMPARE(cell(*row, path), QRect(1, 0, 1, 1));
        QCOMPARE(cell(*row, button), QRect(2, 0, 1, 1));
        if (wrapped) {
            QCOMPARE(cell(*row, name_label), QRect(0, 1, 1, 1));
            // The name field spans columns 1 and 2, so it is as wide as the path field and the
            // button above it together.
            QCOMPARE(cell(*row, name), QRect(1, 1, 2, 1));
            const QRect first = row->grid()->cellRect(0, 0);
            const QRect second = row->grid()->cellRect(1, 0);
            // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1. A
            // first row from 0 to 19 and a second from 52 give 52 - 19 - 1 = 32.
            QCOMPARE(second.top() - first.bottom() - 1, 32);
            QVERIFY(name_label->y() >= folder_label->y() + 32);
        } else {
            QCOMPARE(cell(*row, name_label), QRect(3, 0, 1, 1));
            QCOMPARE(cell(*row, name), QRect(4, 0, 1, 1));
            QCOMPARE(name_label->y(), folder_label->y());
        }
    }

    void the_file_name_hint_shows_only_while_the_field_is_left_empty()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // A second field gives the focus somewhere to go when it leaves the file name.
        auto* other = new QLineEdit;
        auto* name = new QLineEdit;
        column->addWidget(other);
        column->addWidget(new cvn::ui::OutputRow(new QLineEdit, new QPushButton, name));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A widget has focus only while its window is active, and activation comes later through
        // the event loop. This is why the focus checks poll instead of testing once.
        window.activateWindow();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        QVERIFY(name->placeholderText().isEmpty());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(name->placeholderText(), QStringLiteral("Enter a file name"));

        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        // Leaving the field with text in it must not bring the hint back, and the text itself must
        // stay as typed.
        name->setText(QStringLiteral("summary"));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(name->placeholderText().isEmpty());
        QCOMPARE(name->text(), QStringLiteral("summary"));
    }

    // Studios may drop a field first; the row must not reach for it again.
    void the_row_outlives_its_fields()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* other = new QLineEdit;
        auto* name = new QLineEdit;
        auto* row = new cvn::ui::OutputRow(new QLineEdit, new QPushButton, name);
        column->addWidget(other);
        column->addWidget(row);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The field is given focus first, so that it is deleted while it holds it and the focus
        // then moves on with the field already gone.
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        delete name;
        delete row->path();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!row->filename());
        // Crossing 650 px both ways makes the row lay itself out again with two of its widgets
        // deleted. The new size arrives through the event loop, so the checks poll.
        window.resize(400, 200);
        QTRY_COMPARE(row->wrapped(), std::optional<bool>(true));
        window.resize(900, 200);
        QTRY_COMPARE(row->wrapped(), std::optional<bool>(false));
    }
};

// The moc output is included after this line because the test class, with its Q_OBJECT, is
// declared in a .cpp and not in a header.
CVN_TEST_MAIN(TestStudioLayouts)
#include "tst_studio_layouts.moc"
