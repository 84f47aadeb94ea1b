// Pixory's side-by-side preview at fixed sizes: both pictures at one scale,
// the adjusted one limited by its panel, the details, and files that cannot
// be shown. Pictures of a photo-like image go to the build tree.
#include "studios/image/image_comparison_view.h"

#include "studios/image/preview_picture.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

using cvn::ImageComparisonView;
using cvn::test::TempTree;

namespace {

// The size of the drawn pixmap, not of the label around it; 0 × 0 when the label holds none.
QSize shown(const QLabel* label)
{
    return label->pixmap().size();
}

// Pictures are scaled to their labels, which get their real sizes once the window is laid out and
// shown, so the tests measure nothing before it is exposed.
void show_at(ImageComparisonView& view, QSize size)
{
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

}  // namespace

class TestImageComparisonView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_with_its_panels()
    {
        ImageComparisonView view;
        QCOMPARE(view.objectName(), QStringLiteral("StudioPreviewCanvas"));
        // findChildren() follows the order in which children were added, so the original's panel
        // has to come before the adjusted one, and each heading before the panel's other labels.
        const QList<QFrame*> panels = view.findChildren<QFrame*>(QStringLiteral("ImagePreviewPanel"));
        QCOMPARE(panels.size(), 2);
        QCOMPARE(panels.first()->findChildren<QLabel*>().first()->text(), QStringLiteral("Original"));
        QCOMPARE(panels.last()->findChildren<QLabel*>().first()->text(), QStringLiteral("Adjusted Size"));
        QCOMPARE(view.original_picture()->text(), QStringLiteral("Select an image"));
        QCOMPARE(view.adjusted_details()->text(), QStringLiteral("—"));
    }

    void draws_both_at_one_scale()
    {
        TempTree tree;
        const QString path = cvn::test::write_flat_image(tree.path("square.png"), {100, 100}, Qt::darkCyan);
        ImageComparisonView view;
        show_at(view, {1400, 400});
        view.show_comparison(path, {200, 50});
        const QSize original = shown(view.original_picture());
        const QSize adjusted = shown(view.adjusted_picture());
        QVERIFY(original.width() > 100);
        // One scale for both: with the 100 × 100 original drawn at side s, a 200 × 50 target has
        // to come out 2s × s/2. The window is wide enough here for the adjusted picture not to be
        // limited by its panel.
        QCOMPARE(adjusted, QSize(original.width() * 2, original.height() / 2));
        QCOMPARE(view.original_details()->text(), QStringLiteral("100 × 100 px"));
        QCOMPARE(view.adjusted_details()->text(), QStringLiteral("200 × 50 px"));

        // Narrower, the adjusted picture is limited by its panel, keeping 4 : 1.
        view.resize(700, 400);
        // The new layout may arrive later through the event loop, so this waits for the picture to
        // shrink before measuring it.
        QTRY_VERIFY(shown(view.adjusted_picture()).width() < adjusted.width());
        const QSize limited = shown(view.adjusted_picture());
        QCOMPARE(limited.width(), view.adjusted_picture()->width() - 12);
        // The height is a whole number, and one pixel of rounding there shifts 4 * height by 4,
        // hence the tolerance.
        QVERIFY(std::abs(limited.width() - 4 * limited.height()) <= 4);
    }

