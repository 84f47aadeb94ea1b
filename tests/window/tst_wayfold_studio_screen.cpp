// Pictures of the right pane as a Studio host, drawn on a virtual X display
// with the Studio font and saved to the build tree for a person to look at:
// every tool's welcome card in the light and the dark theme, with the shipped
// artwork and with none ("screenshots/studio_welcome_<kind>_<theme>[_no_artwork].png"),
// and a test Studio shown with its launcher checked and the "DROP" badge of a
// drag over it. Each card is also measured: centred in the pane and nothing
// cut off.
#include "app/wayfold_app.h"
#include "cvn/asset_utils.h"
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/studio_tool_button.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "window/studio_host/studio_drop_target.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMimeData>
#include <QStackedWidget>
#include <QUrl>
#include <QWindow>

using cvn::test::TestStudios;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

const QString STUDIO_SHOT = QStringLiteral("studio_host_test_studio");

// An empty third argument leaves no trace in the name: ("zip", true, true) gives
// "studio_welcome_zip_dark", and ("zip", true, false) gives "studio_welcome_zip_dark_no_artwork".
QString card_shot(const QString& kind, bool dark, bool artwork)
{
    return QStringLiteral("studio_welcome_%1_%2%3")
        .arg(kind, dark ? QStringLiteral("dark") : QStringLiteral("light"),
             artwork ? QString() : QStringLiteral("_no_artwork"));
}

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Runs the calling test function again on a virtual display; true when this
// process is that run. The other run checks the pictures it expects.
bool on_virtual_display(const char* function, const QStringList& shots)
{
    // On an X display the test body draws in this very process, so the application and the Studio
    // font are set up here, before the caller builds a window.
    if (cvn::test::on_x_display()) {
        cvn::prepare_application(*qApp);
        cvn::ui::set_studio_font_file(
            cvn::asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
        return true;
    }
    // Old pictures go first, or one left by an earlier run would pass the size check below even if
    // the child run drew nothing.
    for (const QString& shot : shots)
        QFile::remove(shot_path(shot));
    const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QLatin1String(function));
    if (!run.ok) {
        // QTest::qFail() is called directly because QFAIL ends in a plain return, which a function
        // returning bool cannot have.
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
        return false;
    }
    for (const QString& shot : shots) {
        // A missing or unreadable file loads as a null QImage of size 0 x 0, so one comparison
        // catches both that and a picture of the wrong size.
        if (QImage(shot_path(shot)).size() != QSize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT))
            QTest::qFail(qPrintable(shot + " is missing or has another size"), __FILE__, __LINE__);
    }
    // False after a good child run too: the drawing is done, and the caller must return without
    // repeating it here. A failure has already been recorded by qFail().
    return false;
}

// Four names for each kind: two themes, each with and without artwork. They must match what
// every_welcome_card_in_both_themes() saves, or the parent run reports a picture as missing.
QStringList every_card_shot()
{
    QStringList shots;
    for (const QString& kind : cvn::test::ALL_STUDIO_KINDS) {
        for (const bool dark : {false, true}) {
            for (const bool artwork : {true, false})
                shots.append(card_shot(kind, dark, artwork));
        }
    }
    return shots;
}

cvn::ui::StudioToolButton* launcher_of(const cvn::Wayfold& window, const QString& kind)
{
    const QMap<QString, cvn::ui::StudioToolButton*> by_kind{
        {"convert", window.btn_document_tool}, {"image", window.btn_image_tool}, {"edit", window.btn_edit_tool},
        {"zip", window.btn_archive_tool},      {"calc", window.btn_calc_tool}};
    // An unknown kind gives nullptr, and the caller clicks the result unchecked, so only the five
    // kinds above may be passed.
    return by_kind.value(kind);
}

// The card in the middle of the pane, and every label and button of it whole
// and inside it.
void check_card_fits(const cvn::StudioWelcomePage& page)
{
    // A failed QVERIFY leaves only this helper, not the test, so the caller has to ask
    // QTest::currentTestFailed() afterwards.
    const auto* card = page.findChild<QWidget*>(QStringLiteral("StudioWelcomeCard"));
    QVERIFY(card);
    // QRect::center() works in whole pixels, which is why one pixel of offset is allowed. A 620 px
    // card at x = 140 in a 901 px pane has its centre at 449, the pane at 450.
    const QPoint offset = card->geometry().center() - page.rect().center();
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QStringLiteral("the card is off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the card did, so the answer does not
        // depend on the window being on screen.
        if (!label->isVisibleTo(card))
            continue;
        // A label may sit deeper than the card's own children, so its origin is mapped to the card
        // before the rectangles are compared.
        const QRect inside(label->mapTo(card, QPoint(0, 0)), label->size());
        QVERIFY2(card->rect().contains(inside), qPrintable(label->objectName() + " leaves the card"));
        // The height of a wrapped text depends on the width it was given; the size hint alone
        // would not tell whether its last line is cut.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed,
                 qPrintable(QStringLiteral("%1 is cut: %2 of %3 px high")
                                .arg(label->objectName())
                                .arg(label->height())
                                .arg(needed)));
        // Wrapped labels are left out because they break lines instead of growing wider, and
        // picture labels because they have no text to cut.
        if (!label->wordWrap() && label->pixmap().isNull())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName() + " is cut"));
    }
    for (const QPushButton* button : {page.start_button(), page.close_button()}) {
        const QRect inside(button->mapTo(card, QPoint(0, 0)), button->size());
        QVERIFY2(card->rect().contains(inside), qPrintable(button->text() + " leaves the card"));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text() + " is cut"));
    }
}

}  // namespace

