// Folivo's signature actions on a test window with a loaded page: "Draw
// Signature" drawn with real mouse events and saved to a vault of its own,
// "Saved Signatures" over good, locked and malformed entries, and images
// imported from the left pane, shrunk, turned upright or refused.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/errors.h"
#include "cvn/pdf/signature_store.h"
#include "studios/pdf_edit/saved_signatures_dialog.h"
#include "studios/pdf_edit/signature_canvas.h"
#include "studios/pdf_edit/signature_draw_dialog.h"
#include "studios/pdf_edit/signature_image.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>

using cvn::studios::PdfEditStudio;
using cvn::studios::SavedSignaturesDialog;
using cvn::studios::SignatureDrawDialog;
using cvn::test::FolivoPanel;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;

namespace {

// Wanted word for word from both ways into the vault, saving a drawing and opening the saved ones.
const QString NO_FOLDER = QStringLiteral("Local application data is unavailable. Nothing was saved.");
const QString UNLOCK = QStringLiteral("Corvane could not unlock this signature.");

// A panel with one page loaded and a vault folder of this test's own.
struct SigningPanel {
    // The members, the panel among them, are built before this body runs, so LOCALAPPDATA is set
    // after the panel exists but before a test touches the vault. QVERIFY would only return from
    // this constructor and let the test go on, so the outcome of the import is kept in `imported`
    // for each test to check first.
    SigningPanel()
    {
        environment.set("LOCALAPPDATA", data.path());
        panel.add_paths({files.make_file(QStringLiteral("a.pdf"), cvn::test::simple_pdf(2))});
        imported = folivo.imported();
    }

    QString vault() const { return data.path(QStringLiteral("Corvane/Signatures")); }
    // Hidden files count too, so a leftover beside the entries would change the size the tests
    // compare. A folder that does not exist gives an empty list.
    QStringList vault_files() const { return QDir(vault()).entryList(QDir::Files | QDir::Hidden); }
    cvn::test::FakePrompts& prompts() const { return folivo.prompts(); }
    // The image armed for the next click, or a null image.
    QImage armed() const
    {
        // Both conditions matter: nothing may be pending, or what is pending may be something
        // other than an image. Either way the caller gets a null image to test with isNull().
        const auto& pending = panel.pending_placement();
        return pending && pending->kind == QLatin1String("image") ? QImage::fromData(pending->image, "PNG")
                                                                  : QImage();
    }

    // The order of these members is their order of construction, and the reverse is their order of
    // destruction. The folders and the environment therefore outlive the panel that reads them,
    // and `panel` can only be bound once `folivo` stands.
    TempTree data;
    TempTree files;
    cvn::test::ScopedEnvironment environment;
    // Listings not held back: the import test lists the left pane.
    FolivoPanel folivo{{}, {}};
    PdfEditStudio& panel = *folivo.panel;
    bool imported = false;
};

// The XDG data folder is looked up in XDG_DATA_HOME and otherwise below HOME, so all three go;
// with one left, a place to save might still be found. The caller's environment object decides how
// long they stay unset.
void no_local_app_data(cvn::test::ScopedEnvironment& environment)
{
    environment.unset("LOCALAPPDATA");
    environment.unset("XDG_DATA_HOME");
    environment.unset("HOME");
}

// One stroke in the canvas's own coordinates. The move between press and release gives it a bend,
// so it is more than a dot or a straight line between two ends.
void draw_line(cvn::studios::SignatureCanvas& canvas)
{
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseMove(&canvas, QPoint(120, 60));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(200, 50));
}

