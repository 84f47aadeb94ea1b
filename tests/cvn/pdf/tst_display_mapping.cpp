// Between PDF user space and the page as displayed.
#include "support/fixtures/test_main.h"

#include "cvn/pdf/display_mapping.h"

using namespace cvn::pdf;

namespace {

// Builds pages with a given crop box and rotation and checks the conversion between PDF user
// space, whose y axis points up, and display space, which starts at the top left with y pointing
// down. Fixed point pairs pin the direction of each quarter turn; the round trips then check that
// from_display undoes to_display and that shown points stay within the page. Boxes, held as two
// corners, and rectangles, held as corner and size, are checked last.
Page page_of(Box crop, int rotation)
{
    Page page;
    page.crop = crop;
    page.rotation = rotation;
    return page;
}

const Box LETTER{0, 0, 612, 792};
// A crop box of 540 by 720 that does not start at 0, so a mapping that forgets to subtract its
// lower left corner fails.
const Box OFFSET{36, 36, 576, 756};

}  // namespace

// Lets a Box travel through the test data table; addColumn and QFETCH need the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(cvn::pdf::Box)

class TestDisplayMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void maps_points_data()
    {
        QTest::addColumn<Box>("crop");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPointF>("user");
        QTest::addColumn<QPointF>("display");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("upright origin") << LETTER << 0 << QPointF(0, 0) << QPointF(0, 792) << QSizeF(612, 792);
        QTest::newRow("quarter turn origin") << LETTER << 90 << QPointF(0, 0) << QPointF(0, 0) << QSizeF(792, 612);
        QTest::newRow("quarter turn far corner")
            << LETTER << 90 << QPointF(612, 792) << QPointF(792, 612) << QSizeF(792, 612);
        // Turned by 180, x is mirrored and y stays: 612 - 100 = 512.
        QTest::newRow("half turn") << LETTER << 180 << QPointF(100, 50) << QPointF(512, 50) << QSizeF(612, 792);
        // Turned by 270, the point becomes (792 - y, 612 - x), here 792 - 50 = 742 and 612 - 100 =
        // 512.
        QTest::newRow("three quarters") << LETTER << 270 << QPointF(100, 50) << QPointF(742, 512)
                                        << QSizeF(792, 612);
        QTest::newRow("crop off the origin")
            << OFFSET << 0 << QPointF(36, 36) << QPointF(0, 720) << QSizeF(540, 720);
        QTest::newRow("crop off the origin, turned")
            << OFFSET << 90 << QPointF(36, 36) << QPointF(0, 0) << QSizeF(720, 540);
    }

    void maps_points()
    {
        QFETCH(Box, crop);
        QFETCH(int, rotation);
        QFETCH(QPointF, user);
        QFETCH(QPointF, display);
        QFETCH(QSizeF, size);
        const Page page = page_of(crop, rotation);
        QCOMPARE(cvn::pdf::size(page), size);
        QCOMPARE(to_display(page, user), display);
        QCOMPARE(from_display(page, display), user);
    }

    void round_trips_at_every_rotation_data()
    {
        QTest::addColumn<int>("rotation");
        for (const int rotation : {0, 90, 180, 270})
            QTest::newRow(qPrintable(QString::number(rotation))) << rotation;
    }

    void round_trips_at_every_rotation()
    {
        QFETCH(int, rotation);
        const Page page = page_of(OFFSET, rotation);
        for (const QPointF point : {QPointF(36, 36), QPointF(100.25, 700.5), QPointF(576, 756), QPointF(300, 40)}) {
            const QPointF shown = to_display(page, point);
            QVERIFY(shown.x() >= 0 && shown.y() >= 0);
            QVERIFY(shown.x() <= cvn::pdf::size(page).width() && shown.y() <= cvn::pdf::size(page).height());
            QCOMPARE(from_display(page, shown), point);
        }
    }

    void converts_rectangles()
    {
        const Page page = page_of(LETTER, 0);
        // The erase region (100, 100)–(200, 150) covers (100, 642)–(200, 692) on screen.
        const Box shown = region_to_display(page, {100, 100, 200, 150});
        QCOMPARE(shown, (Box{100, 642, 200, 692}));
        QCOMPARE(region_from_display(page, shown), (Box{100, 100, 200, 150}));
        const Page turned = page_of(LETTER, 270);
        const Rect overlay{100, 100, 50, 20};
        const Rect on_screen = overlay_rect_to_display(turned, overlay);
        // The corners (100, 100) and (150, 120) go to (692, 512) and (672, 462). The smaller
        // values give the origin, and width and height change places.
        QCOMPARE(on_screen, (Rect{672, 462, 20, 50}));
        QCOMPARE(overlay_rect_from_display(turned, on_screen), overlay);
    }
};

CVN_TEST_MAIN(TestDisplayMapping)
#include "tst_display_mapping.moc"
