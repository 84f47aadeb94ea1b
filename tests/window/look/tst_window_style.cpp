// The window's sheet as drawn in both themes and every preset: the themes
// move nothing, the preset tints reach the pane frames and the launcher group,
// the group's tint wins over the neutral border, and each launcher shows its
// kind's colours.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/studio_tool_button.h"
#include "window/look/window_style.h"
#include "window/wayfold_ui.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>

using cvn::WayfoldUI;

namespace {

// Every widget of `ui` with its place in the window, in creation order.
QList<std::pair<QString, QRect>> placements(const WayfoldUI& ui)
{
    QList<std::pair<QString, QRect>> placed;
    for (const QWidget* widget : ui.findChildren<QWidget*>()) {
        const QString name = QLatin1String(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        placed.append({name, QRect(widget->mapTo(&ui, QPoint(0, 0)), widget->size())});
    }
    return placed;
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
    if (property)
        frame->setProperty(property, on);
    frame->setGeometry(10, 10, 180, 38);
    window.ensurePolished();
    frame->ensurePolished();
    return frame->grab().toImage();
}

}  // namespace

class TestWindowStyle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A colour slot left unfilled or a broken rule shows up as Qt's parse warning.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Could not parse"))); }

    void the_themes_move_nothing_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::newRow("ocean") << "ocean";
        QTest::newRow("sunset") << "sunset";
        QTest::newRow("forest") << "forest";
    }
    void the_themes_move_nothing()
    {
        QFETCH(QString, preset);
        WayfoldUI light;
        light.setStyleSheet(WayfoldUI::light_stylesheet(preset));
        WayfoldUI dark;
        dark.setStyleSheet(WayfoldUI::dark_stylesheet(preset));
        for (WayfoldUI* ui : {&light, &dark}) {
            ui->show();
            QVERIFY(QTest::qWaitForWindowExposed(ui));
        }
        QCOMPARE(dark.size(), light.size());
        QCOMPARE(placements(dark), placements(light));
        QVERIFY(light.grab().toImage() != dark.grab().toImage());
    }

    void a_name_that_is_no_preset_is_drawn_as_ocean()
    {
        const auto group = [](const QString& preset) {
            return drawn_frame(cvn::window_stylesheet(true, preset), QStringLiteral("StudioButtonGroup"));
        };
        QCOMPARE(group(QStringLiteral("violet")), group(QStringLiteral("ocean")));
        QVERIFY(group(QStringLiteral("forest")) != group(QStringLiteral("ocean")));
    }

    void pane_frames_are_drawn_in_the_preset_tints_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("preset");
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

    // Light launchers run from the kind's light colour at the top to its accent
    // at the bottom; dark ones are filled with the dark primary alone. A
    // disabled launcher keeps its kind's secondary colour and a grey caption in
    // both themes, never its kind's deep colour, which reads as live.
    void launchers_are_drawn_in_their_kind_colours_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QColor>("caption");
        QTest::newRow("Shiftly, light") << "DocumentToolButton" << false << true << QColor("#60a5fa")
                                        << QColor("#2563eb") << QColor("#ffffff");
        QTest::newRow("Shiftly, dark") << "DocumentToolButton" << true << true << QColor("#3678dc")
                                       << QColor("#3678dc") << QColor("#ffffff");
        QTest::newRow("Tallyo disabled, light") << "CalcToolButton" << false << false << QColor("#e2e1fb")
                                                << QColor("#e2e1fb") << QColor("#94a3b8");
        QTest::newRow("Tallyo disabled, dark") << "CalcToolButton" << true << false << QColor("#343660")
                                               << QColor("#343660") << QColor("#94a3b8");
    }
    void launchers_are_drawn_in_their_kind_colours()
    {
        QFETCH(QString, launcher);
        QFETCH(bool, dark);
        QFETCH(bool, enabled);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(QColor, caption);
        WayfoldUI ui;
        ui.setStyleSheet(dark ? WayfoldUI::dark_stylesheet() : WayfoldUI::light_stylesheet());
        cvn::ui::StudioToolButton* button = ui.findChild<cvn::ui::StudioToolButton*>(launcher);
        QVERIFY2(button, qPrintable(launcher));
        button->setEnabled(enabled);
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const QImage drawn = button->grab().toImage();
        // The padding left of the caption shows the fill alone; a gradient's
        // first and last rows are near its ends.
        const int edge = 4;
        const QColor drawn_top = drawn.pixelColor(edge, 2);
        const QColor drawn_bottom = drawn.pixelColor(edge, drawn.height() - 3);
        QVERIFY2(cvn::test::colour_distance(drawn_top, top) <= 30, qPrintable(drawn_top.name()));
        QVERIFY2(cvn::test::colour_distance(drawn_bottom, bottom) <= 30, qPrintable(drawn_bottom.name()));
        const QRect caption_area = drawn.rect().adjusted(edge * 2, 2, -edge * 2, -3);
        const int nearest = cvn::test::colour_spread(drawn, caption_area, caption).nearest;
        QVERIFY2(nearest <= 60, qPrintable(QStringLiteral("caption colour %1 away").arg(nearest)));
    }

    // Menu entries whose features are not there yet read as disabled: their
    // text is the theme's muted grey, not the text colour of live entries.
    void disabled_menu_entries_are_drawn_muted_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("muted");
        QTest::newRow("light") << false << QColor("#202020") << QColor("#8a98a8");
        QTest::newRow("dark") << true << QColor("#e0e0e0") << QColor("#8b97a6");
    }
    void disabled_menu_entries_are_drawn_muted()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, text);
        QFETCH(QColor, muted);
        WayfoldUI ui;
        ui.setStyleSheet(dark ? WayfoldUI::dark_stylesheet() : WayfoldUI::light_stylesheet());
        ui.action_settings->setEnabled(false);
        ui.action_restart->setEnabled(true);
        ui.actions_menu->ensurePolished();
        ui.actions_menu->adjustSize();
        const QImage drawn = ui.actions_menu->grab().toImage();
        const auto spread = [&drawn, &ui](QAction* action, const QColor& colour) {
            return cvn::test::colour_spread(drawn, ui.actions_menu->actionGeometry(action), colour).nearest;
        };
        QVERIFY2(spread(ui.action_restart, text) <= 60, "control: a live entry in the text colour");
        QVERIFY2(spread(ui.action_settings, muted) <= 60, "a disabled entry in the muted colour");
        QVERIFY2(spread(ui.action_settings, text) > 60, "no text colour on a disabled entry");
    }
};

CVN_TEST_MAIN(TestWindowStyle)
#include "tst_window_style.moc"
