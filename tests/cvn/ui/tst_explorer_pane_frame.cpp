// The pane frame re-applies its style once when a feedback property changes,
// so that rules keyed on `paneActive` and `paneHover` reach it and its table,
// and holds that re-style back while a pane drag runs.
#include "support/fixtures/test_main.h"

#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/pane_table_host.h"

#include <QEnterEvent>
#include <QImage>
#include <QTableWidget>
#include <QVBoxLayout>

using cvn::ui::ExplorerPaneFrame;

namespace {

QRgb table_colour(QTableWidget* table)
{
    return table->viewport()->grab().toImage().pixel(5, 5);
}

struct ScriptedDragState : cvn::ui::PaneDragState {
    bool in_progress = false;
    bool pane_drag_in_progress() const override { return in_progress; }
};

// A frame holding a table in a window whose style colours the table by `paneActive`.
struct StyledPane {
    StyledPane()
    {
        window.setStyleSheet(QStringLiteral(
            "#PaneFrame[paneActive=\"false\"][paneHover=\"false\"] QTableWidget { background: #ffffff; }"
            "#PaneFrame[paneActive=\"true\"] QTableWidget { background: #d7f1eb; }"));
        auto* layout = new QVBoxLayout(&window);
        frame = new ExplorerPaneFrame(&window);
        layout->addWidget(frame);
        table = new QTableWidget(frame);
        (new QVBoxLayout(frame))->addWidget(table);
        window.resize(300, 200);
        window.show();
    }

    QWidget window;
    ExplorerPaneFrame* frame = nullptr;
    QTableWidget* table = nullptr;
};

}  // namespace

class TestExplorerPaneFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setting_the_value_it_has_schedules_nothing()
    {
        ExplorerPaneFrame frame;
        frame.set_feedback("paneActive", false);
        QVERIFY(!frame.restyle_pending());
        frame.set_feedback("paneActive", true);
        QVERIFY(frame.restyle_pending());
        QTRY_VERIFY(!frame.restyle_pending());
        frame.set_feedback("paneActive", true);
        QVERIFY(!frame.restyle_pending());
    }

    void a_change_restyles_the_frame_and_its_table()
    {
        StyledPane pane;
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        // A new frame is idle: neither active nor hovered.
        QCOMPARE(table_colour(pane.table), QColor("#ffffff").rgb());
        QVERIFY(!pane.frame->restyle_pending());

        pane.frame->set_feedback("paneActive", true);
        QTRY_COMPARE(table_colour(pane.table), QColor("#d7f1eb").rgb());
        pane.frame->set_feedback("paneActive", false);
        QTRY_COMPARE(table_colour(pane.table), QColor("#ffffff").rgb());
    }

    void a_pane_drag_holds_the_restyle_until_it_ends()
    {
        StyledPane pane;
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        ScriptedDragState drag;
        pane.frame->set_drag_state(&drag);
        drag.in_progress = true;
        pane.frame->set_feedback("paneActive", true);
        QTest::qWait(200);  // the 0 ms re-style and a few 50 ms retries
        QVERIFY(pane.frame->restyle_pending());
        QCOMPARE(table_colour(pane.table), QColor("#ffffff").rgb());

        drag.in_progress = false;
        QTRY_COMPARE(table_colour(pane.table), QColor("#d7f1eb").rgb());
        QVERIFY(!pane.frame->restyle_pending());
        pane.frame->set_drag_state(nullptr);
    }

    void the_pointer_sets_the_hover_property()
    {
        ExplorerPaneFrame frame;
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&frame, &enter);
        QCOMPARE(frame.property("paneHover"), QVariant(true));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&frame, &leave);
        QCOMPARE(frame.property("paneHover"), QVariant(false));
    }
};

CVN_TEST_MAIN(TestExplorerPaneFrame)
#include "tst_explorer_pane_frame.moc"