// Encodes in memory, so the same bytes can be stored in the vault, compared later, or cut short to
// make a broken file. The buffer has to be open for writing before the image is saved to it.
QByteArray png_of(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A photo-like JPEG whose APP1 segment holds a small JPEG of its own, end
// marker and all; `cut` drops the last third of the photo's coded data.
QByteArray jpeg_with_thumbnail(bool cut)
{
    // Used twice, for the thumbnail and for the photo around it, so both are complete JPEG streams
    // with start and end markers of their own.
    const auto jpeg = [](QSize size) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        cvn::test::photo_like_image(size).save(&buffer, "JPEG");
        return bytes;
    };
    const QByteArray thumbnail = jpeg({40, 30});
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment's length counts its own two bytes, the six of the "Exif" identifier and the
    // payload, but not the two marker bytes. It is written high byte first: a thumbnail of 1000
    // bytes gives 1008, stored as 03 F0.
    const qsizetype length = 2 + 6 + thumbnail.size();
    // The identifier ends in two zero bytes, so its size is passed; taken as a plain C string it
    // would stop after four characters and the length above would be wrong.
    segment.append(char(length >> 8)).append(char(length & 0xff)).append("Exif\0\0", 6).append(thumbnail);
    QByteArray photo = jpeg({400, 300});
    // The first two bytes of a JPEG are its start marker, and the segment goes directly behind
    // them.
    photo.insert(2, segment);
    // The cut takes the photo's own end marker with it while the thumbnail's stays near the front.
    // A check that accepts an end marker found anywhere would take this file for whole.
    return cut ? photo.left(photo.size() * 2 / 3) : photo;
}

// Joins title and text so that one comparison against a list checks the number of prompts, their
// order and their wording together.
QStringList titles_and_texts(const QList<PromptRecord>& records)
{
    QStringList shown;
    for (const PromptRecord& record : records)
        shown.append(record.title + " / " + record.text);
    return shown;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test but fills the table for the slot of the same name, which then runs once for each row.
class TestPdfEditSignatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void draw_signature_saves_to_the_vault_and_arms_the_drawing();
    void draw_signature_says_why_nothing_was_saved();
    void saved_signatures_previews_uses_and_deletes_after_asking();
    void saved_signatures_of_an_empty_or_missing_vault();
    void signature_images_are_checked_shrunk_and_upright_data();
    void signature_images_are_checked_shrunk_and_upright();
    void import_arms_the_left_pane_image_on_its_page_and_stores_nothing();
};

// Walks through one dialog from empty canvas to armed placement. Saving leaves the dialog open and
// arms nothing by itself, while using closes it and stores nothing, so the vault has to hold one
// file from the save to the end.
void TestPdfEditSignatures::draw_signature_saves_to_the_vault_and_arms_the_drawing()
{
    SigningPanel signing;
    QVERIFY(signing.imported);
    signing.panel.draw_signature();
    // draw_signature() returns with the dialog still open, so the test finds it among the panel's
    // children and works its buttons directly. The QPointer turns null when the dialog is deleted,
    // which is checked at the end.
    QPointer<SignatureDrawDialog> dialog = signing.panel.findChild<SignatureDrawDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Draw Signature"));
    QCOMPARE((QStringList{dialog->btn_clear->text(), dialog->btn_save->text(), dialog->btn_use->text()}),
             (QStringList{"Clear", "Save Signature", "Use Signature"}));

    // Nothing drawn: both buttons say so and the dialog stays.
    dialog->btn_save->click();
    dialog->btn_use->click();
    QCOMPARE(titles_and_texts(signing.prompts().records()),
             (QStringList{"Signature / Draw a signature first.", "Signature / Draw a signature first."}));
    QVERIFY(dialog->isVisible());
    QVERIFY(!signing.panel.pending_placement());

    draw_line(*dialog->canvas);
    dialog->btn_save->click();
    // Success is told as information; the failures in the next test are warnings.
    QCOMPARE(signing.prompts().records().last().kind, PromptRecord::Kind::Information);
    QCOMPARE(signing.prompts().records().last().text, QStringLiteral("Signature saved securely for this user."));
    QCOMPARE(signing.vault_files().size(), 1);
    QVERIFY(dialog->isVisible());
    // A store of the test's own reads the entry back, so the comparison covers the whole way
    // through protecting and unlocking, not just the presence of a file.
    const cvn::pdf::SignatureStore store;
    QCOMPARE(store.load(store.entries().first()), dialog->canvas->png());

    // Clear empties the canvas; a new drawing is what Use arms.
    dialog->btn_clear->click();
    QVERIFY(!dialog->canvas->has_strokes());
    // A click without any movement has to count as a stroke, or Use would refuse it as an empty
    // canvas.
    QTest::mouseClick(dialog->canvas, Qt::LeftButton, {}, QPoint(30, 30));
    // Taken before Use is clicked, since the canvas goes away with its dialog.
    const QByteArray dot = dialog->canvas->png();
    dialog->btn_use->click();
    // The dialog is deleted through the event loop, so its end is waited for instead of being
    // checked at once.
    QTRY_VERIFY(!dialog);
    QCOMPARE(signing.panel.pending_placement()->image, dot);
    // The drawing is only a dot, yet the image has its full size: it is not cropped to the ink.
    QCOMPARE(signing.armed().size(), QSize(760, 300));
    QCOMPARE(signing.vault_files().size(), 1);
    QCOMPARE(signing.prompts().problems(), QStringList());
}

