// Shiftly as a user sees it, on a virtual X display with the Studio font:
// previewing a Word document and in the middle of a run, in the light and the
// dark theme, in a full-size window and one asked for 720 px
// ("screenshots/shiftly_<state>_<theme>_<wide|narrow>.png"). Each picture is
// also measured: every button, text and field of the controls is whole and
// inside the panel.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/studio_font.h"
#include "studios/document/document_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfView>
#include <QPushButton>

using cvn::studios::DocumentStudio;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// The first part of each pair goes into the picture's file name, the second is the size asked of
// the window.
const QList<std::pair<QString, QSize>> WINDOW_SIZES{{"wide", {1450, 800}}, {"narrow", {720, 800}}};
const QStringList STATES{"docx", "running"};

// For example, "docx", true and "wide" give "shiftly_docx_dark_wide"; callers that need a file
// path add the folder and ".png".
QString shot_name(const QString& state, bool dark, const QString& width)
{
    return QStringLiteral("shiftly_%1_%2_%3").arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"), width);
}

// Two themes, two widths and two states make eight names. The launching process uses them to
// delete old pictures and to look for new ones, so they have to match what the test saves under
// the virtual display.
QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const auto& [width, size] : WINDOW_SIZES) {
            for (const QString& state : STATES)
                shots.append(shot_name(state, dark, width));
        }
    }
    return shots;
}

// Each button, text and field of the panel as wide as it needs and inside it.
void check_controls_fit(const DocumentStudio& panel)
{
    // QVERIFY2 returns only from this function. A control that does not fit marks the test as
    // failed, but the caller carries on with the next size.
    for (const QWidget* widget : panel.findChildren<QWidget*>()) {
        // Visibility is judged relative to the panel, so controls the panel itself hides are
        // skipped whether or not the window is on screen.
        if (!widget->isVisibleTo(&panel) || !(qobject_cast<const QAbstractButton*>(widget)
                                               || qobject_cast<const QLineEdit*>(widget)))
            continue;
        // A widget's own position is relative to its direct parent, so it is mapped to the panel
        // before the two rectangles are compared.
        const QRect inside(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        const QString name = widget->metaObject()->className() + QStringLiteral(" ") + (button ? button->text() : QString());
        QVERIFY2(panel.rect().contains(inside), qPrintable(name + " leaves the panel"));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(name + " is cut"));
    }
}

}  // namespace

class TestDocumentStudioScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs in two roles. Without an X display it starts itself again under a virtual one and then
    // checks the pictures; with a display it takes and measures them.
    void previewing_and_running_in_both_themes_and_widths()
    {
        if (!cvn::test::on_x_display()) {
            // Old pictures go first, since one left from an earlier run would otherwise pass for a
            // new one when this run saves nothing.
            for (const QString& shot : every_shot())
                QFile::remove(cvn::test::screenshot_folder() + u'/' + shot + QStringLiteral(".png"));
            // The child is told which test to run by name, so this string has to change together
            // with the name of the slot.
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("previewing_and_running_in_both_themes_and_widths");
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot()) {
                const QString path = cvn::test::screenshot_folder() + u'/' + shot + QStringLiteral(".png");
                // A null image means that the file is missing or cannot be read as a picture, so a
                // broken PNG fails here too.
                QVERIFY2(!QImage(path).isNull(), qPrintable(shot + " is missing"));
            }
            return;
        }
        cvn::prepare_application(*qApp);
        // The font is set before the first window is built, and from the program's own assets, so
        // the measured widths do not hang on a font picked from the system.
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        // Neither QFile::copy nor QImage::save creates a missing folder, so "in" has to exist
        // before the two files are put there.
        QDir().mkpath(tree.path("in"));
        const QString docx = tree.path("in/Quarterly report.docx");
        QVERIFY(QFile::copy(cvn::test::office_fixture(QStringLiteral(".docx")), docx));
        const QString photo = tree.path("in/Team photo.png");
        QVERIFY(cvn::test::photo_like_image({800, 600}).save(photo));
        const QString notes = tree.make_file("in/Meeting notes.txt", "Agenda\n\n1. Budget\n2. Hiring\n");
        // The theme is part of the setup a window is built from, so each theme gets a window of
        // its own.
        for (const bool dark : {false, true}) {
            WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            TestWindow window(setup);
            QVERIFY(window.settle());
            window->studio_hosting().open_studio(QStringLiteral("convert"), {docx, photo, notes});
            auto* panel = qobject_cast<DocumentStudio*>(window->studio_hosting().studio_of(QStringLiteral("convert")));
            QVERIFY(panel);
            // The Word file is first in the list and its preview is rendered in the background;
            // the pictures have to wait until the PDF view has replaced whatever was shown before.
            QVERIFY(QTest::qWaitFor([&] { return panel->shown_preview() == panel->pdf_view; }, 120'000));
            panel->output_folder->setText(tree.path("out"));
            panel->filename->setText(QStringLiteral("Quarterly pack"));
            for (const auto& [width, size] : WINDOW_SIZES) {
                window->resize(size);
                // Gives the event loop time to lay out and repaint at the new size; without it the
                // picture and the measurements could still show the old one.
                QTest::qWait(500);
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(QStringLiteral("docx"), dark, width)).isNull());
                check_controls_fit(*panel);
            }
            // One run serves both sizes, so both pictures have to be taken before it ends. Longer
            // waits in the loop below would raise the chance of catching the finished state
            // instead.
            panel->convert();
            QVERIFY(panel->worker());
            for (const auto& [width, size] : WINDOW_SIZES) {
                window->resize(size);
                QTest::qWait(300);
                QVERIFY(!cvn::test::save_screenshot(*window, shot_name(QStringLiteral("running"), dark, width)).isNull());
                check_controls_fit(*panel);
            }
            // The run has to end before the window is destroyed at the end of this pass.
            QVERIFY(QTest::qWaitFor([&] { return !panel->worker(); }, 120'000));
            // Both themes use the same output name, so the PDF is removed to let the second run
            // start with that name free.
            QFile::remove(tree.path("out/Quarterly pack.pdf"));
        }
    }
};

CVN_TEST_MAIN(TestDocumentStudioScreenshots)
#include "tst_document_studio_screenshots.moc"