    void sizes_follow_the_drawing_rule_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("label");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("adjusted");
        // A label gives up 12 px of its width and of its height: 612 × 212 leaves 600 × 200. The
        // original fits at twice its size, limited by height, and the target at that scale is 400
        // × 100.
        QTest::newRow("room limits by height") << QSize(100, 100) << QSize(200, 50) << QSize(612, 212) << QSize(200, 200) << QSize(400, 100);
        // With 300 × 300 of room the scale is 3, which would make the target 600 × 150; it is
        // halved to fit, while the original keeps its 300 × 300.
        QTest::newRow("adjusted reduced by its label") << QSize(100, 100) << QSize(200, 50) << QSize(312, 312) << QSize(300, 300) << QSize(300, 75);
        QTest::newRow("a smaller target is drawn smaller") << QSize(400, 200) << QSize(100, 50) << QSize(412, 212) << QSize(400, 200) << QSize(100, 50);
        // 5 − 12 is negative, so the sizes are held at 1 × 1 instead of becoming empty.
        QTest::newRow("a tiny label keeps one pixel") << QSize(100, 100) << QSize(100, 100) << QSize(5, 5) << QSize(1, 1) << QSize(1, 1);
    }

    void sizes_follow_the_drawing_rule()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, target);
        QFETCH(QSize, label);
        QFETCH(QSize, original);
        QFETCH(QSize, adjusted);
        const cvn::ComparisonSizes sizes = cvn::comparison_sizes(picture, target, label, label);
        QCOMPARE(sizes.original, original);
        QCOMPARE(sizes.adjusted, adjusted);
    }

    void files_that_cannot_be_shown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("corrupt") << "x.png";
        QTest::newRow("declaring 60,000 × 60,000 px") << "bomb.png";
    }

    void files_that_cannot_be_shown()
    {
        QFETCH(QString, name);
        TempTree tree;
        const QString good = cvn::test::write_flat_image(tree.path("good.png"), {40, 30}, Qt::red);
        const QString bad = name == "bomb.png" ? cvn::test::write_png_declaring(tree.path(name), {60000, 60000})
                                               : tree.make_file(name, "garbage");
        ImageComparisonView view;
        show_at(view, {600, 300});
        // A good picture goes first, so the checks below also prove that a failure clears what was
        // shown before.
        view.show_comparison(good, {20, 15});
        QVERIFY(!view.original_picture()->pixmap().isNull());
        QElapsedTimer timer;
        timer.start();
        view.show_comparison(bad, {20, 15});
        // Decoding 60,000 × 60,000 px at 4 bytes each would take 14.4 GB; the time limit catches
        // an attempt to do so.
        QVERIFY(timer.elapsed() < 5000);
        for (const QLabel* picture : {view.original_picture(), view.adjusted_picture()}) {
            QCOMPARE(picture->text(), "Unable to preview " + name);
            QVERIFY(picture->pixmap().isNull());
        }
        QCOMPARE(view.original_details()->text(), QStringLiteral("—"));
        QCOMPARE(view.adjusted_details()->text(), QStringLiteral("—"));
    }

    void large_photo_is_previewed_reduced()
    {
        TempTree tree;
        const QString path = cvn::test::write_flat_image(tree.path("big.jpg"), {8200, 5500}, Qt::darkYellow, "jpg");
        // The size reported is the file's own 8200 × 5500, while the picture that comes with it is
        // already scaled down.
        const cvn::PreviewPicture preview = cvn::load_preview_picture(path);
        QCOMPARE(preview.size, QSize(8200, 5500));
        QCOMPARE(preview.picture.width(), cvn::PREVIEW_MAX_SIDE);
    }

    void pictures_of_a_photo()
    {
        if (!cvn::test::on_x_display()) {
            // Without an X display the test starts itself again in a child under a virtual one and
            // adopts its result. The name passed has to match this method, or the child would not
            // run these steps.
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QStringLiteral("pictures_of_a_photo"));
            QVERIFY2(run.ok, qPrintable(run.output));
            return;
        }
        TempTree tree;
        const QString path = tree.path("landscape.jpg");
        QVERIFY(cvn::test::photo_like_image({1200, 800}).save(path, "jpg", 90));
        ImageComparisonView view;
        view.resize(900, 420);
        view.show_comparison(path, {200, 50});
        QVERIFY(!cvn::test::save_screenshot(view, QStringLiteral("image_comparison_wide_target")).isNull());
        view.show_comparison(path, {300, 600});
        QVERIFY(!cvn::test::save_screenshot(view, QStringLiteral("image_comparison_portrait_target")).isNull());
    }
};

CVN_TEST_MAIN(TestImageComparisonView)
#include "tst_image_comparison_view.moc"
