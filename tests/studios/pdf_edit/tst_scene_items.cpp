// The page's scene items: overlays moved and resized by the mouse and
// written back, drawn turned on rotated pages; form-field highlights.
#include "studios/pdf_edit/field_item.h"
#include "studios/pdf_edit/overlay_item.h"
#include "studios/pdf_edit/page_view.h"

#include "cvn/pdf/display_mapping.h"
#include "support/fixtures/test_main.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

// Exercises the overlay and form-field items of the page scene by sending them synthetic mouse
// events or by painting them into an image. Mouse tests go through ShownOverlay, whose drag()
// sends press, two moves and release to the viewport; the item then updates the shared Overlay and
// reports the old and new rect to a callback that fills changes. Painting tests call paint()
// directly on an item that is in no scene and probe the pixels. Page rects are measured from the
// bottom left and display positions from the top left, so many expected values are the same box
// converted between the two.
Q_DECLARE_METATYPE(cvn::pdf::Rect)

using cvn::pdf::Overlay;
using cvn::pdf::Page;
using cvn::pdf::Rect;
using cvn::studios::FieldItem;
using cvn::studios::OverlayItem;
using cvn::studios::PageView;

namespace {

// The crop starts at the origin, so on an upright page a display top is 792 - y - h: a rect at y
// 600 and 50 high is shown at 792 - 600 - 50 = 142.
Page letter_page(int rotation = 0)
{
    Page page;
    page.crop = {0, 0, 612, 792};
    page.rotation = rotation;
    page.id = "p1";
    return page;
}

// One callback call. Both rects are copied, so later writes to the overlay do not alter what was
// recorded.
struct Change {
    Rect before;
    Rect after;
};

// One overlay on a page shown at 100 %, scene and viewport alike.
struct ShownOverlay {
    Page page;
    // The item works on this very object, which is why tests read the written-back rect here. It
    // must be declared before item, whose constructor takes it.
    Overlay overlay;
    QList<Change> changes;
    // Declared after changes and overlay, so it is destroyed before them. It deletes the item it
    // owns while what the item refers to still exists.
    QGraphicsScene scene{QRectF(0, 0, 612, 792)};
    PageView view{&scene};
    OverlayItem* item;

    explicit ShownOverlay(Page shown_page = letter_page(), Rect rect = {100, 600, 100, 50})
        : page(std::move(shown_page))
        , overlay{"text", rect, "Hi", {}, "o1"}
        , item(new OverlayItem(overlay, page, [this](Overlay&, const Rect& before, const Rect& after) {
            // Captures this, so the struct must stay where it was built; its scene and view
            // members already rule out copying.
            changes.append({before, after});
        }))
    {
        // The scene takes ownership here, so item is not deleted by hand.
        scene.addItem(item);
        view.setFrameShape(QFrame::NoFrame);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Larger than the 612 x 792 page, so the whole page fits and no test point needs scrolling
        // to.
        view.resize(700, 900);
        view.show();
    }

    // Delivers the event synchronously to the viewport, where a graphics view receives its mouse
    // input. The view's mapFromScene() gives whole pixels, so a fractional scene point is rounded
    // first. The default for held suits presses and moves; a release must pass NoButton, because
    // the held buttons no longer include the released one.
    void mouse(QEvent::Type type, QPointF scene_point, Qt::MouseButtons held = Qt::LeftButton)
    {
        const QPointF at = view.mapFromScene(scene_point);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // Moves in two steps, so an item that reported or wrote a change for each move would show up
    // as more than one entry in changes. With from equal to to, the moves are still sent but cover
    // no distance.
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

// The bounds of every pixel darker than mid grey, and their mean row.
struct Ink {
    QRect bounds;
    // Set to -1 by ink_of() when nothing dark was found, since 0 is a real row.
    double mean_y = 0;
};

// Paints the item in its own coordinates, where the rect starts at (0, 0), so an image pixel is an
// item unit and the scene position plays no part.
Ink ink_of(OverlayItem& item)
{
    QImage image(item.rect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option, nullptr);
    }
    Ink ink;
    qint64 rows = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                // Uniting with the initial null rectangle gives just the pixel, so the first hit
                // needs no special case.
                ink.bounds |= QRect(x, y, 1, 1);
                rows += y;
                ++count;
            }
        }
    }
    ink.mean_y = count ? double(rows) / double(count) : -1;
    return ink;
}

}  // namespace

