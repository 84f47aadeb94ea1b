// The new size of an image from Pixory's settings: fitting without
// enlarging, stretching, percentages, halves rounded to even.
#include "studios/image/image_resize.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

using cvn::ResizeMode;
using cvn::ResizeSettings;

// QTest passes column values through Qt's metatype system, which is how addColumn and QFETCH can
// carry a ResizeSettings.
Q_DECLARE_METATYPE(ResizeSettings)

namespace {

// Leaves the mode at its default, so the rows built with it rely on that default being pixels. A
// side of 0 means "not given".
ResizeSettings pixels(int width, int height, bool preserve)
{
    ResizeSettings settings;
    settings.width = width;
    settings.height = height;
    settings.preserve = preserve;
    return settings;
}

ResizeSettings percent(int percentage)
{
    ResizeSettings settings;
    settings.mode = ResizeMode::percentage;
    settings.percentage = percentage;
    return settings;
}

}  // namespace

class TestImageResize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_size_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<ResizeSettings>("settings");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("box larger than the image keeps it") << QSize(1000, 500) << pixels(1920, 1080, true) << QSize(1000, 500);
        QTest::newRow("without preserve it stretches") << QSize(1000, 500) << pixels(1920, 1080, false) << QSize(1920, 1080);
        QTest::newRow("height only derives the width") << QSize(1000, 500) << pixels(0, 250, true) << QSize(500, 250);
        // Width 500 would give a height of 166.5. The pair 498 × 166 has a ratio of 3.000, nearer
        // to 1000/333 = 3.003 than the 3.012 of 500 × 166.
        QTest::newRow("width only, nearer aspect by floor") << QSize(1000, 333) << pixels(500, 0, true) << QSize(498, 166);
        QTest::newRow("nothing given keeps the size") << QSize(640, 480) << pixels(0, 0, true) << QSize(640, 480);
        // The sides allow scales of 1 and 0.5, and the smaller one wins: 200 × 150.
        QTest::newRow("box wider than the aspect fits the height") << QSize(400, 300) << pixels(400, 150, true) << QSize(200, 150);
        QTest::newRow("box taller than the aspect fits the width") << QSize(400, 300) << pixels(100, 300, true) << QSize(100, 75);
        QTest::newRow("stretch with one side given") << QSize(400, 300) << pixels(0, 30, false) << QSize(400, 30);
        // 2.5 goes down to 2 while 1.5 goes up to 2. Rounding halves up would give 3 × 2.
        QTest::newRow("50 % of 5 × 3, halves to even") << QSize(5, 3) << percent(50) << QSize(2, 2);
        // 0.5 rounds to the even 0 first, so the lower bound of 1 has to be applied after the
        // rounding.
        QTest::newRow("50 % of 7 × 1, 3.5 to 4, 0.5 to at least 1") << QSize(7, 1) << percent(50) << QSize(4, 1);
        QTest::newRow("1,000 % grows tenfold") << QSize(12, 7) << percent(1000) << QSize(120, 70);
        QTest::newRow("1 % never reaches zero") << QSize(20, 20) << percent(1) << QSize(1, 1);
    }

    void new_size()
    {
        QFETCH(QSize, image);
        QFETCH(ResizeSettings, settings);
        QFETCH(QSize, expected);
        QCOMPARE(cvn::_resize(image, settings), expected);
    }

    void mode_words()
    {
        QCOMPARE(cvn::resize_mode(QStringLiteral("Pixels")), ResizeMode::pixels);
        QCOMPARE(cvn::resize_mode(QStringLiteral("Percentage")), ResizeMode::percentage);
        // The words are matched with their case, and an unknown one throws instead of falling back
        // to a mode.
        QVERIFY_THROWS_EXCEPTION(cvn::ValueError, cvn::resize_mode(QStringLiteral("pixels")));
    }
};

CVN_TEST_MAIN(TestImageResize)
#include "tst_image_resize.moc"
