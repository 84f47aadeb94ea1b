// Folivo's page view: zoom limits, the erase drag, Esc while placing and
// without a mode, and presses while placing.
#include "studios/pdf_edit/page_view.h"

#include "support/fixtures/test_main.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

using cvn::studios::PageView;

namespace {

// Counts the keys the view hands on to its scene, which is what the view's
// own default key handling does.
class KeyCounter : public QObject {
public:
    int escapes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++escapes;
        // False lets the event go on to the scene, so counting changes nothing in its handling.
        return false;
    }
};

// The scene's top-left corner at the viewport's, one unit a pixel.
struct ShownPage {
    // Declared before the view, which points to it, so the scene is built first and destroyed
    // last.
    QGraphicsScene scene{QRectF(0, 0, 400, 300)};
    PageView view{&scene};

    ShownPage()
    {
        view.setFrameShape(QFrame::NoFrame);
        // A 400×300 scene in a 600×500 view would otherwise be centred.
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(600, 500);
        view.show();
    }

    // Takes scene units, so a test need not know the zoom. The event goes to the viewport, where a
    // graphics view receives its mouse input. `held` is the button state during the event: a
    // release passes NoButton because the button is already up.
    void mouse(QEvent::Type type, QPointF scene_point, Qt::MouseButtons held = Qt::LeftButton)
    {
        const QPointF at = view.mapFromScene(scene_point);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // The outline is known only by its item type and its z value of 10, so a change of that layer
    // in the view has to be made here too.
    int erase_outlines() const
    {
        int count = 0;
        for (QGraphicsItem* item : scene.items())
            count += item->type() == QGraphicsRectItem::Type && item->zValue() == 10;
        return count;
    }
};

}  // namespace

// Sends real events to a PageView and watches areaSelected, pageClicked and placementCancelled
// through spies. Each test builds its own view, so no mode or zoom carries over.
class TestPageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zoom_is_clamped_and_replaces_the_scale_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("zoom");
        QTest::newRow("below the least") << 10 << 25;
        QTest::newRow("the least") << 25 << 25;
        QTest::newRow("between") << 150 << 150;
        QTest::newRow("above the most") << 500 << 400;
    }
    void zoom_is_clamped_and_replaces_the_scale()
    {
        QFETCH(int, asked);
        QFETCH(int, zoom);
        QGraphicsScene scene;
        PageView view(&scene);
        // A first zoom of 200 shows that the next one replaces it: multiplied, 150 would end at
        // 300 %.
        view.set_zoom(200);
        view.set_zoom(asked);
        QCOMPARE(view.zoom_percent(), zoom);
        QCOMPARE(view.transform(), QTransform::fromScale(zoom / 100.0, zoom / 100.0));
    }

    void erase_drag_emits_the_normalized_area_and_drops_its_outline()
    {
        ShownPage page;
        page.view.set_erase_area(true);
        QSignalSpy areas(&page.view, &PageView::areaSelected);
        QSignalSpy clicks(&page.view, &PageView::pageClicked);

        // The drag runs from the lower right to the upper left, so the area is right only once
        // normalized: (300, 200) to (100, 50) gives 200×150 at (100, 50).
        page.mouse(QEvent::MouseButtonPress, QPointF(300, 200));
        QCOMPARE(page.erase_outlines(), 1);
        page.mouse(QEvent::MouseMove, QPointF(150, 80));
        // The bounding rectangle includes half the pen's width on each side; taking off 0.5 leaves
        // the dragged rectangle itself.
        for (QGraphicsItem* item : page.scene.items()) {
            if (item->zValue() == 10)
                QCOMPARE(item->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5), QRectF(150, 80, 150, 120));
        }
        // Released beyond the last move, so the area has to end at the release point and not at
        // (150, 80).
        page.mouse(QEvent::MouseButtonRelease, QPointF(100, 50), Qt::NoButton);

        QCOMPARE(areas.size(), 1);
        QCOMPARE(areas.front().front().toRectF(), QRectF(100, 50, 200, 150));
        QCOMPARE(page.erase_outlines(), 0);
        QCOMPARE(clicks.size(), 0);
    }

    void erase_takes_precedence_over_placing()
    {
        ShownPage page;
        page.view.set_erase_area(true);
        // Switched on last, so the order of the two calls cannot be what lets erase win.
        page.view.set_place_item(true);
        QSignalSpy clicks(&page.view, &PageView::pageClicked);
        page.mouse(QEvent::MouseButtonPress, QPointF(40, 30));
        QCOMPARE(clicks.size(), 0);
        QCOMPARE(page.erase_outlines(), 1);
    }

    void press_while_placing_emits_the_scene_point()
    {
        ShownPage page;
        // At 200 % a scene point and its viewport pixel differ, so a view that emitted pixels
        // would fail.
        page.view.set_zoom(200);
        page.view.set_place_item(true);
        QSignalSpy clicks(&page.view, &PageView::pageClicked);
        page.mouse(QEvent::MouseButtonPress, QPointF(120, 45));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.front().front().toPointF(), QPointF(120, 45));
    }

    void escape_cancels_a_mode_and_otherwise_reaches_the_default_handling()
    {
        ShownPage page;
        KeyCounter keys;
        // QGraphicsView's own key handling sends the key to its scene, so this filter sees only
        // what the view hands on.
        page.scene.installEventFilter(&keys);
        QSignalSpy cancelled(&page.view, &PageView::placementCancelled);

        QTest::keyClick(&page.view, Qt::Key_Escape);
        QCOMPARE(keys.escapes, 1);
        QCOMPARE(cancelled.size(), 0);

        page.view.set_place_item(true);
        QTest::keyClick(&page.view, Qt::Key_Escape);
        // Placing goes off first, so the second Esc is answered for erase alone.
        page.view.set_place_item(false);
        page.view.set_erase_area(true);
        QTest::keyClick(&page.view, Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 2);
        // Still the one from the press without a mode: an Esc that cancels is not handed on as
        // well.
        QCOMPARE(keys.escapes, 1);
    }
};

CVN_TEST_MAIN(TestPageView)
#include "tst_page_view.moc"