// Two different causes, no data folder at all and a folder that cannot be made, must give two
// different texts, and neither may close the dialog, so the drawing is not lost.
void TestPdfEditSignatures::draw_signature_says_why_nothing_was_saved()
{
    SigningPanel signing;
    QVERIFY(signing.imported);
    signing.panel.draw_signature();
    auto* dialog = signing.panel.findChild<SignatureDrawDialog*>();
    QVERIFY(dialog);
    draw_line(*dialog->canvas);
    {
        // The inner scope puts the variables back at its closing brace. The second save therefore
        // finds LOCALAPPDATA again and fails for its own reason.
        cvn::test::ScopedEnvironment gone;
        no_local_app_data(gone);
        dialog->btn_save->click();
    }
    // The vault's folder cannot be made: a file stands where it would go.
    signing.data.make_file(QStringLiteral("Corvane/Signatures"), "not a folder");
    dialog->btn_save->click();
    QCOMPARE(titles_and_texts(signing.prompts().records()),
             (QStringList{"Signature / " + NO_FOLDER,
                          "Signature / Corvane could not protect this signature. Nothing was saved."}));
    for (const PromptRecord& record : signing.prompts().records())
        QCOMPARE(record.kind, PromptRecord::Kind::Warning);
    QVERIFY(dialog->isVisible());
    // The file in the way must be left as it was, neither replaced nor emptied to make room for
    // the folder.
    QCOMPARE(signing.data.read(QStringLiteral("Corvane/Signatures")), QByteArray("not a folder"));
    dialog->reject();

    // Without a current page there is nothing to sign.
    signing.panel.page_list->setCurrentRow(-1);
    signing.panel.draw_signature();
    signing.panel.saved_signatures();
    // Waits for the dialog rejected above to be deleted. Had either of the two calls opened a new
    // one, it would still be there when the wait runs out.
    QTRY_VERIFY(!signing.panel.findChild<QDialog*>());
}

