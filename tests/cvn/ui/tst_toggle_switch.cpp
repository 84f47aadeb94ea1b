// The painted switch: where its knob sits, its colours, its click target, and
// a disabled switch that is drawn faded and ignores clicks.
#include "support/fixtures/test_main.h"

#include "cvn/ui/toggle_switch.h"

#include <QImage>
#include <QSignalSpy>

using cvn::ui::ToggleSwitch;

namespace {

// Paints the switch on white.
QImage paint(ToggleSwitch& toggle)
{
    // A new QImage holds undefined pixels, so it is filled before painting. White also serves as
    // the known backdrop for the colour checks.
    QImage image(toggle.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background, so the pixels the switch does not paint
    // stay white. render() works without showing the widget.
    toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

// Colours are read from single pixels of an image, while clicks go to a switch that is really
// shown.
class TestToggleSwitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        ToggleSwitch toggle;
        QCOMPARE(toggle.size(), QSize(34, 20));
        QCOMPARE(toggle.toolTip(), QStringLiteral("Toggle dark mode"));
        QCOMPARE(toggle.accessibleName(), QStringLiteral("Dark mode"));
        QCOMPARE(toggle.minimumSizeHint().width(), 0);
        QVERIFY(!toggle.isChecked());
    }

    void knob_and_track_data()
    {
        QTest::addColumn<bool>("checked");
        // The track is sampled on the side the knob has left: x = 27 when the knob is at 10, and x
        // = 7 when it is at 26. A point under the knob would read white in either state.
        QTest::addColumn<QPoint>("knob");
        QTest::addColumn<QPoint>("track");
        QTest::addColumn<QColor>("track_colour");
        QTest::newRow("off: knob left, grey track") << false << QPoint(10, 10) << QPoint(27, 10) << QColor("#cbd5e1");
        QTest::newRow("on: knob right, teal track") << true << QPoint(26, 10) << QPoint(7, 10) << QColor("#14b8a6");
    }

    void knob_and_track()
    {
        QFETCH(bool, checked);
        QFETCH(QPoint, knob);
        QFETCH(QPoint, track);
        QFETCH(QColor, track_colour);
        ToggleSwitch toggle;
        toggle.setChecked(checked);
        const QImage image = paint(toggle);
        QCOMPARE(image.pixelColor(knob), QColor(Qt::white));
        QCOMPARE(image.pixelColor(track), track_colour);
        QCOMPARE(image.pixelColor(17, 0), QColor(Qt::white));  // above the track
    }

    void a_disabled_switch_is_faded()
    {
        ToggleSwitch toggle;
        toggle.setChecked(true);
        toggle.setEnabled(false);
        const QColor track = paint(toggle).pixelColor(7, 10);
        const QColor teal("#14b8a6");
        // The expected colour is the track at 45 percent over white. Teal's red channel of 20
        // becomes 20 * 0.45 + 140.25 = 149.25, so 149. The allowance of 2 per channel covers
        // rounding in the painter.
        const auto faded = [](int channel) { return qRound(channel * 0.45 + 255 * 0.55); };
        QVERIFY2(std::abs(track.red() - faded(teal.red())) <= 2 && std::abs(track.green() - faded(teal.green())) <= 2 &&
                     std::abs(track.blue() - faded(teal.blue())) <= 2,
                 qPrintable(track.name()));
    }

    void the_whole_widget_takes_clicks()
    {
        ToggleSwitch toggle;
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
        // Points close to two opposite corners must both work. The first click turns the switch on
        // and the second off, which makes two toggled signals.
        QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(32, 18));
        QVERIFY(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QVERIFY(!toggle.isChecked());
        QCOMPARE(toggled.count(), 2);
    }

    void a_disabled_switch_ignores_clicks()
    {
        ToggleSwitch toggle;
        toggle.setEnabled(false);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        // The click lands in the middle, so only the disabled state can be the reason that nothing
        // changes.
        QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(17, 10));
        QVERIFY(!toggle.isChecked());
    }
};

CVN_TEST_MAIN(TestToggleSwitch)
#include "tst_toggle_switch.moc"
