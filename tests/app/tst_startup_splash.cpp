// The start-up splash: its picture, the countdown and the window it reveals.
#include "app/startup_splash.h"

#include "window/title_bar.h"

#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace cvn;

namespace {

const QColor BACKGROUND(0xf2, 0xf7, 0xf8);

// Whether some pixel in `rows` of `image` is within `tolerance` of `colour`.
bool has_colour(const QImage& image, int top, int bottom, const QColor& colour, int tolerance = 24)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <=
                tolerance)
                return true;
        }
    }
    return false;
}

// The rows in which two pictures of one size differ.
QList<int> differing_rows(const QImage& a, const QImage& b)
{
    QList<int> rows;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

QImage picture_of(const StartupSplash& splash)
{
    return splash.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

QPixmap solid(QSize size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

}  // namespace

class TestStartupSplash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shows_five_at_once_and_marks_the_start()
    {
        const auto splash = create_startup_splash();
        QCOMPARE(splash->countdown(), 5);
        QVERIFY(splash_active());
        QCOMPARE(qApp->property("cvnSplashActive").toBool(), true);
        QCOMPARE(splash->accessibleName(), "Welcome to Corvane, Version 1.0.0");
        QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
        const QImage picture = picture_of(*splash);
        QCOMPARE(picture.size(), QSize(600, 530));
        QCOMPARE(picture.pixelColor(0, 0), BACKGROUND);
        QCOMPARE(picture.pixelColor(599, 529), BACKGROUND);
    }

    void draws_texts_while_artwork_is_missing()
    {
        const auto splash = create_startup_splash();
        const QImage picture = picture_of(*splash);
        QVERIFY2(has_colour(picture, 26, 316, QColor(0x07, 0x59, 0x85)), "no \"Halvorn\" in the brand band");
        QVERIFY2(has_colour(picture, 350, 375, QColor(0x24, 0x36, 0x4b)), "no \"Welcome to\"");
        QVERIFY2(has_colour(picture, 380, 438, QColor(0x24, 0x36, 0x4b)), "no \"Corvane\" in the wordmark band");
        QVERIFY2(has_colour(picture, 440, 465, QColor(0x53, 0x65, 0x79)), "no version line");
        QVERIFY2(has_colour(picture, 468, 490, QColor(0x53, 0x65, 0x79)), "no \"Loading...\"");
        QVERIFY2(has_colour(picture, 492, 520, QColor(0x24, 0x36, 0x4b)), "no count");
    }

    void centres_artwork_in_its_boxes()
    {
        // A 100 × 50 logo sits in the 500 × 310 box from y 22: top 152, x 250–350.
        // A 200 × 20 wordmark sits in the 260 × 58 box from y 380: top 399.
        const auto splash = create_startup_splash({solid({100, 50}, Qt::red), solid({200, 20}, Qt::blue)});
        const QImage picture = picture_of(*splash);
        QCOMPARE(picture.pixelColor(250, 152), QColor(Qt::red));
        QCOMPARE(picture.pixelColor(349, 201), QColor(Qt::red));
        QCOMPARE(picture.pixelColor(249, 152), BACKGROUND);
        QCOMPARE(picture.pixelColor(250, 151), BACKGROUND);
        QCOMPARE(picture.pixelColor(300, 202), BACKGROUND);
        QCOMPARE(picture.pixelColor(200, 399), QColor(Qt::blue));
        QCOMPARE(picture.pixelColor(399, 418), QColor(Qt::blue));
        QCOMPARE(picture.pixelColor(300, 398), BACKGROUND);
        QCOMPARE(picture.pixelColor(300, 419), BACKGROUND);
        QVERIFY2(!has_colour(picture, 26, 316, QColor(0x07, 0x59, 0x85), 0), "brand text drawn over the logo");
        QVERIFY2(!has_colour(picture, 380, 438, QColor(0x24, 0x36, 0x4b), 0), "product name drawn over the wordmark");
    }

    void repaints_only_the_countdown_area()
    {
        const auto counted = create_startup_splash();
        const QImage five = picture_of(*counted);
        counted->set_countdown(4);
        const QImage four = picture_of(*counted);
        const auto fresh = create_startup_splash();
        fresh->set_countdown(4);
        // Each count is drawn on a copy of the base picture, never over the last one.
        QCOMPARE(four, picture_of(*fresh));
        const QList<int> rows = differing_rows(five, four);
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.front() >= 492 && rows.back() < 520,
                 qPrintable(QStringLiteral("rows %1 to %2 changed").arg(rows.front()).arg(rows.back())));
    }

    void reveals_the_window_on_the_fifth_tick_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("saved maximized") << true;
        QTest::newRow("saved size") << false;
    }

    void reveals_the_window_on_the_fifth_tick()
    {
        QFETCH(bool, maximized);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        auto* title_bar = new TitleBar(&window);
        window.resize(1000, 600);
        const auto splash = create_startup_splash();
        QSignalSpy finished(splash.get(), &StartupSplash::countdown_finished);
        int asked = 0;
        QTimer* timer = start_startup_countdown(*splash, window, [&] {
            ++asked;
            return maximized;
        });
        QCOMPARE(timer, &splash->countdown_timer());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        for (const int expected : {4, 3, 2, 1}) {
            splash->advance_countdown();
            QCOMPARE(splash->countdown(), expected);
            QVERIFY(window.isHidden());
            QVERIFY(splash_active());
        }
        QCOMPARE(asked, 0);
        splash->advance_countdown();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!timer->isActive());
        QVERIFY(!splash_active());
        QVERIFY(window.isVisible());
        QCOMPARE(asked, 1);
        QCOMPARE(window.isMaximized(), maximized);
        if (!maximized)
            QCOMPARE(window.size(), QSize(1000, 600));
        QCOMPARE(title_bar->maximize_button->text(), maximized ? "❐" : "□");
        QCOMPARE(title_bar->maximize_button->toolTip(), maximized ? "Restore" : "Maximize");
        QVERIFY(!splash->isVisible());
        // A late tick changes nothing.
        splash->advance_countdown();
        QCOMPARE(finished.size(), 1);
    }

    void the_timer_drives_the_countdown()
    {
        QWidget window;
        const auto splash = create_startup_splash();
        QSignalSpy finished(splash.get(), &StartupSplash::countdown_finished);
        start_startup_countdown(*splash, window, [] { return false; });
        splash->countdown_timer().setInterval(5);
        QVERIFY(finished.wait(2000));
        QCOMPARE(splash->countdown(), 1);
        QVERIFY(window.isVisible());
    }

    void a_splash_gone_early_releases_the_start()
    {
        create_startup_splash();
        QVERIFY(!splash_active());
    }

    void screenshots_of_the_countdown()
    {
        const auto splash = create_startup_splash();
        const QImage at_five = cvn::test::save_screenshot(*splash, "splash-5");
        QVERIFY2(!at_five.isNull(), qPrintable(cvn::test::screenshot_folder()));
        QCOMPARE(at_five.size(), QSize(600, 530));
        splash->set_countdown(1);
        const QImage at_one = cvn::test::save_screenshot(*splash, "splash-1");
        QVERIFY(!at_one.isNull());
        QVERIFY(at_one != at_five);
    }
};

CVN_TEST_MAIN(TestStartupSplash)
#include "tst_startup_splash.moc"
