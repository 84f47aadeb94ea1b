// Bundra as a user sees it, on a virtual X display with the Studio font:
// as it opens, and with both lists filled, an output folder chosen and a job
// running, in the light and the dark theme, in a full-size window and one
// asked for 720 px ("screenshots/bundra_<theme>_<wide|narrow>_<part>.png"),
// at the top and scrolled to the bottom. Each picture is also measured: no
// button, text or field is cut or leaves the panel's controls, both lists
// keep their height, and in the full-size window nothing is below the fold.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "studios/zip/zip_studio.h"
#include "support/fakes/blocking_gate.h"
#include "support/fixtures/bundra_window.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/zip_fixtures.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using cvn::DropSource;
using cvn::PaneId;
using cvn::ZipStudio;
using cvn::test::BlockingGate;
using cvn::test::BundraWindow;
using cvn::test::WindowSetup;

namespace {

// The single test here has two roles. Without an X display it acts as a parent: it deletes the old
// pictures, runs itself again by name in a child under a virtual display, then looks for the
// child's pictures. With a display it builds one window per theme, takes the pictures and measures
// the layout. Both roles build names through shot_name, so what one writes is what the other looks
// for.
const QList<std::pair<QString, QSize>> WINDOW_SIZES{{"wide", {1450, 800}}, {"narrow", {720, 800}}};

QString shot_name(bool dark, const QString& width, const QString& part)
{
    return QStringLiteral("bundra_%1_%2_%3").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), width, part);
}

// Two themes, two widths and three parts give 12 names. The parts must match those passed to
// save_screenshot in the test, or the parent looks for a picture nobody takes.
QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const auto& [width, size] : WINDOW_SIZES) {
            for (const char* part : {"opened", "top", "bottom"})
                shots.append(shot_name(dark, width, part));
        }
    }
    return shots;
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

QString widget_name(const QWidget* widget)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    return widget->metaObject()->className() + QStringLiteral(" ") + text;
}

// Every shown button, text and field as wide as it needs and inside the
// scrolled controls; the lists at their least height.
void check_nothing_cut(const ZipStudio& panel)
{
    // Positions are measured against the scrolled content, not the viewport, so a widget that is
    // merely scrolled out of sight still counts as inside.
    const QWidget* controls = panel.findChild<QScrollArea*>()->widget();
    for (const QWidget* widget : controls->findChildren<QWidget*>()) {
        // Hidden widgets are skipped, since a layout need not give them a usable size.
        if (!widget->isVisibleTo(controls)
            || !(qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget)
                 || qobject_cast<const QLineEdit*>(widget)))
            continue;
        // A widget's own position is relative to its direct parent, so nested ones are mapped to
        // the controls first.
        const QRect inside(widget->mapTo(controls, QPoint(0, 0)), widget->size());
        QVERIFY2(controls->rect().contains(inside), qPrintable(widget_name(widget) + " leaves the panel"));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(widget_name(widget) + " is cut"));
        const auto* label = qobject_cast<const QLabel*>(widget);
        // A wrapped label can be wide enough and still lose its last lines, so its height is
        // compared with what the text needs at the current width.
        if (label && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(widget_name(widget) + " is cut below"));
    }
    for (const QListWidget* list : {panel.compress_list, panel.extract_list})
        QVERIFY(list->height() >= 100);
}

}  // namespace

class TestZipStudioScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void both_lists_and_a_running_job_in_both_themes_and_widths()
    {
        if (!cvn::test::on_x_display()) {
            // Old pictures go first; otherwise one left from an earlier run would pass the check
            // below although the child had not drawn it.
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            // The text must equal this slot's name, so rename both together.
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("both_lists_and_a_running_job_in_both_themes_and_widths");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        for (const bool dark : {false, true}) {
            // Each theme gets a new gate, so the count of entered calls starts again and the wait
            // for exactly 1 holds in both rounds.
            const std::shared_ptr<BlockingGate> gate = BlockingGate::create();
            WindowSetup setup;
            setup.dark_mode = dark;
            // The job asks for free space through this callback and is held at the gate, which
            // keeps it running while the pictures are taken. The answer is 2^40 bytes (1 TiB); the
            // shift needs qint64 because a plain int is too small.
            setup.free_space = [gate](const QString&) {
                gate->pass();
                return qint64(1) << 40;
            };
            BundraWindow bundra(setup);
            bundra.panes.left.make_file("Quarterly report.docx", "r");
            bundra.panes.left.make_file("Photos/holiday.jpg", "p");
            bundra.panes.left.make_file("Invoices/2026/march.pdf", "i");
            cvn::test::write_zip(bundra.panes.left.path("site-backup.zip"), {{"index.html", "<p>"}});
            QVERIFY(bundra.panes.relist());
            ZipStudio& panel = bundra.open();
            auto* scroll = panel.findChild<QScrollArea*>();
            for (const auto& [width, size] : WINDOW_SIZES) {
                bundra.window()->resize(size);
                // Waiting runs the event loop, so the resize is laid out and painted before
                // anything is saved or measured.
                QTest::qWait(300);
                QVERIFY(!cvn::test::save_screenshot(*bundra.window(), shot_name(dark, width, "opened")).isNull());
                check_nothing_cut(panel);
                // A maximum of 0 means the content fits without scrolling; the narrow window may
                // scroll.
                if (width == QLatin1String("wide"))
                    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            }
            bundra.select_and_press({"Quarterly report.docx", "Photos", "Invoices"}, panel.btn_add_selected);
            const cvn::Location left = bundra.window()->pane_state(PaneId::Left).location;
            panel.add_drop_sources({DropSource(left, "site-backup.zip", "site-backup.zip", false),
                                    DropSource(left, "Invoices/2026/old-site.zip", "old-site.zip", false)});
            panel.zip_name->setText(QStringLiteral("Project archive"));
            panel.btn_extract->click();
            // Pictures wait until the job has reached the gate, for at most 20 seconds, so they
            // show it under way.
            QVERIFY(QTest::qWaitFor([&gate] { return gate->entered() == 1; }, 20000));
            for (const auto& [width, size] : WINDOW_SIZES) {
                bundra.window()->resize(size);
                scroll->verticalScrollBar()->setValue(0);
                QTest::qWait(300);
                QVERIFY(!cvn::test::save_screenshot(*bundra.window(), shot_name(dark, width, "top")).isNull());
                check_nothing_cut(panel);
                if (width == QLatin1String("wide"))
                    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
                // In the wide window the maximum is 0, so this picture has the same scroll
                // position as the top one. The measurements aren't repeated, because scrolling
                // doesn't change positions within the content.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QTest::qWait(100);
                QVERIFY(!cvn::test::save_screenshot(*bundra.window(), shot_name(dark, width, "bottom")).isNull());
            }
            // The gate must open before the wait, as the job can't finish while it is held there.
            gate->release();
            QVERIFY(bundra.wait_for_job());
        }
    }
};

CVN_TEST_MAIN(TestZipStudioScreenshots)
#include "tst_zip_studio_screenshots.moc"
