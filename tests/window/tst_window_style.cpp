// The window's sheet in both themes and every preset: the themes differ in
// colours only, the preset tints reach the pane frames and the launcher
// group, and the group's tint wins over the neutral border when drawn.
#include "support/fixtures/test_main.h"

#include "window/wayfold_ui.h"
#include "window/window_style.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QRegularExpression>

using cvn::WayfoldUI;

namespace {

// Works on its own copy of the sheet, since the argument is passed by value, and puts one
// placeholder in place of each colour, so that two sheets compare equal when only six-digit
// colours differ.
QString without_colours(QString sheet)
{
    // The word boundary keeps an eight-digit colour from being cut after its sixth digit. Colours
    // in other notations stay as written, so a theme difference in one of those would fail the
    // comparison.
    static const QRegularExpression colour(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
    return sheet.replace(colour, QStringLiteral("#colour"));
}

// A frame named `object_name` alone under a window that carries `sheet`,
// drawn; `property`, when given, is set to `on` on the frame first.
QImage drawn_frame(const QString& sheet, const QString& object_name, const char* property = nullptr, bool on = true)
{
    QWidget window;
    window.setStyleSheet(sheet);
    window.resize(200, 60);
    auto* frame = new QFrame(&window);
    frame->setObjectName(object_name);
    // Set before polishing, because property selectors are evaluated when the style is applied; a
    // later change would need a repolish. With `on` false the property exists and holds false,
    // which is not the same as leaving it unset.
    if (property)
        frame->setProperty(property, on);
    frame->setGeometry(10, 10, 180, 38);
    window.ensurePolished();
    frame->ensurePolished();
    return frame->grab().toImage();
}

}  // namespace

// Checks the generated sheets in two ways: by comparing their text, and by drawing one frame and
// reading pixels, which also shows which of several competing rules wins. Qt Test pairs each slot
// with the `_data` slot of the same name and runs it once per row.
class TestWindowStyle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_themes_differ_in_colours_only_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::newRow("ocean") << "ocean";
        QTest::newRow("sunset") << "sunset";
        QTest::newRow("forest") << "forest";
    }
    void the_themes_differ_in_colours_only()
    {
        QFETCH(QString, preset);
        const QString light = WayfoldUI::light_stylesheet(preset);
        const QString dark = WayfoldUI::dark_stylesheet(preset);
        // Without this, two identical sheets would pass the next comparison trivially.
        QVERIFY(light != dark);
        QCOMPARE(without_colours(dark), without_colours(light));
        // Checking the light sheet is enough: an `@` left only in the dark one would survive the
        // colour replacement and fail the comparison above.
        QVERIFY2(!light.contains(QLatin1Char('@')), "every colour slot is filled");
    }

    void a_name_that_is_no_preset_counts_as_ocean()
    {
        QCOMPARE(WayfoldUI::dark_stylesheet(QStringLiteral("violet")), WayfoldUI::dark_stylesheet());
        // Shows that the preset name does have an effect, so the match above is a real fallback.
        QVERIFY(WayfoldUI::light_stylesheet(QStringLiteral("forest")) != WayfoldUI::light_stylesheet());
    }

    void pane_frames_are_drawn_in_the_preset_tints_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("preset");
        // A byte array, because setProperty takes a char pointer; rows wrap the name explicitly,
        // as a bare literal would be stored as a QString and not match the column.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("background");
        QTest::newRow("dark sunset, active")
            << true << "sunset" << QByteArray("paneActive") << true << QColor("#58b29e") << QColor("#2d3d41");
        QTest::newRow("dark sunset, hovered")
            << true << "sunset" << QByteArray("paneHover") << true << QColor("#759992") << QColor("#2c3237");
        QTest::newRow("light forest, active")
            << false << "forest" << QByteArray("paneActive") << true << QColor("#158d77") << QColor("#ddf2ea");
        // The invalid QColor() makes the test skip the background check for this row.
        QTest::newRow("idle border stays untinted")
            << true << "forest" << QByteArray("paneActive") << false << QColor("#475569") << QColor();
    }
    void pane_frames_are_drawn_in_the_preset_tints()
    {
        QFETCH(bool, dark);
        QFETCH(QString, preset);
        QFETCH(QByteArray, property);
        QFETCH(bool, on);
        QFETCH(QColor, border);
        QFETCH(QColor, background);
        const QImage frame = drawn_frame(cvn::window_stylesheet(dark, preset), QStringLiteral("PaneFrame"),
                                         property.constData(), on);
        // The middle of the top edge, x = 90 of 180 at a pixel ratio of 1, lies on the border and
        // clear of the corners.
        QCOMPARE(frame.pixelColor(frame.width() / 2, 0), border);
        if (background.isValid())
            QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), background);
    }

    void the_launcher_group_is_drawn_in_the_preset_tints_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("border");
        QTest::newRow("dark sunset") << true << "sunset" << QColor("#422b2d") << QColor("#c75b49");
        QTest::newRow("light ocean") << false << "ocean" << QColor("#e5f4f8") << QColor("#1687a7");
    }
    void the_launcher_group_is_drawn_in_the_preset_tints()
    {
        QFETCH(bool, dark);
        QFETCH(QString, preset);
        QFETCH(QColor, background);
        QFETCH(QColor, border);
        const QImage group = drawn_frame(cvn::window_stylesheet(dark, preset), QStringLiteral("StudioButtonGroup"));
        QCOMPARE(group.pixelColor(group.width() / 2, group.height() / 2), background);
        QCOMPARE(group.pixelColor(group.width() / 2, 0), border);
    }

    void launchers_take_their_kind_colours_per_theme()
    {
        const QString light = cvn::studio_styles(false, QStringLiteral("ocean"));
        const QString dark = cvn::studio_styles(true, QStringLiteral("ocean"));
        QVERIFY(light.contains(QStringLiteral("#DocumentToolButton { background: qlineargradient(x1:0, y1:0, x2:0, "
                                              "y2:1, stop:0 #60a5fa, stop:1 #2563eb);")));
        // Both stops are equal, so the dark launcher is a flat colour although it keeps the
        // gradient syntax of the light one.
        QVERIFY(dark.contains(QStringLiteral("#DocumentToolButton { background: qlineargradient(x1:0, y1:0, x2:0, "
                                             "y2:1, stop:0 #3678dc, stop:1 #3678dc);")));
        QVERIFY(dark.contains(QStringLiteral("#CalcToolButton:disabled { background: #343660; color: #94a3b8;")));
        QVERIFY(light.contains(QStringLiteral("#CalcToolButton:disabled { background: #e2e1fb; color: #3730a3;")));
    }
};

CVN_TEST_MAIN(TestWindowStyle)
#include "tst_window_style.moc"
