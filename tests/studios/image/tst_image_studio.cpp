// Pixory's form: the defaults and what each mode enables, the list it takes,
// the preview's target and how often it reads a picture, the refusals before
// a run, and its close.
#include "studios/image/image_studio.h"

#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_check_box.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/image/image_comparison_view.h"
#include "studios/image/preview_target.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/image_panel.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/stat.h>

using cvn::ImageStudio;
using cvn::ResizeMode;
using cvn::ResizeSettings;
using cvn::test::ImagePanel;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;

namespace {

// The two texts the instruction box changes between: this one while the list is empty, the next
// one once an image is listed.
const QString SELECT_IMAGE = QStringLiteral("Select an image, then click Add Selected.");
const QString ADJUST = QStringLiteral("Adjust settings, choose the output location, then click Process Images.");

// The paths in row order, so a comparison with it checks the order of the list as well as its
// content.
QStringList listed(const ImageStudio& panel)
{
    QStringList paths;
    for (int row = 0; row < panel.files->count(); ++row)
        paths.append(panel.files->item(row)->text());
    return paths;
}

QString instruction(const ImageStudio& panel)
{
    return panel.instruction_box->message()->text();
}

// A loader that counts the pictures it reads.
struct CountingLoader {
    // Shared with the lambda that seams() hands out, so the panel's copy and the test see one
    // count, and the count outlives whichever of them goes first. It also lets a const loader
    // count.
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    // Replaces the preview loader alone and passes each call on to the real one, so pictures load
    // and fail as they do in the program.
    cvn::ImageStudioSeams seams() const
    {
        cvn::ImageStudioSeams seams;
        // Counts before it loads, so a read that fails is counted too.
        seams.load_preview = [reads = reads](const QString& path) {
            ++*reads;
            return cvn::load_preview_picture(path);
        };
        return seams;
    }
};

// Sets each field by hand, so the rows of preview_target_data() do not depend on the defaults of
// ResizeSettings.
ResizeSettings settings(ResizeMode mode, int width, int height, int percentage, bool preserve)
{
    ResizeSettings made;
    made.mode = mode;
    made.width = width;
    made.height = height;
    made.percentage = percentage;
    made.preserve = preserve;
    return made;
}

}  // namespace

Q_DECLARE_METATYPE(cvn::ResizeSettings)

class TestImageStudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty mode stands for the panel as it was built, with no change of mode before the
    // checks.
    void modes_set_what_is_enabled_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("pixels");
        QTest::newRow("as built") << "" << true;
        QTest::newRow("Percentage") << "Percentage" << false;
        QTest::newRow("back to Pixels") << "Pixels" << true;
    }

    void modes_set_what_is_enabled()
    {
        QFETCH(QString, mode);
        QFETCH(bool, pixels);
        ImagePanel panel;
        QCOMPARE(panel->objectName(), QStringLiteral("StudioPanel"));
        QCOMPARE(panel->property("studioKind").toString(), QStringLiteral("image"));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Pixory"));
        // The last row goes to Percentage first, because a combo box reports no change when it is
        // set to the text it already shows. Without the detour that row would only check the
        // initial state again.
        if (!mode.isEmpty()) {
            panel->mode->setCurrentText(QStringLiteral("Percentage"));
            panel->mode->setCurrentText(mode);
        }
        QCOMPARE(panel->width_spin->isEnabled(), pixels);
        QCOMPARE(panel->height_spin->isEnabled(), pixels);
        QCOMPARE(panel->preserve->isEnabled(), pixels);
        QCOMPARE(panel->percentage->isEnabled(), !pixels);

        // A mode changes what is enabled, never the values.
        QCOMPARE(panel->width_spin->value(), 1920);
        QCOMPARE(panel->height_spin->value(), 1080);
        QCOMPARE(panel->percentage->value(), 50);
        QVERIFY(panel->preserve->isChecked());
        QCOMPARE(panel->output_format->currentText(), QStringLiteral("Keep original"));
        QCOMPARE(panel->quality->value(), 90);
        QCOMPARE(panel->width_spin->maximum(), 50000);
        QCOMPARE(panel->percentage->minimum(), 1);
        QCOMPARE(panel->percentage->maximum(), 1000);
        QCOMPARE(panel->quality->toolTip(), QStringLiteral("Quality for JPEG and WebP output"));
        QCOMPARE(panel->output_dir->text(), QString());
        // Read-only stops typing, not setText(), which is how other tests fill this field
        // directly.
        QVERIFY(panel->output_dir->isReadOnly());
        QCOMPARE(panel->status_label->text(), QStringLiteral("Ready"));
        QVERIFY(panel->progress_bar->isHidden());
    }

    // The preview's own rule for the target size. It is close to the one that tst_image_resize.cpp
    // checks for written files, but not equal to it, so expected values cannot be copied from one
    // table to the other.
    void preview_target_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<ResizeSettings>("settings");
        QTest::addColumn<QSize>("target");
        // The given width stays at 500 and the height of 166.5 goes to the even 166. The written
        // file for the same settings is 498 × 166.
        QTest::newRow("width only, aspect kept, halves to even")
            << QSize(1000, 333) << settings(ResizeMode::pixels, 500, 0, 50, true) << QSize(500, 166);
        QTest::newRow("50 % of 5 × 3") << QSize(5, 3) << settings(ResizeMode::percentage, 0, 0, 50, true) << QSize(2, 2);
        QTest::newRow("a box larger than the picture never enlarges")
            << QSize(1000, 500) << settings(ResizeMode::pixels, 1920, 1080, 50, true) << QSize(1000, 500);
        // Width allows a scale of 0.8 and height one of 0.2. The smaller applies to both sides:
        // 1000 × 0.2 = 200 and 500 × 0.2 = 100.
        QTest::newRow("the tighter side decides")
            << QSize(1000, 500) << settings(ResizeMode::pixels, 800, 100, 50, true) << QSize(200, 100);
        QTest::newRow("no sides given") << QSize(640, 480) << settings(ResizeMode::pixels, 0, 0, 50, true)
                                        << QSize(640, 480);
        // With the aspect not kept, each side stands alone: the width may grow to 1920, and the
        // height given as 0 stays at the picture's 500.
        QTest::newRow("stretched, a missing side kept")
            << QSize(1000, 500) << settings(ResizeMode::pixels, 1920, 0, 50, false) << QSize(1920, 500);
        // The limit against enlarging belongs to the pixel box with the aspect kept. Here 30 × 2.5
        // = 75 and 20 × 2.5 = 50.
        QTest::newRow("percentage may grow") << QSize(30, 20) << settings(ResizeMode::percentage, 0, 0, 250, false)
                                             << QSize(75, 50);
        // 1 % of 3 × 1 is 0.03 × 0.01, which rounds to zero on both sides and is then raised to 1.
        QTest::newRow("at least one pixel") << QSize(3, 1) << settings(ResizeMode::percentage, 0, 0, 1, true)
                                            << QSize(1, 1);
    }

    void preview_target()
    {
        QFETCH(QSize, picture);
        QFETCH(ResizeSettings, settings);
        QFETCH(QSize, target);
        QCOMPARE(cvn::preview_target(picture, settings), target);
    }

    // Seven paths go in and two rows come out. The rest fall to one rule each: a type that is no
    // image, a named pipe, a repeat, a folder, and a path that does not exist.
    void the_list_takes_each_regular_image_once()
    {
        TempTree tree;
        const QString a = cvn::test::write_flat_image(tree.path("a.png"), {8, 8}, Qt::red);
        // The capital suffix shows that the check of the file type ignores case.
        const QString b = cvn::test::write_flat_image(tree.path("b.JPG"), {8, 8}, Qt::blue, "jpg");
        const QString pdf = tree.make_file("c.pdf", "%PDF-1.4");
        const QString fifo = tree.path("pipe.png");
        // The pipe has an image's suffix, so the name alone would let it in. Opening a pipe for
        // reading blocks until someone writes to it, and nobody does here, so its kind has to be
        // known before any read.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = tree.make_folder("album.png");
        ImagePanel panel;
        QCOMPARE(instruction(*panel), SELECT_IMAGE);
        QCOMPARE(panel->preview->original_picture()->text(), QStringLiteral("Select an image to preview it"));

        QElapsedTimer timer;
        timer.start();
        panel->add_paths({a, pdf, fifo, b, a, folder, tree.path("missing.png")});
        QVERIFY2(timer.elapsed() < 5000, "a named pipe was opened");
        QCOMPARE(listed(*panel), (QStringList{a, b}));
        // Adding to an empty list makes the first row current, which also loads its preview
        // without a click.
        QCOMPARE(panel->files->currentRow(), 0);
        QCOMPARE(panel->preview->toolTip(), a);
        QCOMPARE(instruction(*panel), ADJUST);
        // Paths that are left out are dropped silently, with no message box.
        QVERIFY(panel.window().prompts().records().isEmpty());

        // Adding a path that is already listed must not move the current row, or the preview would
        // jump away from the picture being looked at.
        panel->files->setCurrentRow(1);
        panel->add_paths({a});
        QCOMPARE(panel->files->currentRow(), 1);

        // The current row is still 1 while only row 0 is selected, so the removal is seen to
        // follow the selection and not the current row.
        panel->files->item(0)->setSelected(true);
        panel->files->item(1)->setSelected(false);
        panel->btn_remove->click();
        QCOMPARE(listed(*panel), QStringList{b});
        panel->btn_clear->click();
        QVERIFY(listed(*panel).isEmpty());
        QCOMPARE(instruction(*panel), SELECT_IMAGE);
        // Emptying the list also has to drop the last picture, or the preview would show a file
        // that is no longer listed.
        QCOMPARE(panel->preview->original_picture()->text(), QStringLiteral("Select an image to preview it"));
    }

    // The count of reads is the point here: a change of settings recalculates the size from the
    // picture already in memory, and only a change of the current row goes back to the file.
    void each_picture_is_read_once()
    {
        TempTree tree;
        const QString wide = cvn::test::write_flat_image(tree.path("wide.png"), {1000, 333}, Qt::darkGreen);
        const QString sideways = cvn::test::write_sideways_jpeg(tree.path("sideways.jpg"), {4000, 3000});
        const CountingLoader loader;
        ImagePanel panel({}, loader.seams());
        panel->width_spin->setValue(500);
        panel->height_spin->setValue(0);
        panel->add_paths({wide, sideways});
        // Two images were added, but only the one in the current row is read.
        QCOMPARE(*loader.reads, 1);
        // The height is 0, so it follows from the width: 333 × 500 / 1000 = 166.5, halved to the
        // even 166.
        QCOMPARE(panel.details(), QStringLiteral("1000 × 333 px | 500 × 166 px"));

        for (int step = 0; step < 20; ++step)
            panel->width_spin->stepBy(-1);
        panel->preserve->setChecked(false);
        panel->mode->setCurrentText(QStringLiteral("Percentage"));
        panel->percentage->stepBy(1);
        // Only the percentage counts in this mode. It went from 50 to 51, so 1000 becomes 510 and
        // 333 becomes 169.83, rounded to 170.
        QCOMPARE(panel.details(), QStringLiteral("1000 × 333 px | 510 × 170 px"));
        // None of the changes above, more than twenty of them, read the file again.
        QCOMPARE(*loader.reads, 1);

        // Turned upright by its orientation tag.
        panel->files->setCurrentRow(1);
        panel->mode->setCurrentText(QStringLiteral("Pixels"));
        panel->preserve->setChecked(true);
        // The height is still 0 from the start of the test, so now neither side is given and the
        // picture keeps its own size.
        panel->width_spin->setValue(0);
        QCOMPARE(panel.details(), QStringLiteral("3000 × 4000 px | 3000 × 4000 px"));
        QCOMPARE(*loader.reads, 2);
        QCOMPARE(panel->preview->toolTip(), sideways);

        // Choosing a row again reads its file again.
        panel->files->setCurrentRow(0);
        QCOMPARE(*loader.reads, 3);
    }

    // Each name is also the choice of what replaces the good picture in the test below.
    void pictures_that_cannot_be_shown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("corrupt") << "bad.png";
        QTest::newRow("declaring 60,000 × 60,000 px") << "bomb.png";
        QTest::newRow("a named pipe since it was added") << "pipe.png";
    }

    // Each file starts as a good picture, since a pipe would not get into the list at all, and is
    // swapped on disk afterwards. So the failure is met by the preview's read and not by
    // add_paths().
    void pictures_that_cannot_be_shown()
    {
        QFETCH(QString, name);
        TempTree tree;
        const QString path = cvn::test::write_flat_image(tree.path(name), {20, 10}, Qt::red);
        const CountingLoader loader;
        ImagePanel panel({}, loader.seams());
        panel->add_paths({path});
        QVERIFY(!panel->preview->original_picture()->pixmap().isNull());
        // The old file has to go first: mkfifo() fails with EEXIST on a path that is taken, and
        // the other two cases should not write over a picture.
        QVERIFY(QFile::remove(path));
        if (name == u"bomb.png")
            cvn::test::write_png_declaring(path, {60000, 60000});
        else if (name == u"pipe.png")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            tree.make_file(name, "not an image");

        QElapsedTimer timer;
        timer.start();
        // The row has not changed, so nothing would reload by itself. This call makes the second
        // read, the one that meets the swapped file.
        panel->preview_current_image();
        // With no picture to work from, a change of size must neither bring back the old preview
        // nor try the file again.
        panel->width_spin->stepBy(1);
        panel->height_spin->stepBy(1);
        // Guards against waiting on the pipe and against decoding the declared size: 60,000 ×
        // 60,000 pixels at 4 bytes each would take 14.4 GB.
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(panel->preview->original_picture()->text(), "Unable to preview " + name);
        QVERIFY(panel->preview->adjusted_picture()->pixmap().isNull());
        QCOMPARE(panel.details(), QStringLiteral("— | —"));
        // One read when the path was added and one from preview_current_image(). The failed result
        // is remembered, so the two spin steps add none.
        QCOMPARE(*loader.reads, 2);
    }

    // Each row breaks one rule and keeps the other inputs valid, so the message can only come from
    // that rule.
    void refusals_before_a_run_data()
    {
        QTest::addColumn<bool>("with_image");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString bad_name = QStringLiteral("Enter a valid filename without folder separators.");
        QTest::newRow("no images") << false << "/tmp" << "shot" << "Add at least one image.";
        QTest::newRow("no folder") << true << "" << "shot" << "Choose an output folder.";
        QTest::newRow("no name") << true << "/tmp" << "" << bad_name;
        // The name is judged without its surrounding blanks, so three blanks count as an empty
        // name.
        QTest::newRow("blanks only") << true << "/tmp" << "   " << bad_name;
        QTest::newRow("a slash") << true << "/tmp" << "sub/shot" << bad_name;
        // A backslash is an ordinary character in a Unix file name, yet it is refused like the
        // slash.
        QTest::newRow("a backslash") << true << "/tmp" << "sub\\shot" << bad_name;
    }

    void refusals_before_a_run()
    {
        QFETCH(bool, with_image);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TempTree tree;
        ImagePanel panel;
        if (with_image)
            panel->add_paths({cvn::test::write_flat_image(tree.path("a.png"), {4, 4}, Qt::red)});
        panel->output_dir->setText(folder);
        panel->filename->setText(name);
        panel->btn_process->click();
        const QList<PromptRecord>& records = panel.window().prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[0].title, QStringLiteral("Pixory"));
        QCOMPARE(records[0].text, message);
        // A refusal comes before any worker is made or any control is locked, so the form can be
        // corrected and used again at once.
        QVERIFY(!panel->worker());
        QVERIFY(panel->btn_process->isEnabled());
        QVERIFY(panel->progress_bar->isHidden());
    }

    void close_when_idle_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps it") << false;
        QTest::newRow("Yes closes it") << true;
    }

    void close_when_idle()
    {
        QFETCH(bool, yes);
        ImagePanel panel;
        // isHidden() can already hold for a widget that was never shown. Showing the panel first
        // makes the last check tell whether the close hid it.
        panel->show();
        QSignalSpy closed(&*panel, &cvn::StudioPanel::embeddedClosed);
        // The answer has to be in place before the click, because the question is asked and
        // answered while click() runs.
        panel.window().prompts().script(PromptReply::answer(yes ? cvn::ui::Answer::Yes : cvn::ui::Answer::No));
        panel->btn_close->click();
        // value(0) gives an empty record when no question was asked, so the comparisons fail
        // instead of reading past the end of the list. The const reference keeps the returned copy
        // alive.
        const PromptRecord& question = panel.window().prompts().records().value(0);
        QCOMPARE(question.kind, PromptRecord::Kind::Question);
        QCOMPARE(question.title, QStringLiteral("Close Pixory"));
        QCOMPARE(question.text, QStringLiteral("Current work will be lost. Continue to close?"));
        QCOMPARE(question.default_button, QStringLiteral("No"));
        // The signal and the hiding go together: after No there is neither, and the panel stays as
        // it was.
        QCOMPARE(closed.size(), yes ? 1 : 0);
        QCOMPARE(panel->isHidden(), yes);
        QVERIFY(panel.window().prompts().problems().isEmpty());
    }
};

CVN_TEST_MAIN(TestImageStudio)
#include "tst_image_studio.moc"
