// Tallyo as a user sees it, on a virtual X display with the Studio font: each
// tab with a history, in the light and the dark theme, in a full-size window
// and one asked for 720 px, which the window's minimum widens to its
// narrowest ("screenshots/tallyo_<tab>_<theme>_<wide|narrow>.png"), and the
// history below them ("tallyo_history_…"). Each tab is also measured: the
// current page fits the tab widget and no button, text or field of it is cut.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_tool_button.h"
#include "studios/calc/calc_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "window/wayfold_ui.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

using cvn::CalcStudio;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

const QList<std::pair<QString, QSize>> WINDOW_SIZES{{"wide", {1450, 800}}, {"narrow", {720, 800}}};
const QStringList TABS{"calculator", "dates", "time"};

QString shot_name(const QString& part, bool dark, const QString& width)
{
    return QStringLiteral("tallyo_%1_%2_%3").arg(part, dark ? QStringLiteral("dark") : QStringLiteral("light"), width);
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const auto& [width, size] : WINDOW_SIZES) {
            for (const QString& part : TABS + QStringList{"history"})
                shots.append(shot_name(part, dark, width));
        }
    }
    return shots;
}

// The page of the current tab whole inside the tab widget, and each of its
// buttons and texts as wide as it needs and inside the page.
void check_page_fits(const QTabWidget& tabs)
{
    const QWidget* page = tabs.currentWidget();
    const QRect page_area(page->mapTo(&tabs, QPoint(0, 0)), page->size());
    QVERIFY2(tabs.rect().contains(page_area), "the page leaves the tab widget");
    const int needed = page->layout()->totalHeightForWidth(page->width());
    QVERIFY2(page->height() >= needed,
             qPrintable(QStringLiteral("the page is cut: %1 of %2 px high").arg(page->height()).arg(needed)));
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || !(qobject_cast<const QAbstractButton*>(widget)
                                             || qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget)))
            continue;
        const QRect inside(widget->mapTo(page, QPoint(0, 0)), widget->size());
        const QString name = widget->metaObject()->className() + QStringLiteral(" ")
                             + (qobject_cast<const QAbstractButton*>(widget)
                                    ? qobject_cast<const QAbstractButton*>(widget)->text()
                                    : qobject_cast<const QLabel*>(widget) ? qobject_cast<const QLabel*>(widget)->text()
                                                                          : QString());
        QVERIFY2(page->rect().contains(inside), qPrintable(name + " leaves the page"));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(name + " is cut"));
    }
}

}  // namespace

class TestCalcScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_tab_in_both_themes_and_widths()
    {
        if (!cvn::test::on_x_display()) {
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display("every_tab_in_both_themes_and_widths");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        for (const bool dark : {false, true}) {
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            QVERIFY(window->btn_calc_tool->isEnabled());
            window->studio_hosting().open_studio("calc");
            auto* panel = qobject_cast<CalcStudio*>(window->studio_hosting().studio_of("calc"));
            QVERIFY(panel);
            panel->expression->setText(QStringLiteral("200 × (1 + 8%)"));
            panel->calculate_expression();
            panel->duration();
            panel->estimate_transfer();
            panel->check_day();
            auto* scroll = panel->findChild<QScrollArea*>();
            for (const auto& [width, size] : WINDOW_SIZES) {
                window->resize(size);
                scroll->verticalScrollBar()->setValue(0);
                for (int tab = 0; tab < TABS.size(); ++tab) {
                    panel->tabs->setCurrentIndex(tab);
                    // The width watch and the height refit run on later turns.
                    QTest::qWait(500);
                    QVERIFY(!cvn::test::save_screenshot(*window, shot_name(TABS[tab], dark, width)).isNull());
                    check_page_fits(*panel->tabs);
                }
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(QStringLiteral("history"), dark, width)).isNull());
            }
        }
    }

    // At the size the window opens in, the result line sits below the
    // window's edge: Enter brings it into view, a failure in its own colours.
    void the_result_comes_into_view_at_the_opening_size()
    {
        if (!cvn::test::on_x_display()) {
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("the_result_comes_into_view_at_the_opening_size");
            QVERIFY2(run.ok, qPrintable(run.output));
            return;
        }
        cvn::prepare_application(*qApp);
        WindowSetup setup;
        setup.studios = cvn::studio_factories();
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->resize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        window->studio_hosting().open_studio("calc");
        auto* panel = qobject_cast<CalcStudio*>(window->studio_hosting().studio_of("calc"));
        QVERIFY(panel);
        const QWidget* viewport = panel->findChild<QScrollArea*>()->viewport();
        const auto shown_after_enter = [&](const QString& typed) {
            panel->expression->setText(typed);
            QTest::keyClick(panel->expression, Qt::Key_Return);
            QTest::qWait(300);
            const QRect line(panel->result_label->mapTo(viewport, QPoint(0, 0)), panel->result_label->size());
            return viewport->rect().contains(line);
        };
        // Inside the line's frame, right of its text.
        const auto fill = [&] {
            const QImage drawn = panel->result_label->grab().toImage();
            return QColor(drawn.pixel(drawn.width() - 12, drawn.height() / 2));
        };

        QVERIFY2(shown_after_enter(QStringLiteral("1/0")), "the failure is out of view");
        QVERIFY2(fill().red() > 150 && fill().green() < 90, qPrintable(fill().name()));
        QVERIFY2(shown_after_enter(QStringLiteral("1 + 1")), "the answer is out of view");
        QVERIFY2(!(fill().red() > 150 && fill().green() < 90), qPrintable(fill().name()));
    }
};

CVN_TEST_MAIN(TestCalcScreenshots)
#include "tst_calc_screenshots.moc"
