// The window's sheet in both themes and every preset: the themes differ in
// colours only, the preset tints reach the pane frames and the launcher
// group, and the group's tint wins over the neutral border when drawn.
#include "support/fixtures/test_main.h"

#include "window/wayfold_ui.h"
#include "window/window_style.h"

#include <QFrame>
#include <QImage>
#include <QRegularExpression>

using cvn::WayfoldUI;

namespace {

QString without_colours(QString sheet)
{
    static const QRegularExpression colour(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
    return sheet.replace(colour, QStringLiteral("#colour"));
}

// A launcher group alone under a window that carries `sheet`, drawn.
QImage drawn_launcher_group(const QString& sheet)
{
    QWidget window;
    window.setStyleSheet(sheet);
    window.resize(200, 60);
    auto* group = new QFrame(&window);
    group->setObjectName(QStringLiteral("StudioButtonGroup"));
    group->setGeometry(10, 10, 180, 38);
    window.ensurePolished();
    group->ensurePolished();
    return group->grab().toImage();
}

}  // namespace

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
        QVERIFY(light != dark);
        QCOMPARE(without_colours(dark), without_colours(light));
        QVERIFY2(!light.contains(QLatin1Char('@')), "every colour slot is filled");
    }

    void a_name_that_is_no_preset_counts_as_ocean()
    {
        QCOMPARE(WayfoldUI::dark_stylesheet(QStringLiteral("violet")), WayfoldUI::dark_stylesheet());
        QVERIFY(WayfoldUI::light_stylesheet(QStringLiteral("forest")) != WayfoldUI::light_stylesheet());
    }

    void pane_frames_take_the_preset_tints_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("rule");
        QTest::newRow("dark sunset, active")
            << true << "sunset" << R"(#PaneFrame[paneActive="true"] { border-color: #58b29e; background: #2d3d41; })";
        QTest::newRow("dark sunset, hovered")
            << true << "sunset" << R"(#PaneFrame[paneHover="true"] { border-color: #759992; background: #2c3237; })";
        QTest::newRow("light forest, active")
            << false << "forest" << R"(#PaneFrame[paneActive="true"] { border-color: #158d77; background: #ddf2ea; })";
        QTest::newRow("idle border stays untinted")
            << true << "forest" << R"(border: 4px solid #475569;)";
    }
    void pane_frames_take_the_preset_tints()
    {
        QFETCH(bool, dark);
        QFETCH(QString, preset);
        QFETCH(QString, rule);
        const QString sheet = cvn::pane_feedback_styles(dark, preset);
        QVERIFY2(sheet.contains(rule), qPrintable(sheet));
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
        const QImage group = drawn_launcher_group(cvn::window_stylesheet(dark, preset));
        QCOMPARE(group.pixelColor(group.width() / 2, group.height() / 2), background);
        QCOMPARE(group.pixelColor(group.width() / 2, 0), border);
    }

    void launchers_take_their_kind_colours_per_theme()
    {
        const QString light = cvn::studio_styles(false, QStringLiteral("ocean"));
        const QString dark = cvn::studio_styles(true, QStringLiteral("ocean"));
        QVERIFY(light.contains(QStringLiteral("#DocumentToolButton { background: qlineargradient(x1:0, y1:0, x2:0, "
                                              "y2:1, stop:0 #60a5fa, stop:1 #2563eb);")));
        QVERIFY(dark.contains(QStringLiteral("#DocumentToolButton { background: qlineargradient(x1:0, y1:0, x2:0, "
                                             "y2:1, stop:0 #3678dc, stop:1 #3678dc);")));
        QVERIFY(dark.contains(QStringLiteral("#CalcToolButton:disabled { background: #343660; color: #94a3b8;")));
        QVERIFY(light.contains(QStringLiteral("#CalcToolButton:disabled { background: #e2e1fb; color: #3730a3;")));
    }
};

CVN_TEST_MAIN(TestWindowStyle)
#include "tst_window_style.moc"
