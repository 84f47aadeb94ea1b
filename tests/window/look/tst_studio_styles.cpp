// The Studio rules of the window's sheet as drawn: the themes and presets
// move nothing in a page of every kit widget, each kind's panel shows its
// workspace, Tallyo's selected tab ignores the preset, the placement border
// comes and goes at once, and a preset change recolours a running bar.
#include "support/fixtures/drawn_colours.h"
#include "support/fixtures/studio_kit_page.h"
#include "support/fixtures/test_main.h"

#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_step_button.h"
#include "cvn/ui/theme.h"
#include "window/look/window_style.h"
#include "window/wayfold_ui.h"

#include <QAbstractSpinBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using cvn::test::StudioKitPage;

namespace {

// A window carrying the sheet, with one kit page of every kind side by side.
struct KitWindow {
    QWidget window;
    QList<StudioKitPage> pages;

    KitWindow(bool dark, const QString& preset)
    {
        window.setStyleSheet(cvn::window_stylesheet(dark, preset));
        auto* row = new QHBoxLayout(&window);
        for (const cvn::ui::StudioKind& kind : cvn::ui::STUDIO_LAUNCHERS) {
            pages.append(cvn::test::build_studio_kit_page(QLatin1String(kind.kind), &window));
            row->addWidget(pages.last().panel);
        }
        window.show();
    }
};

// Every widget's class, name and size hint, in creation order.
QList<std::pair<QString, QSize>> size_hints(const QWidget& root)
{
    QList<std::pair<QString, QSize>> hints;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        const QString name = QLatin1String(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        hints.append({name, widget->sizeHint()});
    }
    return hints;
}

QImage drawn(QWidget* widget)
{
    return widget->grab().toImage();
}

}  // namespace