// Three entries are listed, of which only the middle one opens. The rows matter throughout: 0 is
// locked, 1 is the good one and 2 has the malformed name, until the first is deleted and the
// others move up.
void TestPdfEditSignatures::saved_signatures_previews_uses_and_deletes_after_asking()
{
    SigningPanel signing;
    QVERIFY(signing.imported);
    // Made after the SigningPanel, whose constructor points LOCALAPPDATA at this test's folder.
    const cvn::pdf::SignatureStore store;
    const QByteArray wide = png_of({760, 300}, Qt::black);
    // The key handed back is kept, since it is the only way to tell later that the right entry
    // survived the deletion.
    const QString good = store.save(wide);
    // A locked entry sorted before the good one, and a name that is no key.
    const QString locked = QStringLiteral("00000000000000000000000000000000");
    signing.data.make_file(QStringLiteral("Corvane/Signatures/") + locked + ".dpapi", QByteArray(64, 'x'));
    signing.data.make_file(QStringLiteral("Corvane/Signatures/zz-notakey.dpapi"), "x");

    signing.panel.saved_signatures();
    QPointer<SavedSignaturesDialog> dialog = signing.panel.findChild<SavedSignaturesDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Saved Signatures"));
    QStringList labels;
    for (int row = 0; row < dialog->list->count(); ++row)
        labels.append(dialog->list->item(row)->text());
    // Labels are numbered by position and show nothing of the stored names.
    QCOMPARE(labels, (QStringList{"Signature 1", "Signature 2", "Signature 3"}));
    QCOMPARE(dialog->list->currentRow(), 0);
    QCOMPARE(dialog->preview->text(), QStringLiteral("Signature cannot be unlocked."));
    QCOMPARE(dialog->preview->textFormat(), Qt::PlainText);
    QVERIFY(dialog->preview->minimumWidth() >= 240 && dialog->preview->minimumHeight() >= 95);

    // A locked entry cannot be used.
    dialog->btn_use->click();
    QCOMPARE(titles_and_texts(signing.prompts().records()), QStringList{"Signature / " + UNLOCK});
    QVERIFY(dialog->isVisible());

    // The malformed name is listed as well, not skipped, so it can be seen and deleted like any
    // other entry.
    dialog->list->setCurrentRow(2);
    QCOMPARE(dialog->preview->text(), QStringLiteral("Signature cannot be unlocked."));
    dialog->list->setCurrentRow(1);
    // The 760 × 300 drawing keeps its shape at a height of 110: 110 × 760 / 300 is 278.67, cut to
    // 278.
    QCOMPARE(dialog->preview->pixmap().size(), QSize(278, 110));

    // Deleting asks, No first; No keeps the file.
    signing.prompts().script(PromptReply::answer(cvn::ui::Answer::No));
    dialog->btn_delete->click();
    const PromptRecord asked = signing.prompts().records().last();
    QCOMPARE(asked.kind, PromptRecord::Kind::Question);
    QCOMPARE(asked.title, QStringLiteral("Delete Saved Signature"));
    QCOMPARE(asked.default_button, QStringLiteral("No"));
    QCOMPARE(store.entries().size(), 3);

    // Yes removes the locked entry for good; the rest are numbered again.
    dialog->list->setCurrentRow(0);
    signing.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
    dialog->btn_delete->click();
    // The keys show which entry went; the labels could not, as they are numbered afresh.
    QCOMPARE(store.entries(), (QStringList{good, "zz-notakey"}));
    QCOMPARE(dialog->list->count(), 2);
    QCOMPARE(dialog->list->item(0)->text(), QStringLiteral("Signature 1"));
    // Row 0 is now the good entry, so the preview has to change from the message to the picture
    // although the row number is the same.
    QCOMPARE(dialog->list->currentRow(), 0);
    QCOMPARE(dialog->preview->pixmap().size(), QSize(278, 110));

    dialog->btn_use->click();
    QTRY_VERIFY(!dialog);
    // The bytes armed are those that were saved, not an image encoded again.
    QCOMPARE(signing.panel.pending_placement()->image, wide);
    QCOMPARE(signing.prompts().problems(), QStringList());
}

// An empty vault and an unreachable one are told apart: the first opens a dialog with nothing to
// choose, the second gives a warning and no dialog.
void TestPdfEditSignatures::saved_signatures_of_an_empty_or_missing_vault()
{
    SigningPanel signing;
    QVERIFY(signing.imported);
    signing.panel.saved_signatures();
    QPointer<SavedSignaturesDialog> dialog = signing.panel.findChild<SavedSignaturesDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->list->count(), 0);
    QCOMPARE(dialog->preview->text(), QStringLiteral("No saved signatures yet."));
    QVERIFY(!dialog->btn_use->isEnabled());
    QVERIFY(!dialog->btn_delete->isEnabled());
    // Looking leaves no folder behind.
    QVERIFY(!QFileInfo::exists(signing.vault()));
    dialog->reject();
    // The first dialog has to be gone before the second attempt, or the search at the end of the
    // test would find the old one.
    QTRY_VERIFY(!dialog);

    // Changes the panel's own environment object, so the variables stay unset until the end of
    // this test.
    no_local_app_data(signing.environment);
    signing.panel.saved_signatures();
    QCOMPARE(titles_and_texts(signing.prompts().records()), QStringList{"Saved Signatures / " + NO_FOLDER});
    QCOMPARE(signing.prompts().records().first().kind, PromptRecord::Kind::Warning);
    QVERIFY(!signing.panel.findChild<SavedSignaturesDialog*>());
}