class TestSceneItems : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void press_near_the_corner_resizes_only_a_selected_overlay_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QSizeF>("size");
        // A custom type in a data column needs the metatype declaration at the top of the file.
        QTest::addColumn<Rect>("overlay");
        // Display (100, 142) 100 x 50; 5 units inside its bottom-right corner,
        // dragged by (30, 20).
        QTest::newRow("selected: resized") << true << QPointF(100, 142) << QSizeF(125, 65) << Rect{100, 585, 125, 65};
        // The 100 x 50 box moves by (30, 20) to (130, 162), which is 792 - 162 - 50 = 580 in page
        // units. When resized, the top left stays put and the size grows to 225 - 100 = 125 by 207
        // - 142 = 65, so the page y falls to 585.
        QTest::newRow("unselected: moved") << false << QPointF(130, 162) << QSizeF(100, 50) << Rect{130, 580, 100, 50};
    }
    void press_near_the_corner_resizes_only_a_selected_overlay()
    {
        QFETCH(bool, selected);
        QFETCH(QPointF, position);
        QFETCH(QSizeF, size);
        QFETCH(Rect, overlay);
        ShownOverlay shown;
        QCOMPARE(shown.item->pos(), QPointF(100, 142));
        QCOMPARE(shown.item->rect(), QRectF(0, 0, 100, 50));
        shown.item->setSelected(selected);

        shown.drag(QPointF(195, 187), QPointF(225, 207));

        QCOMPARE(shown.item->pos(), position);
        QCOMPARE(shown.item->rect().size(), size);
        // Holds for both rows: the press selects an unselected overlay, yet that same press still
        // moves it instead of resizing it.
        QVERIFY(shown.item->isSelected());
        QCOMPARE(shown.overlay.rect, overlay);
        QCOMPARE(shown.changes.size(), 1);
        QCOMPARE(shown.changes.front().before, (Rect{100, 600, 100, 50}));
        QCOMPARE(shown.changes.front().after, overlay);
    }

    void resizing_stops_at_twelve_units()
    {
        ShownOverlay shown;
        shown.item->setSelected(true);
        // The pointer ends above and left of the box's top-left corner, so an unlimited size would
        // be negative. The size stops at 12 x 12 with the top left fixed, giving a page y of 792 -
        // 142 - 12 = 638.
        shown.drag(QPointF(195, 187), QPointF(20, 20));
        QCOMPARE(shown.item->pos(), QPointF(100, 142));
        QCOMPARE(shown.item->rect(), QRectF(0, 0, 12, 12));
        QCOMPARE(shown.overlay.rect, (Rect{100, 638, 12, 12}));
    }

    void a_click_without_a_move_is_no_change()
    {
        Page page = letter_page(270);
        // Fractions in the crop and the rect, together with the turn, make a conversion to display
        // units and back prone to rounding. An item that wrote its rect back after a mere click
        // could then alter it slightly.
        page.crop = {0.1, 0.3, 612.7, 792.9};
        ShownOverlay shown(page, {100.1, 600.7, 100.3, 50.9});
        const QPointF inside = shown.item->pos() + QPointF(20, 20);
        shown.drag(inside, inside);
        QVERIFY(shown.item->isSelected());
        QCOMPARE(shown.changes.size(), 0);
        QCOMPARE(shown.overlay.rect, (Rect{100.1, 600.7, 100.3, 50.9}));
    }

    void rotated_page_places_and_turns_the_overlay_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::newRow("upright") << 0;
        QTest::newRow("90") << 90;
        QTest::newRow("180") << 180;
        QTest::newRow("270") << 270;
    }
    void rotated_page_places_and_turns_the_overlay()
    {
        QFETCH(int, rotation);
        const Page page = letter_page(rotation);
        Overlay overlay{"text", {100, 200, 150, 30}, "Hello", {}, "o1"};
        int changes = 0;
        OverlayItem item(overlay, page, [&](Overlay&, const Rect&, const Rect&) { ++changes; });

        // For 90 degrees the 150 x 30 box at (100, 200) is shown at (200, 100) as 30 x 150: page y
        // becomes display x and page x becomes display y.
        const Rect shown = cvn::pdf::overlay_rect_to_display(page, overlay.rect);
        QCOMPARE(QRectF(item.pos(), item.rect().size()), QRectF(shown.x, shown.y, shown.w, shown.h));
        // Syncing an item that has not moved must neither alter the model nor call back.
        item.sync_to_model();
        QCOMPARE(overlay.rect, (Rect{100, 200, 150, 30}));
        QCOMPARE(changes, 0);

        // Glyphs follow the box's 30-unit side on screen; the text runs along
        // the long one, from the page's turned left edge.
        const Ink ink = ink_of(item);
        QVERIFY(!ink.bounds.isEmpty());
        const bool sideways = rotation == 90 || rotation == 270;
        const int across = sideways ? ink.bounds.width() : ink.bounds.height();
        const int along = sideways ? ink.bounds.height() : ink.bounds.width();
        QVERIFY2(across >= 12 && across <= 30, qPrintable(QString::number(across)));
        QVERIFY2(along > 2 * across, qPrintable(QString::number(along)));
        // At 90 degrees the page's left edge is at the top of the screen, so the short word sits
        // in the upper half; at 270 it starts from the bottom. This tells the two turns apart,
        // which the ink's size cannot.
        if (rotation == 90)
            QVERIFY2(ink.mean_y < item.rect().height() / 2, qPrintable(QString::number(ink.mean_y)));
        if (rotation == 270)
            QVERIFY2(ink.mean_y > item.rect().height() / 2, qPrintable(QString::number(ink.mean_y)));
    }

    void image_is_stretched_into_the_turned_box_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        // A red-over-blue PNG on a 40 x 20 box: on screen 40 x 20 upright,
        // 20 x 40 turned, red towards the turned top.
        QTest::newRow("upright") << 0 << QPoint(20, 5) << QPoint(20, 15);
        // A clockwise quarter turn carries the picture's top to the right, so red is at x 15 of
        // 20. The probes lie mid-half, 5 pixels from the colour seam.
        QTest::newRow("90") << 90 << QPoint(15, 20) << QPoint(5, 20);
        QTest::newRow("180") << 180 << QPoint(20, 15) << QPoint(20, 5);
    }
    void image_is_stretched_into_the_turned_box()
    {
        QFETCH(int, rotation);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        QImage picture(1, 2, QImage::Format_RGB32);
        picture.setPixelColor(0, 0, Qt::red);
        picture.setPixelColor(0, 1, Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));

        const Page page = letter_page(rotation);
        Overlay overlay{"image", {100, 200, 40, 20}, {}, png, "o1"};
        OverlayItem item(overlay, page);
        QImage image(item.rect().size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QStyleOptionGraphicsItem option;
            item.paint(&painter, &option, nullptr);
        }
        QCOMPARE(image.pixelColor(red), QColor(Qt::red));
        QCOMPARE(image.pixelColor(blue), QColor(Qt::blue));
    }

    void text_size_is_three_quarters_of_the_height_halves_to_even_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("pixels");
        // 22 x 0.75 is 16.5, which goes to the even 16; rounding halves up would give 17. The last
        // two rows compute 3 and 150 and are held to 5 and 72.
        QTest::newRow("16.5 down to even") << 22.0 << 16;
        QTest::newRow("7.5 up to even") << 10.0 << 8;
        QTest::newRow("10.5 down to even") << 14.0 << 10;
        QTest::newRow("at least 5") << 4.0 << 5;
        QTest::newRow("at most 72") << 200.0 << 72;
    }
    void text_size_is_three_quarters_of_the_height_halves_to_even()
    {
        QFETCH(double, height);
        QFETCH(int, pixels);
        QCOMPARE(OverlayItem::text_pixel_size(height), pixels);
    }

    void selected_overlay_shows_its_handle()
    {
        Page page = letter_page();
        Overlay overlay{"check", {100, 600, 40, 40}, {}, {}, "o1"};
        OverlayItem item(overlay, page);
        QImage plain(40, 40, QImage::Format_ARGB32);
        plain.fill(Qt::white);
        QImage selected = plain;
        QStyleOptionGraphicsItem option;
        {
            QPainter painter(&plain);
            item.paint(&painter, &option, nullptr);
        }
        // Qt ignores setSelected() on an item without this flag.
        item.setFlag(QGraphicsItem::ItemIsSelectable);
        item.setSelected(true);
        {
            QPainter painter(&selected);
            item.paint(&painter, &option, nullptr);
        }
        // This pixel lies just inside the bottom-right corner, where the handle is drawn only
        // while the item is selected.
        QCOMPARE(QColor(plain.pixel(37, 37)), QColor(Qt::white));
        QCOMPARE(QColor(selected.pixel(37, 37)), QColor(0x25, 0x63, 0xeb));
    }

    void field_highlight_calls_back_and_stays_put()
    {
        const Page page = letter_page(90);
        cvn::pdf::WidgetInfo field;
        field.name = "<b>x</b>";
        // Two corners here, not a corner and a size: x 100 to 250 and y 200 to 230. On the page
        // turned by 90 degrees that is 30 wide and 150 high at (200, 100).
        field.rect = {100, 200, 250, 230};
        int clicks = 0;
        ShownOverlay shown;
        auto* item = new FieldItem(field, page, [&] { ++clicks; });
        shown.scene.addItem(item);
        item->setZValue(2);

        QCOMPARE(item->rect(), QRectF(200, 100, 30, 150));
        // Reads the tip as a Qt tooltip would, as rich text if it looks like it. The field's name
        // must come out with its angle brackets visible and not as bold text.
        QTextDocument tip;
        if (Qt::mightBeRichText(item->toolTip()))
            tip.setHtml(item->toolTip());
        else
            tip.setPlainText(item->toolTip());
        QCOMPARE(tip.toPlainText(), QString("<b>x</b> — click to fill"));

        // Starts on the highlight and ends outside it. That still counts as one click, and the
        // item is neither dragged nor selected.
        shown.drag(QPointF(210, 120), QPointF(260, 180));
        QCOMPARE(clicks, 1);
        QVERIFY(!item->isSelected());
        QCOMPARE(item->pos(), QPointF(0, 0));
        QCOMPARE(item->rect(), QRectF(200, 100, 30, 150));
    }
};

CVN_TEST_MAIN(TestSceneItems)
#include "tst_scene_items.moc"
