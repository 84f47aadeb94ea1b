// The frameless window's title bar: controls, themes, maximize and moving.
#include "window/title_bar.h"

#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cvn;

namespace {

// A title bar whose platform accepts the system move.
class NativeMoveTitleBar : public TitleBar {
public:
    using TitleBar::TitleBar;
    // Counts the requests, so a test can tell one hand-over for the whole drag from one for each
    // mouse event.
    int system_moves = 0;

protected:
    // Returning true tells the bar that the platform has taken the move over, so the bar must
    // leave the window's position alone.
    bool start_system_move() override
    {
        ++system_moves;
        return true;
    }
};

// A frameless window with the bar on top, as the main window holds it.
struct WindowFixture {
    // The window is the bar's parent and deletes it, so the fixture keeps a plain pointer. The
    // side margins of 8 px make the bar 640 - 8 - 8 = 624 px wide, and the stretch below it keeps
    // it at the top at its own height.
    explicit WindowFixture(TitleBar::WordmarkSource source = {})
        : window(nullptr, Qt::FramelessWindowHint), bar(new TitleBar(&window, std::move(source)))
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(8, 0, 8, 8);
        column->addWidget(bar);
        column->addStretch(1);
        window.resize(640, 200);
    }
    // Must stay declared before the bar, whose construction takes the address of a window that has
    // to exist already.
    QWidget window;
    TitleBar* bar;
};

