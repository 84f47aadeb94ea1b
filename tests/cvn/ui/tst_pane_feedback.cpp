// The hint badge of a pane table: where it goes, when the hint shows, and the
// drop text while a drag is over the table.
#include "support/fixtures/test_main.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_feedback.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>

using cvn::ui::badge_position;
using cvn::ui::DraggableTableWidget;
using cvn::ui::PaneFeedback;

namespace {

const QString HINT = QStringLiteral("Right-Click or Drag-and-Drop");

// Delivers the event straight to the viewport. sendEvent is synchronous, so handlers have finished
// when it returns and callers can check the badge on the next line. `button` is the one that
// caused the event and `held` the ones down afterwards: a press names the button in both, a
// release has none held, and a move has no causing button.
void send_mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

void click(QWidget* viewport, QPoint at, Qt::MouseButton button)
{
    send_mouse(viewport, QEvent::MouseButtonPress, at, button, button);
    send_mouse(viewport, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

}  // namespace

// The pointer position comes from a callback that reads pointer_, so the tests place the pointer
// without moving the real cursor. Most then call update_hint themselves instead of waiting for the
// badge to refresh.
class TestPaneFeedback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        table_ = std::make_unique<DraggableTableWidget>(cvn::PaneId::Left);
        table_->resize(700, 300);
        table_->setRowCount(4);
        for (int row = 0; row < 4; ++row)
            table_->setItem(row, 0, new QTableWidgetItem(QStringLiteral("row %1").arg(row)));
        table_->show();
        // The window must really be on screen first, because isVisible on the badge is true only
        // when all its ancestors are visible too.
        QVERIFY(QTest::qWaitForWindowExposed(table_.get()));
        // The callback reads pointer_ at each call, so changing the member later moves the
        // pointer. It is kept in viewport coordinates and converted to global ones here.
        feedback_ = new PaneFeedback(table_.get(), [this] { return table_->viewport()->mapToGlobal(pointer_); });
        // Set last because in_row asks the table for its row geometry, which needs the rows to
        // exist.
        pointer_ = in_row(1);
    }

    void cleanup() { table_.reset(); }