void TestPdfEditSignatures::signature_images_are_checked_shrunk_and_upright_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("armed");     // invalid: refused
    QTest::addColumn<QString>("refusal");  // part of the refusal's text
    // Both photos shrink by 0.4: 4000 × 1000 to 1600 × 400, and 500 × 2000 to 200 × 800. Width and
    // height thus have separate limits; one limit of 1600 for the longer side would leave the tall
    // photo at 400 × 1600.
    QTest::newRow("wide photo shrunk") << "wide.png" << QSize(1600, 400) << "";
    QTest::newRow("tall photo shrunk") << "tall.jpg" << QSize(200, 800) << "";
    QTest::newRow("small image kept") << "small.bmp" << QSize(300, 120) << "";
    QTest::newRow("sideways photo upright") << "sideways.jpg" << QSize(40, 80) << "";
    // The size is only declared. Decoded at four bytes a pixel it would need 14.4 billion bytes,
    // so the refusal has to come from the header.
    QTest::newRow("image bomb") << "bomb.png" << QSize() << "declares 60000 × 60000 px";
    QTest::newRow("not an image") << "text.png" << QSize() << "it is not an image Folivo can open";
    // Opening a pipe that nobody writes to would block for good, so the kind of file has to be
    // checked before any reading.
    QTest::newRow("a pipe") << "pipe.png" << QSize() << "it is not a regular file";
    QTest::newRow("truncated PNG") << "cut.png" << QSize() << "Unable to read “cut.png”";
    // Qt paints the missing rows grey and calls it a success.
    QTest::newRow("truncated JPEG") << "cut.jpg" << QSize() << "the file is cut short";
    QTest::newRow("whole JPEG with a thumbnail's end inside") << "thumb.jpg" << QSize(400, 300) << "";
}

