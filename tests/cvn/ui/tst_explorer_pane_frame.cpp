// The pane frame re-applies its style once when a feedback property changes,
// so that rules keyed on `paneActive` and `paneHover` reach it and its table.
#include "support/fixtures/test_main.h"

#include "cvn/ui/explorer_pane_frame.h"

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
        QWidget window;
        window.setStyleSheet(QStringLiteral(
            "#PaneFrame[paneActive=\"false\"][paneHover=\"false\"] QTableWidget { background: #ffffff; }"
            "#PaneFrame[paneActive=\"true\"] QTableWidget { background: #d7f1eb; }"));
        auto* layout = new QVBoxLayout(&window);
        auto* frame = new ExplorerPaneFrame(&window);
        layout->addWidget(frame);
        auto* table = new QTableWidget(frame);
        (new QVBoxLayout(frame))->addWidget(table);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A new frame is idle: neither active nor hovered.
        QCOMPARE(table_colour(table), QColor("#ffffff").rgb());
        QVERIFY(!frame->restyle_pending());

        frame->set_feedback("paneActive", true);
        QTRY_COMPARE(table_colour(table), QColor("#d7f1eb").rgb());
        frame->set_feedback("paneActive", false);
        QTRY_COMPARE(table_colour(table), QColor("#ffffff").rgb());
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