// Delivers one mouse event synchronously. The button is the one that caused the event and "held"
// is the set still down after it, so a move passes NoButton with the left button held, and a
// release passes nothing held. The global position is worked out from where the target is now, so
// a window that has moved shifts the global position of the next event as well.
void send_mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// Tests the bar inside a bare frameless window rather than the real main window. Layout and clicks
// go through shown widgets, while drags and double clicks are sent as single events to the bar,
// which gives exact control over the buttons reported. Two subclasses of behaviour are compared
// for moving: the bar dragging the window by itself, and the platform doing it.
class TestTitleBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the layout to exact pixels for a 640 px window, then uses the real buttons. The clicks
    // come last because they minimize and close the window.
    void shows_its_controls_in_a_row()
    {
        WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.bar->objectName(), "CvnTitleBar");
        // The left margin gives x = 8 and the two side margins leave 624 px of width.
        QCOMPARE(f.bar->geometry(), QRect(8, 0, 624, 31));
        QCOMPARE(f.bar->accessibleName(), "Corvane 1.0.0 title bar");
        QCOMPARE(f.bar->wordmark->objectName(), "TitleWordmark");
        QCOMPARE(f.bar->wordmark->accessibleName(), "Corvane");
        QCOMPARE(f.bar->wordmark->text(), "Corvane");
        QCOMPARE(f.bar->version->objectName(), "TitleVersion");
        QCOMPARE(f.bar->version->text(), "1.0.0");
        QCOMPARE(f.bar->close_button->objectName(), "TitleCloseButton");

        // The wordmark and version on the left, the window controls on the right,
        // 7 px apart and all centred in the bar.
        const int middle = f.bar->height() / 2;
        QCOMPARE(f.bar->wordmark->x(), 9);
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach its outer
        // edge before the gap of 7.
        QCOMPARE(f.bar->version->x(), f.bar->wordmark->geometry().right() + 1 + 7);
        const QList<std::pair<QPushButton*, QString>> controls{
            {f.bar->minimize_button, "Minimize"}, {f.bar->maximize_button, "Maximize"}, {f.bar->close_button, "Close"}};
        const QStringList glyphs{"—", "□", "×"};
        // Counts back from the right edge: 624 - 3 - 114 - 14 = 493. The buttons then start at
        // 493, 538 and 583, and the last one ends 3 px before the edge of the bar.
        int next_left = f.bar->width() - 3 - 3 * 38 - 2 * 7;
        for (int i = 0; i < 3; ++i) {
            QPushButton* button = controls[i].first;
            // With a bar 31 px high the middle is 15, so a button starts at y = 3, is 25 px high
            // and leaves 3 px free below.
            QCOMPARE(button->geometry(), QRect(next_left, middle - 12, 38, 25));
            next_left += 38 + 7;
            QCOMPARE(button->text(), glyphs[i]);
            QCOMPARE(button->accessibleName(), controls[i].second);
            QCOMPARE(button->toolTip(), controls[i].second);
        }
        // One pixel of difference is allowed, as a label with an even height has no exact middle
        // row.
        for (QWidget* part : std::initializer_list<QWidget*>{f.bar->wordmark, f.bar->version})
            QVERIFY2(std::abs(part->geometry().center().y() - middle) <= 1, qPrintable(part->objectName()));
        QVERIFY(f.bar->version->geometry().right() < f.bar->minimize_button->x());

        // A click on Minimize minimizes, on Close closes.
        QTest::mouseClick(f.bar->minimize_button, Qt::LeftButton);
        QVERIFY(f.window.isMinimized());
        // The window has to be brought back from the minimized state before the close button is
        // clicked.
        f.window.showNormal();
        QTest::mouseClick(f.bar->close_button, Qt::LeftButton);
        QVERIFY(!f.window.isVisible());
    }

    // Checks glyph, tooltip and accessible name together, since all three must follow the window
    // state. The second half changes the state without the button, so updating the glyph in the
    // click handler alone would not be enough.
    void maximize_and_restore_swap_the_glyph()
    {
        WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTest::mouseClick(f.bar->maximize_button, Qt::LeftButton);
        QVERIFY(f.window.isMaximized());
        QCOMPARE(f.bar->maximize_button->text(), "❐");
        QCOMPARE(f.bar->maximize_button->toolTip(), "Restore");
        QCOMPARE(f.bar->maximize_button->accessibleName(), "Restore");
        QTest::mouseClick(f.bar->maximize_button, Qt::LeftButton);
        QVERIFY(!f.window.isMaximized());
        QCOMPARE(f.bar->maximize_button->text(), "□");
        QCOMPARE(f.bar->maximize_button->toolTip(), "Maximize");

        // A state change made elsewhere (the window manager, the session) shows too.
        f.window.showMaximized();
        QCOMPARE(f.bar->maximize_button->text(), "❐");
        f.window.showNormal();
        QCOMPARE(f.bar->maximize_button->toolTip(), "Maximize");
    }

    // Sends the double click with the right button first, which must change nothing. The left
    // button then maximizes, and a second left double click restores.
    void double_click_toggles_maximized()
    {
        WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QPoint inside = f.bar->rect().center();
        send_mouse(f.bar, QEvent::MouseButtonDblClick, inside, Qt::RightButton, Qt::RightButton);
        QVERIFY(!f.window.isMaximized());
        send_mouse(f.bar, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(f.window.isMaximized());
        QCOMPARE(f.bar->maximize_button->text(), "❐");
        send_mouse(f.bar, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!f.window.isMaximized());
    }

    void moves_the_window_itself_when_the_platform_refuses()
    {
        // The offscreen platform refuses system moves.
        WindowFixture f;
        f.window.move(100, 100);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Read after the window is shown, so the checks are relative to where it really ended up,
        // not to the position asked for.
        const QPoint start = f.window.frameGeometry().topLeft();
        // A free spot of the bar, well to the left of the first button at 493.
        const QPoint grip(200, 12);
        send_mouse(f.bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        send_mouse(f.bar, QEvent::MouseMove, grip + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        // The window moves by as much as the pointer did since the press, 30 px right and 20 px
        // down.
        QCOMPARE(f.window.frameGeometry().topLeft(), start + QPoint(30, 20));
        send_mouse(f.bar, QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
        const QPoint dropped = f.window.frameGeometry().topLeft();
        // The left button is reported as held here although it was released. Ending the drag must
        // therefore depend on the release event, not on the buttons a move reports.
        send_mouse(f.bar, QEvent::MouseMove, grip + QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(f.window.frameGeometry().topLeft(), dropped);
        // Only the left button drags.
        send_mouse(f.bar, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
        // The same false report after a right press: a move with the left button held must not
        // start a drag that no left press began.
        send_mouse(f.bar, QEvent::MouseMove, grip + QPoint(90, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(f.window.frameGeometry().topLeft(), dropped);
    }

    // The counterpart with an accepting platform: the press and move are sent as before, but the
    // window must stay where it was while the request is counted once.
    void leaves_moving_to_the_platform_when_it_accepts()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        auto* bar = new NativeMoveTitleBar(&window);
        // No layout holds this bar, so it needs its size set by hand for the points used below to
        // lie inside it.
        bar->resize(640, 31);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.frameGeometry().topLeft();
        send_mouse(bar, QEvent::MouseButtonPress, QPoint(200, 12), Qt::LeftButton, Qt::LeftButton);
        send_mouse(bar, QEvent::MouseMove, QPoint(260, 40), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(bar->system_moves, 1);
        QCOMPARE(window.frameGeometry().topLeft(), start);
    }

    // The expected glyph colours for normal and disabled buttons in the two themes.
    void themes_colour_the_controls_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("disabled_text");
        QTest::newRow("light") << false << QColor("#24364B") << QColor("#8A98A8");
        QTest::newRow("dark") << true << QColor("#F2F5F7") << QColor("#7F8B99");
    }

    // Looks for the theme's colours in the drawn pixels of a button instead of reading its style
    // sheet, so a rule that is set but does not take effect fails.
    void themes_colour_the_controls()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, text);
        QFETCH(QColor, disabled_text);
        WindowFixture f;
        // Switches to the opposite theme first. The next call is then a real change whatever theme
        // the bar starts in, and leftovers of the other theme would show.
        f.bar->set_dark_mode(!dark);
        f.bar->set_dark_mode(dark);
        QCOMPARE(f.bar->dark_mode(), dark);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QPushButton* button = f.bar->minimize_button;
        // Grabs the button anew on each call, so the same helper measures the enabled and the
        // disabled look. The result is the distance of the closest pixel to the wanted colour:
        // small means the colour is there.
        const auto glyph = [button](const QColor& colour) {
            const QImage drawn = button->grab().toImage();
            return cvn::test::colour_spread(drawn, drawn.rect(), colour).nearest;
        };
        // The tolerance leaves room for smoothed glyph edges, where no pixel may have the exact
        // text colour.
        const int close_enough = 40;
        QVERIFY2(glyph(text) <= close_enough, qPrintable(QString::number(glyph(text))));
        button->setEnabled(false);
        QVERIFY2(glyph(disabled_text) <= close_enough, qPrintable(QString::number(glyph(disabled_text))));
        // The normal colour must be gone once the button is disabled. Without this, a tolerance
        // wide enough to accept both colours would go unnoticed.
        QVERIFY(glyph(text) > close_enough);
    }

    // The source returns a picture for the light theme and a null pixmap for the dark one. The
    // wordmark must show the picture, fall back to the text, and then return to the picture with
    // the text cleared.
    void switches_the_wordmark_variant()
    {
        QPixmap light(120, 20);
        light.fill(Qt::black);
        // This counter and the pixmap are captured by reference, so they are declared before the
        // fixture and outlive the bar that may call the source.
        int asked_dark = 0;
        WindowFixture f([&](bool dark) {
            if (!dark)
                return light;
            ++asked_dark;
            return QPixmap();
        });
        QCOMPARE(f.bar->wordmark->text(), "");
        // Copies of a QPixmap share their cache key until one is changed, so equal keys mean the
        // label holds this very picture and not a scaled or redrawn one.
        QCOMPARE(f.bar->wordmark->pixmap().cacheKey(), light.cacheKey());
        f.bar->set_dark_mode(true);
        // Also shows that building the bar in the light theme did not ask for the dark variant.
        QCOMPARE(asked_dark, 1);
        QVERIFY(f.bar->wordmark->pixmap().isNull());
        QCOMPARE(f.bar->wordmark->text(), "Corvane");
        f.bar->set_dark_mode(false);
        QCOMPARE(f.bar->wordmark->text(), "");
        QVERIFY(!f.bar->wordmark->pixmap().isNull());
    }

    // The background of each theme belongs to the window, not to the bar, and is what the bar must
    // let through.
    void screenshots_in_both_themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::newRow("light") << false << QColor("#f2f7f8");
        QTest::newRow("dark") << true << QColor("#18232d");
    }

    // Puts the bar under a window sheet with deliberately unsuitable label and button rules, then
    // samples the saved picture: the empty bar, a button's corner, the texts, and last the hovered
    // close button.
    void screenshots_in_both_themes()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        // The window's sheet paints the background the bar shows through, and its
        // general label and button rules must not reach the bar's controls.
        WindowFixture f;
        f.window.setObjectName("WayfoldRoot");
        // These rules would give the buttons a border, a filled background, a height of 30 px and
        // grey text. Each of these would upset a check below if it reached the bar.
        f.window.setStyleSheet(QStringLiteral("QWidget { background: %1; font-size: 13px; }"
                                              "QLabel { background: transparent; color: #808080; }"
                                              "QPushButton { min-height: 30px; max-height: 30px; padding: 0 6px;"
                                              " border: 1px solid #94a3b8; border-bottom: 3px solid #64748b;"
                                              " border-radius: 7px; background: #e2e8f0; color: #808080; }")
                                   .arg(background.name()));
        f.window.resize(640, 60);
        f.bar->set_dark_mode(dark);
        const QImage picture =
            cvn::test::save_screenshot(f.window, dark ? "title-bar-dark" : "title-bar-light");
        QVERIFY2(!picture.isNull(), qPrintable(cvn::test::screenshot_folder()));
        // A point in the empty stretch between the version and the buttons, halfway down the bar,
        // so no text can colour it.
        QCOMPARE(picture.pixelColor(f.bar->x() + 300, f.bar->y() + 15), background);
        // The window's rule asks for a height of 30 px, so 25 shows that the bar's own size wins.
        QCOMPARE(f.bar->close_button->size(), QSize(38, 25));
        // The buttons stay transparent and borderless over the window's button rule.
        const QPoint button_corner = f.bar->minimize_button->mapTo(&f.window, QPoint(1, 1));
        QCOMPARE(picture.pixelColor(button_corner), background);
        // Every text of the bar stands out from the background it is drawn on.
        for (QWidget* part : std::initializer_list<QWidget*>{f.bar->wordmark, f.bar->version, f.bar->minimize_button,
                                                             f.bar->maximize_button, f.bar->close_button}) {
            // The picture covers the whole window, so the part's rectangle is mapped from its own
            // coordinates to the window's.
            const QRect area(part->mapTo(&f.window, QPoint(0, 0)), part->size());
            // The farthest pixel from the background is the strongest one of the text. A part
            // drawn in the background colour, or not drawn at all, would give a value near zero.
            const int contrast = cvn::test::colour_spread(picture, area, background).farthest;
            QVERIFY2(contrast > 300, qPrintable(QStringLiteral("%1: contrast %2")
                                                    .arg(part->accessibleName())
                                                    .arg(contrast)));
        }

        // Under the pointer the close button turns red in both themes.
        // (Coming from elsewhere: the pointer may still rest where an earlier
        // window had its close button.)
        QTest::mouseMove(f.bar->version);
        QTest::mouseMove(f.bar->close_button);
        // The hover state arrives through events after the pointer is moved, so it is waited for
        // before the second picture is taken.
        QTRY_VERIFY(f.bar->close_button->underMouse());
        const QImage hovered =
            cvn::test::save_screenshot(f.window, dark ? "title-bar-dark-close-hover" : "title-bar-light-close-hover");
        QVERIFY(!hovered.isNull());
        // The point (6, 6) lies inside the 38 by 25 button but away from the glyph in its centre,
        // so it samples the fill alone.
        QCOMPARE(hovered.pixelColor(f.bar->close_button->mapTo(&f.window, QPoint(6, 6))), QColor("#C42B1C"));
    }
};

CVN_TEST_MAIN(TestTitleBar)
#include "tst_title_bar.moc"