void TestPdfEditSignatures::signature_images_are_checked_shrunk_and_upright()
{
    QFETCH(QString, name);
    QFETCH(QSize, armed);
    QFETCH(QString, refusal);
    TempTree tree;
    const QString path = tree.path(name);
    // Each file is made here from its name alone, so the table stays free of paths and leaves
    // nothing to clean up.
    if (name == "wide.png")
        cvn::test::write_flat_image(path, {4000, 1000}, Qt::darkBlue);
    else if (name == "tall.jpg")
        cvn::test::write_flat_image(path, {500, 2000}, Qt::darkBlue, "jpg");
    else if (name == "small.bmp")
        cvn::test::write_flat_image(path, {300, 120}, Qt::darkBlue, "bmp");
    else if (name == "sideways.jpg")
        cvn::test::write_sideways_jpeg(path, {80, 40});
    else if (name == "bomb.png")
        cvn::test::write_png_declaring(path, {60000, 60000});
    else if (name == "text.png")
        tree.make_file(name, "plain text, not a picture");
    else if (name == "pipe.png")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (name == "cut.png")
        tree.make_file(name, png_of({400, 300}, Qt::red).left(200));
    else if (name == "cut.jpg" || name == "thumb.jpg")
        tree.make_file(name, jpeg_with_thumbnail(name == "cut.jpg"));

    QImage image;
    QString failure;
    // A refusal arrives as a UserError whose message is kept for comparison. If nothing is thrown,
    // `failure` stays empty, and a row that expects a refusal fails because its text is not found.
    try {
        image = QImage::fromData(cvn::studios::signature_png(path), "PNG");
    } catch (const cvn::UserError& error) {
        failure = error.message();
    }
    if (!armed.isValid()) {
        QVERIFY2(failure.contains(refusal), qPrintable(failure));
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(image.size(), armed);
    // The stored image is 80 × 40 and the upright one 40 × 80, so the left half becomes the top:
    // (20, 10) is red and (20, 70) blue. The limits of 200 and 60 leave room for JPEG's losses.
    if (name == "sideways.jpg") {
        // Stored red left and blue right, turned a quarter clockwise.
        QVERIFY(qRed(image.pixel(20, 10)) > 200 && qBlue(image.pixel(20, 10)) < 60);
        QVERIFY(qBlue(image.pixel(20, 70)) > 200 && qRed(image.pixel(20, 70)) < 60);
    }
}

// Follows the import from the selection in the pane to the armed image, then calls the inner step
// directly with a path and a page id to reach the cases a selection cannot easily produce.
void TestPdfEditSignatures::import_arms_the_left_pane_image_on_its_page_and_stores_nothing()
{
    SigningPanel signing;
    QVERIFY(signing.imported);
    QVERIFY(signing.folivo.window.settle());
    cvn::test::write_flat_image(signing.files.path(QStringLiteral("photo.png")), {4000, 1000}, Qt::darkBlue);
    cvn::test::write_png_declaring(signing.files.path(QStringLiteral("bomb.png")), {60000, 60000});
    // The leading slash is dropped, so the folder is given relative to the root: "/tmp/x" becomes
    // "tmp/x".
    QVERIFY(cvn::test::open_folder(signing.folivo.window, cvn::PaneId::Left, signing.files.path().mid(1)));

    // The PDF is no signature image: the window refuses it.
    QCOMPARE(cvn::test::select(*signing.folivo.window, cvn::PaneId::Left, {"a.pdf"}), 1);
    signing.panel.import_signature();
    QCOMPARE(signing.prompts().records().last().text,
             QStringLiteral("Select a signature image in the left pane first."));

    // Armed on the page current when asked, made current again.
    QCOMPARE(cvn::test::select(*signing.folivo.window, cvn::PaneId::Left, {"photo.png"}), 1);
    signing.panel.page_list->setCurrentRow(1);
    // The page is remembered by id, not by row, since the row that is current changes below.
    const QString second = signing.panel.page()->id;
    signing.panel.import_signature();
    // The image is not armed yet when import_signature() returns, so this waits for it.
    QTRY_VERIFY(!signing.armed().isNull());
    QCOMPARE(signing.armed().size(), QSize(1600, 400));
    QCOMPARE(signing.panel.pending_placement()->page_id, second);
    QVERIFY(!QFileInfo::exists(signing.vault()));

    // Without this the placement from the first import would still be pending, and the check after
    // the refusal would say nothing.
    signing.panel.cancel_placement();
    signing.panel.page_list->setCurrentRow(0);
    // The prompt is read directly after the call, with no waiting, so the refusal has to be raised
    // before the call returns.
    signing.panel.import_signature_path(signing.files.path(QStringLiteral("bomb.png")), second);
    const PromptRecord refused = signing.prompts().records().last();
    QCOMPARE(refused.kind, PromptRecord::Kind::Warning);
    QCOMPARE(refused.title, QStringLiteral("Signature image"));
    QVERIFY2(refused.text.contains(QStringLiteral("60000 × 60000")), qPrintable(refused.text));
    QVERIFY(!signing.panel.pending_placement());

    // A page that left the session meanwhile takes nothing.
    signing.panel.import_signature_path(signing.files.path(QStringLiteral("photo.png")), QStringLiteral("gone"));
    QVERIFY(!signing.panel.pending_placement());
    // The list must not jump either: an unknown id neither arms the image nor moves the current
    // row.
    QCOMPARE(signing.panel.page_list->currentRow(), 0);
    QCOMPARE(signing.prompts().problems(), QStringList());
}

CVN_TEST_MAIN(TestPdfEditSignatures)
#include "tst_pdf_edit_signatures.moc"
