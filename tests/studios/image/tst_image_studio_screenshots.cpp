// Pixory as a user sees it, on a virtual X display with the Studio font: a
// photo previewed beside its new size, in Pixels and in Percentage mode, in the
// light and the dark theme, with the right pane exactly 720 px wide in a
// full-size window ("screenshots/pixory_<mode>_<theme>_720_<top|bottom>.png"),
// the controls at the top and scrolled to the bottom. Each picture is also
// measured: no button, text or field is cut or leaves the panel, and the
// quality's hint stands level with its field.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/image/image_comparison_view.h"
#include "studios/image/image_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/whole_widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>

using cvn::ImageStudio;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr QSize WINDOW_SIZE{1450, 800};
constexpr int RIGHT_PANE_WIDTH = 720;
const QStringList MODES{"Pixels", "Percentage"};

QString shot_name(const QString& mode, bool dark, const char* part)
{
    return QStringLiteral("pixory_%1_%2_720_%3")
        .arg(mode.toLower(), dark ? QStringLiteral("dark") : QStringLiteral("light"), QLatin1String(part));
}

QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const QString& mode : MODES) {
            for (const char* part : {"top", "bottom"})
                shots.append(shot_name(mode, dark, part));
        }
    }
    return shots;
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

// Every shown button, text and field whole inside `area` and its boxes; its
// drop-downs as wide as they need and a wrapped text as tall as it needs too.
void check_nothing_cut(const QWidget& area)
{
    const QStringList cut = cvn::test::cut_widgets(area);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    for (const QWidget* widget : area.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&area))
            continue;
        if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            const QRect inside(box->mapTo(&area, QPoint(0, 0)), box->size());
            QVERIFY2(area.rect().contains(inside) && box->width() >= box->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("QComboBox ") + box->currentText() + QStringLiteral(" is cut")));
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (label && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("QLabel ") + label->text() + QStringLiteral(" is cut below")));
    }
}

int middle_in(const QWidget& widget, const QWidget& panel)
{
    return widget.mapTo(&panel, QPoint(0, widget.height() / 2)).y();
}

// The preview's texts whole, then the scrolled controls; the quality's hint
// level with its field.
void check_panel(const ImageStudio& panel)
{
    check_nothing_cut(*panel.preview);
    QVERIFY(!QTest::currentTestFailed());
    check_nothing_cut(*panel.findChild<QScrollArea*>()->widget());
    QVERIFY(!QTest::currentTestFailed());
    const auto* hint = panel.findChild<QLabel*>(QStringLiteral("QualityHint"));
    QVERIFY(hint);
    QVERIFY(qAbs(middle_in(*hint, panel) - middle_in(*panel.quality, panel)) <= 1);
}

// Gives the right pane exactly `width` of the window's splitter.
void set_right_pane_width(cvn::Wayfold& window, int width)
{
    const QList<int> sizes = window.pane_splitter->sizes();
    window.pane_splitter->setSizes({sizes[0] + sizes[1] - width, width});
}

}  // namespace

class TestImageStudioScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_previewed_photo_in_both_modes_and_themes_at_a_720_px_pane()
    {
        if (!cvn::test::on_x_display()) {
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("a_previewed_photo_in_both_modes_and_themes_at_a_720_px_pane");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        QDir().mkpath(tree.path("in"));
        const QString photo = tree.path("in/Harbour at dusk.png");
        QVERIFY(cvn::test::photo_like_image({1600, 1067}).save(photo));
        const QString second = tree.path("in/Lighthouse.png");
        QVERIFY(cvn::test::photo_like_image({900, 1200}).save(second));
        for (const bool dark : {false, true}) {
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            window->studio_hosting().open_studio(QStringLiteral("image"), {photo, second});
            auto* panel = qobject_cast<ImageStudio*>(window->studio_hosting().studio_of(QStringLiteral("image")));
            QVERIFY(panel);
            panel->files->setCurrentRow(0);
            panel->output_dir->setText(tree.path("out"));
            window->resize(WINDOW_SIZE);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(&*window));
            QTest::qWait(300);
            set_right_pane_width(*window, RIGHT_PANE_WIDTH);
            QTest::qWait(300);
            QCOMPARE(window->width(), WINDOW_SIZE.width());
            QCOMPARE(window->right_pane_stack->width(), RIGHT_PANE_WIDTH);
            QCOMPARE(window->right_pane_stack->currentWidget(), panel);
            auto* scroll = panel->findChild<QScrollArea*>();
            for (const QString& mode : MODES) {
                panel->mode->setCurrentText(mode);
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        return !panel->preview->original_picture()->pixmap().isNull()
                            && !panel->preview->adjusted_picture()->pixmap().isNull();
                    },
                    20000));
                scroll->verticalScrollBar()->setValue(0);
                QTest::qWait(300);
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(mode, dark, "top")).isNull());
                QCOMPARE(window->right_pane_stack->width(), RIGHT_PANE_WIDTH);
                check_panel(*panel);
                if (QTest::currentTestFailed())
                    return;
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QTest::qWait(100);
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(mode, dark, "bottom")).isNull());
            }
        }
    }
};

CVN_TEST_MAIN(TestImageStudioScreenshots)
#include "tst_image_studio_screenshots.moc"
