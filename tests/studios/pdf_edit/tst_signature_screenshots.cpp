// Folivo's signature dialogs as a user sees them, on a virtual X display in
// the light and the dark theme: "Draw Signature" drawn with the real pointer
// (xdotool) and "Saved Signatures" on a locked entry and on a good one
// ("screenshots/folivo_<dialog>_<theme>.png"). Each picture is measured too:
// every button and text whole, the drawing inked where the pointer went, the
// locked entry's text and the good entry's picture in the preview.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/pdf/signature_store.h"
#include "cvn/ui/studio_font.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/pdf_edit/saved_signatures_dialog.h"
#include "studios/pdf_edit/signature_canvas.h"
#include "studios/pdf_edit/signature_draw_dialog.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "studios/studio_factories.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/real_drag.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/whole_widgets.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using cvn::studios::PdfEditStudio;
using cvn::studios::SavedSignaturesDialog;
using cvn::studios::SignatureDrawDialog;

namespace {

// These names must match the ones passed to shoot() in the test, because the files looked for
// afterwards are derived from this list.
const QStringList DIALOGS{"draw_signature", "saved_signatures_locked", "saved_signatures"};

// For example, draw_signature in the dark theme gives folivo_draw_signature_dark. The name has no
// folder or extension; shot_path() adds both.
QString shot_name(const QString& dialog, bool dark)
{
    return QStringLiteral("folivo_%1_%2").arg(dialog, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + u'/' + name + QStringLiteral(".png");
}

// Two themes times three dialogs make six names. The outer run uses the list both to delete old
// pictures and to check for new ones.
QStringList every_shot()
{
    QStringList shots;
    for (const bool dark : {false, true}) {
        for (const QString& dialog : DIALOGS)
            shots.append(shot_name(dialog, dark));
    }
    return shots;
}

// A signature as a hand would write it: strokes in widget coordinates.
const QList<QList<QPoint>> HAND{
    {{40, 120}, {70, 50}, {95, 130}},
    {{95, 130}, {130, 60}, {160, 125}, {200, 70}},
    {{210, 110}, {300, 95}},
};
// Well away from the strokes in HAND, whose nearest end is (300, 95), so ink found here can only
// come from the click.
const QPoint DOT{320, 60};

// Builds the signature that the store can open again: black lines on a transparent 760 x 300
// image, the size of the canvas's own image.
QByteArray drawn_png()
{
    QImage image(760, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(60, 220, 300, 80);
    painter.drawLine(300, 80, 420, 230);
    painter.drawLine(420, 230, 700, 60);
    // The painter has to finish before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Searches the 7 x 7 pixels around the point, which absorbs rounding between widget, screen and
// image coordinates. Pixels outside the image are skipped, and faint edge pixels with an alpha of
// 128 or less do not count.
bool inked_near(const QImage& image, QPointF point)
{
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint at = point.toPoint() + QPoint(dx, dy);
            if (image.rect().contains(at) && qAlpha(image.pixel(at)) > 128)
                return true;
        }
    }
    return false;
}

}  // namespace

// One slot plays two parts. Without an X display it clears old pictures, runs itself again under a
// virtual one and checks that six readable images came out. On an X display it does the real work:
// for each theme it opens a fresh window on a one-page PDF, draws in one dialog, browses the saved
// entries in the other and photographs both.
class TestSignatureScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signature_dialogs_in_both_themes()
    {
        // Decides the part to play. The child run finds an X display and skips this block, so the
        // test does not start itself endlessly.
        if (!cvn::test::on_x_display()) {
            const QString missing = cvn::test::missing_drag_tools();
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
            // Pictures from an earlier run would otherwise satisfy the check below even if this
            // run saved none.
            for (const QString& shot : every_shot())
                QFile::remove(shot_path(shot));
            // The string repeats this slot's name; rename the two together.
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("signature_dialogs_in_both_themes", 300'000);
            QVERIFY2(run.ok, qPrintable(run.output));
            for (const QString& shot : every_shot())
                QVERIFY2(!QImage(shot_path(shot)).isNull(), qPrintable(shot + " is missing"));
            return;
        }
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        cvn::test::TempTree tree;
        // Declared after the tree, so it is destroyed first, while the folder it points to still
        // exists.
        cvn::test::ScopedEnvironment environment;
        // Must come before the store and the windows are created, so that signatures are written
        // to and listed from the temporary tree.
        environment.set("LOCALAPPDATA", tree.path(QStringLiteral("data")));
        const QString pdf = tree.make_file(QStringLiteral("contract.pdf"), cvn::test::simple_pdf(1));
        const cvn::pdf::SignatureStore store;
        store.save(drawn_png());
        // A file no key of this user opens, listed first.
        tree.make_file(QStringLiteral("data/Corvane/Signatures/00000000000000000000000000000000.dpapi"),
                       QByteArray(80, 'x'));

        // Collects flaws in the pictures instead of stopping at the first, so one run reports on
        // both themes. QVERIFY is kept for steps without which the rest cannot go on.
        QStringList faults;
        for (const bool dark : {false, true}) {
            cvn::test::WindowSetup setup;
            setup.studios = cvn::studio_factories();
            setup.dark_mode = dark;
            cvn::test::TestWindow window(setup);
            QVERIFY(window.settle());
            window->setGeometry(QRect(0, 0, 1450, 900));
            window->studio_hosting().open_studio(QStringLiteral("edit"), {pdf});
            auto* panel = qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
            QVERIFY(panel);
            // The PDF is imported in the background. Both conditions are needed: the worker is
            // gone and its single page is listed.
            QVERIFY(QTest::qWaitFor([&] { return !panel->import_worker() && panel->page_list->count() == 1; }, 60'000));
            panel->mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);

            // Gives the dialog 300 ms to settle, saves it and measures it. Faults carry the shot's
            // name, so a cut-off widget can be traced to its theme and dialog.
            const auto shoot = [&](QWidget& dialog, const QString& name) {
                QTest::qWait(300);
                const QString shot = shot_name(name, dark);
                if (cvn::test::save_screenshot(dialog, shot).isNull())
                    faults.append(shot + QStringLiteral(": not captured"));
                for (const QString& cut : cvn::test::cut_widgets(dialog))
                    faults.append(shot + QStringLiteral(": ") + cut);
            };

            // Picked by position, as is number 6 further down, so reordering the actions breaks
            // this test. The click returns with the dialog still open, which lets the test look it
            // up and drive it.
            panel->fill_sign_actions.at(4)->click();
            auto* draw = panel->findChild<SignatureDrawDialog*>();
            QVERIFY(draw);
            QVERIFY(QTest::qWaitForWindowExposed(draw));
            QWidget& canvas = *draw->canvas;
            // Each pair of neighbouring points is one press-to-release drag: 2 + 3 + 1 drags, and
            // the click makes seven strokes. The pointer tool works on the screen, hence the
            // mapping to global coordinates.
            for (const QList<QPoint>& stroke : HAND) {
                for (qsizetype i = 0; i + 1 < stroke.size(); ++i)
                    QVERIFY(cvn::test::real_drag(canvas.mapToGlobal(stroke[i]), canvas.mapToGlobal(stroke[i + 1])));
            }
            // The dot is one real click: its press and release at one point.
            const QPoint dot = canvas.mapToGlobal(DOT);
            QCOMPARE(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                       {QStringLiteral("mousemove"), QString::number(dot.x()), QString::number(dot.y()),
                                        QStringLiteral("click"), QStringLiteral("1")}),
                     0);
            // Each drag is a stroke of its own.
            QTRY_COMPARE(draw->canvas->strokes().size(), qsizetype(7));
            const QImage& ink = draw->canvas->image();
            // Scales by the canvas's actual size, which the dialog's layout may change. At 380 x
            // 150 the factor is 2, so DOT at (320, 60) is looked for at (640, 120).
            const auto to_image = [&canvas](QPoint point) {
                return QPointF(point.x() * 760.0 / canvas.width(), point.y() * 300.0 / canvas.height());
            };
            // One point from each part of the drawing. Even (70, 50), a corner within its HAND
            // stroke, is the end of a drag, so the ink must reach it and no smoothing can round it
            // off.
            for (const QPoint point : {HAND[0][1], HAND[1][3], HAND[2][1], DOT}) {
                if (!inked_near(ink, to_image(point)))
                    faults.append(
                        QStringLiteral("no ink where the pointer went, at %1,%2").arg(point.x()).arg(point.y()));
            }
            shoot(*draw, QStringLiteral("draw_signature"));
            // Closes the dialog without accepting the drawing, so the store still holds just the
            // two entries prepared above.
            draw->reject();

            panel->fill_sign_actions.at(6)->click();
            auto* saved = panel->findChild<SavedSignaturesDialog*>();
            QVERIFY(saved);
            QVERIFY(QTest::qWaitForWindowExposed(saved));
            // No row has been chosen by the test yet: the dialog is expected to open with the
            // first entry, the locked one, already in the preview.
            if (saved->preview->text() != QStringLiteral("Signature cannot be unlocked."))
                faults.append(QStringLiteral("the locked entry shows \"%1\"").arg(saved->preview->text()));
            shoot(*saved, QStringLiteral("saved_signatures_locked"));
            // Row 1 is the signature saved at the start. Its preview must switch from the message
            // to a picture.
            saved->list->setCurrentRow(1);
            if (saved->preview->pixmap().isNull())
                faults.append(QStringLiteral("the good entry shows no picture"));
            shoot(*saved, QStringLiteral("saved_signatures"));
            saved->reject();
            // Lets the closing be processed before the window is destroyed at the end of the pass.
            QTest::qWait(100);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

CVN_TEST_MAIN(TestSignatureScreenshots)
#include "tst_signature_screenshots.moc"