class TestStudioStyles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Could not parse"))); }

    void the_themes_and_presets_change_colours_only()
    {
        KitWindow light(false, QStringLiteral("ocean"));
        KitWindow dark(true, QStringLiteral("sunset"));
        QVERIFY(QTest::qWaitForWindowExposed(&light.window));
        QVERIFY(QTest::qWaitForWindowExposed(&dark.window));
        const auto light_hints = size_hints(light.window);
        QVERIFY(light_hints.size() > 100);
        QCOMPARE(size_hints(dark.window), light_hints);
        QVERIFY(drawn(&light.window) != drawn(&dark.window));
    }

    void each_panel_shows_its_kind_workspace_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void each_panel_shows_its_kind_workspace()
    {
        QFETCH(bool, dark);
        KitWindow kit(dark, QStringLiteral("ocean"));
        QVERIFY(QTest::qWaitForWindowExposed(&kit.window));
        for (const StudioKitPage& page : kit.pages) {
            const QString kind = page.panel->property("studioKind").toString();
            const cvn::ui::StudioPalette palette = cvn::ui::studio_palette(kind);
            const QImage panel = drawn(page.panel);
            // The panel's own margin, left of every child.
            QCOMPARE(panel.pixelColor(3, panel.height() / 2).name(),
                     dark ? palette.workspace_dark : palette.workspace_light);
        }
    }

    void tallyo_selected_tab_ignores_the_preset()
    {
        QList<QImage> tabs;
        for (const char* preset : {"ocean", "sunset", "forest"}) {
            KitWindow kit(false, QLatin1String(preset));
            QVERIFY(QTest::qWaitForWindowExposed(&kit.window));
            QTabWidget* calc_tabs = kit.pages.last().tabs;
            QCOMPARE(calc_tabs->objectName(), QStringLiteral("CalcTabs"));
            const QRect selected = calc_tabs->tabBar()->tabRect(calc_tabs->currentIndex());
            tabs.append(calc_tabs->tabBar()->grab(selected).toImage());
        }
        QCOMPARE(tabs.at(1), tabs.at(0));
        QCOMPARE(tabs.at(2), tabs.at(0));
        // The control: Shiftly's selected tab does follow the preset.
        KitWindow ocean(false, QStringLiteral("ocean"));
        KitWindow forest(false, QStringLiteral("forest"));
        QVERIFY(QTest::qWaitForWindowExposed(&forest.window));
        const auto first_tab = [](const KitWindow& kit) {
            QTabBar* bar = kit.pages.first().tabs->tabBar();
            return bar->grab(bar->tabRect(0)).toImage();
        };
        QVERIFY(first_tab(ocean) != first_tab(forest));
    }

    void the_placement_border_comes_and_goes_at_once()
    {
        KitWindow kit(false, QStringLiteral("sunset"));
        QVERIFY(QTest::qWaitForWindowExposed(&kit.window));
        QWidget* edit_panel = kit.pages.at(1).panel;
        QGraphicsView* view = kit.pages.at(1).view;
        QCOMPARE(edit_panel->property("studioKind").toString(), QStringLiteral("edit"));
        const QColor placement("#43c8b2");
        const auto border_rows = [&] {
            const QImage image = drawn(view);
            int rows = 0;
            for (int y = 0; y < 6; ++y)
                rows += image.pixelColor(image.width() / 2, y) == placement;
            return rows;
        };
        QCOMPARE(border_rows(), 0);
        cvn::ui::set_studio_active(edit_panel, true);
        QCOMPARE(border_rows(), 3);
        cvn::ui::set_studio_active(edit_panel, false);
        QCOMPARE(border_rows(), 0);
    }

    void a_preset_change_recolours_a_running_bar()
    {
        cvn::WayfoldUI ui;
        ui.set_color_preset(QStringLiteral("ocean"), false);
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("StudioPanel"));
        auto* bar = new cvn::ui::GlassProgressBar(panel);
        cvn::ui::apply_studio_accent(panel, QStringLiteral("convert"), {}, bar);
        ui.right_pane_stack->addWidget(panel);
        QCOMPARE(bar->property("studioAccent").toString(), QStringLiteral("#2563eb"));
        ui.set_color_preset(QStringLiteral("forest"), false);
        QCOMPARE(bar->property("studioAccent").toString(), QStringLiteral("#2667da"));
    }

    void folivo_main_tabs_take_their_own_colours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("background");
        QTest::newRow("pages, light") << false << "Pages" << false << QColor("#2563eb");
        QTest::newRow("pages checked, dark") << true << "Pages" << true << QColor("#1d4ed8");
        QTest::newRow("forms, dark") << true << "Forms" << false << QColor("#581c87");
        QTest::newRow("forms checked, light") << false << "Forms" << true << QColor("#6b21a8");
    }
    void folivo_main_tabs_take_their_own_colours()
    {
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        QFETCH(QColor, background);
        KitWindow kit(dark, QStringLiteral("forest"));
        QVERIFY(QTest::qWaitForWindowExposed(&kit.window));
        QPushButton* tab = nullptr;
        for (QPushButton* candidate : kit.pages.at(1).panel->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                tab = candidate;
        }
        QVERIFY(tab);
        tab->setCheckable(true);
        tab->setChecked(checked);
        const QImage image = drawn(tab);
        const QColor drawn_colour = image.pixelColor(image.width() / 2, 5);
        QVERIFY2(cvn::test::colour_distance(drawn_colour, background) <= 12, qPrintable(drawn_colour.name()));
    }

    // The sheet's field rules must leave the kit's step buttons their room:
    // fields keep 32 px, their whole text shows, and none runs under a step
    // button.
    void step_fields_keep_their_room_in_a_panel()
    {
        KitWindow kit(false, QStringLiteral("ocean"));
        QVERIFY(QTest::qWaitForWindowExposed(&kit.window));
        int checked = 0;
        for (QAbstractSpinBox* box : kit.window.findChildren<QAbstractSpinBox*>()) {
            auto* up = box->findChild<cvn::ui::StudioStepButton*>();
            QVERIFY(up);
            const QLineEdit* line = box->findChild<QLineEdit*>();
            const QRect text = line->geometry();
            const int needed = line->fontMetrics().horizontalAdvance(line->text());
            QVERIFY2(text.width() >= needed, qPrintable(QStringLiteral("%1 clipped: %2 of %3 px")
                                                            .arg(line->text())
                                                            .arg(text.width())
                                                            .arg(needed)));
            QVERIFY2(text.right() < up->x(), qPrintable(QStringLiteral("%1: text to %2, button at %3")
                                                            .arg(QLatin1String(box->metaObject()->className()))
                                                            .arg(text.right())
                                                            .arg(up->x())));
            if (!box->property("studioTopControl").toBool())
                QVERIFY2(box->height() >= 32, box->metaObject()->className());
            ++checked;
        }
        // Five kinds, each with five step fields.
        QCOMPARE(checked, 5 * 5);
    }

    void the_window_tells_instruction_boxes_its_theme()
    {
        cvn::WayfoldUI ui;
        ui.set_branding_dark_mode(true);
        auto* studio = new QWidget;
        auto* column = new QVBoxLayout(studio);
        auto* box = new cvn::ui::StudioInstructionBox;
        column->addWidget(box);
        ui.right_pane_stack->addWidget(studio);
        ui.right_pane_stack->setCurrentWidget(studio);
        ui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui));
        const auto background = [box] {
            const QImage image = box->grab().toImage();
            return image.pixelColor(4, image.height() / 2);
        };
        QCOMPARE(background(), QColor("#dcecff"));
        ui.set_branding_dark_mode(false);
        QCOMPARE(background(), QColor("#fff0a6"));
    }
};

CVN_TEST_MAIN(TestStudioStyles)
#include "tst_studio_styles.moc"