    // The viewport is 400 by 300, so a 180 by 24 badge can start at x 220 and y 276 at the
    // furthest. For the pointer at (390, 290) the 18 px offset gives (408, 308), which is pulled
    // back to (220, 276). Negative results become 0, and 0 also wins when the badge is larger than
    // the viewport: a width of 500 would put the limit at -100, but x is 0.
    void badge_placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("badge");
        QTest::addColumn<QPoint>("position");
        const QSize badge(180, 24);
        QTest::newRow("room to spare: 18 px right and below") << QPoint(10, 10) << badge << QPoint(28, 28);
        QTest::newRow("bottom right corner: kept inside") << QPoint(390, 290) << badge << QPoint(220, 276);
        QTest::newRow("near the right edge only") << QPoint(300, 40) << badge << QPoint(220, 58);
        QTest::newRow("pointer left of and above the viewport") << QPoint(-50, -30) << badge << QPoint(0, 0);
        QTest::newRow("badge wider than the viewport") << QPoint(100, 10) << QSize(500, 24) << QPoint(0, 28);
        QTest::newRow("badge taller than the viewport") << QPoint(10, 100) << QSize(180, 400) << QPoint(28, 0);
    }
    void badge_placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, badge);
        QFETCH(QPoint, position);
        QCOMPARE(badge_position(pointer, badge, QSize(400, 300)), position);
    }

    void the_table_holds_its_badge()
    {
        QCOMPARE(table_->pane_feedback(), feedback_);
        QCOMPARE(feedback_->badge()->parentWidget(), table_->viewport());
        // The badge sits on top of the rows near the pointer, so without this attribute it would
        // take the clicks meant for the table.
        QVERIFY(feedback_->badge()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!feedback_->badge()->acceptDrops());
    }

    void the_hint_waits_for_a_left_press_and_a_right_press_silences_it()
    {
        // Selects the row without any mouse press, which shows that a selection alone does not
        // bring up the hint.
        table_->selectRow(1);
        feedback_->update_hint();
        QVERIFY(!badge_shown());

        click(table_->viewport(), in_row(1), Qt::LeftButton);
        feedback_->update_hint();
        QVERIFY(badge_shown());
        QCOMPARE(feedback_->badge()->text(), HINT);
        QCOMPARE(feedback_->badge()->pos(),
                 badge_position(pointer_, feedback_->badge()->size(), table_->viewport()->size()));

        click(table_->viewport(), in_row(1), Qt::RightButton);
        // Checked before update_hint is called, so the right press itself must hide the badge. The
        // second check then shows that a refresh does not bring it back.
        QVERIFY(!badge_shown());
        feedback_->update_hint();
        QVERIFY(!badge_shown());

        click(table_->viewport(), in_row(1), Qt::LeftButton);
        feedback_->update_hint();
        QVERIFY(badge_shown());
    }

    void the_hint_shows_only_over_a_selected_row()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        pointer_ = in_row(2);
        feedback_->update_hint();
        QVERIFY(!badge_shown());
        pointer_ = in_row(1);
        feedback_->update_hint();
        QVERIFY(badge_shown());
        // Same height as the selected row but 5 px left of the viewport, so the row matches and
        // only the horizontal position can hide the hint.
        pointer_ = QPoint(-5, in_row(1).y());
        feedback_->update_hint();
        QVERIFY(!badge_shown());
    }

    void the_hint_follows_the_pointer_on_its_own()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        // No update_hint call in this test: QTRY_VERIFY keeps the event loop running until the
        // condition holds or times out, so the badge has to refresh itself.
        QTRY_VERIFY(badge_shown());
        pointer_ = in_row(3);
        QTRY_VERIFY(!badge_shown());
    }

    void a_move_with_the_left_button_held_silences_the_hint()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        feedback_->update_hint();
        QVERIFY(badge_shown());
        // A move of 2 px, well under Qt's default drag distance of 10, so the hint goes before a
        // drag would normally begin.
        send_mouse(table_->viewport(), QEvent::MouseMove, in_row(1) + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
        QVERIFY(feedback_->suppressed());
        QVERIFY(!badge_shown());
    }

    // The window's menu is connected after the badge's own hook, as in the window.
    void a_context_menu_request_silences_the_badge_before_the_menu_opens()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        feedback_->update_hint();
        QVERIFY(badge_shown());
        // Empty until the menu signal arrives, so a signal that never came is told apart from a
        // badge that was already hidden.
        std::optional<bool> shown_at_menu;
        connect(table_.get(), &QWidget::customContextMenuRequested, this,
                [this, &shown_at_menu] { shown_at_menu = badge_shown(); });
        QContextMenuEvent request(QContextMenuEvent::Mouse, in_row(1), table_->viewport()->mapToGlobal(in_row(1)));
        QCoreApplication::sendEvent(table_->viewport(), &request);
        QCOMPARE(shown_at_menu, std::optional<bool>(false));
        QVERIFY(feedback_->suppressed());
    }

    void a_drag_shows_its_text_until_it_ends()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        pointer_ = in_row(3);  // over an unselected row, where the hint would hide
        // From here the drag text takes precedence: the update_hint call that follows must neither
        // hide the badge over the unselected row nor put the hint text back.
        feedback_->drag_feedback(true, QStringLiteral("DROP in the docs folder"));
        feedback_->update_hint();
        QVERIFY(badge_shown());
        QCOMPARE(feedback_->badge()->text(), QStringLiteral("DROP in the docs folder"));
        QVERIFY(feedback_->badge()->styleSheet().contains(QStringLiteral("font-size:14px;")));

        // Hides the text but does not finish the drag, which lasts until end_drag. The two states
        // are checked separately for that reason.
        feedback_->drag_feedback(false);
        QVERIFY(!badge_shown());
        QVERIFY(feedback_->dragging());

        feedback_->end_drag();
        QVERIFY(!feedback_->dragging());
        pointer_ = in_row(1);
        feedback_->update_hint();
        QVERIFY(!badge_shown());  // silent again until the next left press
    }

    void a_hidden_table_shows_no_hint()
    {
        click(table_->viewport(), in_row(1), Qt::LeftButton);
        // The pointer is still over the selected row after a left press, so hiding the table is
        // the one condition that has changed.
        table_->hide();
        feedback_->update_hint();
        QVERIFY(!badge_shown());
    }

    void a_badge_removed_alone_leaves_the_table_working()
    {
        // The table must drop its pointer and lose the label when this goes. feedback_ is not used
        // again in this test, and init assigns a new one for the next.
        delete feedback_;
        QCOMPARE(table_->pane_feedback(), nullptr);
        QVERIFY(table_->viewport()->findChildren<QLabel*>().isEmpty());
        click(table_->viewport(), in_row(2), Qt::LeftButton);
        QCOMPARE(table_->currentRow(), 2);
    }

private:
    // A point 20 px from the left edge and halfway down the row, in viewport coordinates, as both
    // the mouse helpers and pointer_ expect.
    QPoint in_row(int row) const
    {
        return {20, table_->rowViewportPosition(row) + table_->rowHeight(row) / 2};
    }

    bool badge_shown() const { return feedback_->badge()->isVisible(); }

    std::unique_ptr<DraggableTableWidget> table_;
    // Not owned here: cleanup resets just the table, and init replaces this pointer before each
    // test.
    PaneFeedback* feedback_ = nullptr;
    QPoint pointer_;
};

CVN_TEST_MAIN(TestPaneFeedback)
#include "tst_pane_feedback.moc"