// Each slot first calls on_virtual_display() and draws only when that returns true. Otherwise the
// process has started a child run of the same slot and checked its files.
class TestWayfoldStudioScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_welcome_card_in_both_themes()
    {
        // The string must be the exact name of this slot, since the child run is told by it which
        // test to run.
        if (!on_virtual_display("every_welcome_card_in_both_themes", every_card_shot()))
            return;
        // This loader answers every request with a null image, which stands for a build without
        // artwork. It is declared outside the loops because the setup holds only its address, so
        // it must outlive each window.
        cvn::ui::BrandingArtwork no_artwork([](const QString&) { return QImage(); });
        for (const bool artwork : {true, false}) {
            for (const bool dark : {false, true}) {
                TestStudios studios;
                WindowSetup setup;
                setup.studios = studios.factories();
                setup.dark_mode = dark;
                setup.branding = artwork ? nullptr : &no_artwork;
                TestWindow window(setup);
                QVERIFY(window.settle());
                window->resize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT);
                for (const QString& kind : cvn::test::ALL_STUDIO_KINDS) {
                    // Each click brings up a new card, so welcome_page() is asked again in every
                    // turn instead of being kept.
                    launcher_of(*window, kind)->click();
                    const QImage shot = cvn::test::save_screenshot(*window, card_shot(kind, dark, artwork));
                    QVERIFY(!shot.isNull());
                    check_card_fits(*window->studio_hosting().welcome_page());
                    // The messages of check_card_fits() name a label or button but not the kind or
                    // theme, so the failing card is named here and the loop ends.
                    if (QTest::currentTestFailed())
                        QFAIL(qPrintable(card_shot(kind, dark, artwork)));
                }
                window->hide();
            }
        }
    }

    void a_test_studio_in_the_right_pane()
    {
        if (!on_virtual_display("a_test_studio_in_the_right_pane", {STUDIO_SHOT}))
            return;
        TestStudios studios;
        WindowSetup setup;
        setup.studios = studios.factories();
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->resize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT);
        window->open_image_tool({"/home/user/Pictures/harbour.png", "/home/user/Pictures/lighthouse.jpg"});
        // The opener has only put up the card with the two files; this click builds the Studio.
        window->studio_hosting().welcome_page()->start_button()->click();
        QVERIFY(window->btn_image_tool->isChecked());
        cvn::test::TestStudio* pixory = studios.last(QStringLiteral("image"));
        QCOMPARE(window->right_pane_stack->currentWidget(), pixory);
        // The drag events below go to windowHandle(), and the badge can only be visible in a
        // window that is shown.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));

        // A file from another program dragged over the Studio.
        cvn::test::TempTree dropped;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped.make_file("beach.png"))});
        const QPoint at = pixory->mapTo(&*window, QPoint(pixory->width() / 2, pixory->height() / 3));
        // The real pointer is moved to the spot the event names, and the wait lets the X server
        // catch up, so both agree when the badge is placed.
        QCursor::setPos(window->mapToGlobal(at));
        QTRY_COMPARE(QCursor::pos(), window->mapToGlobal(at));
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The event goes to the native window, where a platform drag arrives, so the window's own
        // delivery has to find the Studio under the point.
        QCoreApplication::sendEvent(window->windowHandle(), &enter);
        QVERIFY(enter.isAccepted());
        const QLabel* badge = pixory->drop_target()->badge();
        QVERIFY(badge->isVisible());
        // Both sides are in window coordinates: with the pointer at (300, 200) the badge starts at
        // (318, 218).
        QCOMPARE(badge->mapTo(&*window, QPoint(0, 0)), at + QPoint(18, 18));
        // The picture must be taken before the leave event, which hides the badge.
        QVERIFY(!cvn::test::save_screenshot(*window, STUDIO_SHOT).isNull());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window->windowHandle(), &leave);
        QVERIFY(!badge->isVisible());
        window->hide();
    }
};

CVN_TEST_MAIN(TestWayfoldStudioScreen)
#include "tst_wayfold_studio_screen.moc"
