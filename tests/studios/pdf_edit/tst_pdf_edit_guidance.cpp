// Folivo's "Next step" box: one table of panel states, each row holding the
// states that rank below its own too, so that a row shows the text of the
// state that comes first; and which of Clear and Erase may be pressed.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/ui/studio_instruction_box.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "support/fixtures/folivo_panel.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using cvn::PaneId;
using cvn::studios::PdfEditStudio;
using cvn::test::FolivoPanel;
using cvn::test::PromptReply;
using cvn::test::TempTree;

namespace {

// The states a row sets up, in the order the test makes them.
enum State : int {
    // One bit each, so a row combines them with |: PAGES | FOLDER | EDITED is 1 + 2 + 8 = 11.
    PAGES = 1 << 0,
    FOLDER = 1 << 1,
    SAVED = 1 << 2,  // a save ended well; with no PAGES the panel is cleared after it
    EDITED = 1 << 3,
    FILL_SIGN = 1 << 4,
    ERASE = 1 << 5,
    PLACE = 1 << 6,  // the row's kind armed
    SAVING = 1 << 7,
    IMPORTING = 1 << 8,
};

// A plain black image encoded to PNG in memory, since begin_placement() takes a signature as bytes
// and not as a file.
QByteArray signature_png()
{
    QImage image(QSize(76, 30), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Each row builds a new window and panel, brings the panel into its states through the same
// buttons and methods the program uses, and then compares the instruction text and two buttons.
// The order of the steps matters, as later ones build on earlier ones: a save needs pages, and an
// edit has to come after the save whose success it ends.
class TestPdfEditGuidance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_first_state_that_applies_speaks_data()
    {
        QTest::addColumn<int>("states");
        // What begin_placement() is given; empty in the rows without PLACE.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString placing = QStringLiteral("Click the position on the page where you want to %1. Press Esc to cancel.");
        QTest::newRow("an import over a save") << (PAGES | FOLDER | SAVED | EDITED | SAVING | IMPORTING) << ""
                                               << "Please wait while the selected document is loaded.";
        QTest::newRow("a save over its predecessor's success") << (PAGES | FOLDER | SAVED | EDITED | SAVING) << ""
                                                               << "Please wait while the new PDF is saved.";
        QTest::newRow("a success over the mode") << (PAGES | FOLDER | SAVED | FILL_SIGN) << ""
                                                 << "PDF saved. Find it in the selected output folder.";
        // A success speaks only until the panel changes.
        QTest::newRow("a success, then Clear") << (FOLDER | SAVED | FILL_SIGN) << ""
                                               << "In the left pane, select a PDF or supported Office file, then "
                                                  "press Add selected files.";
        QTest::newRow("a success, then an edit") << (PAGES | FOLDER | SAVED | EDITED) << ""
                                                 << "Check the filename, then click Save as New PDF.";
        // A lone flag has the type State while the column holds int, hence the cast. The | of two
        // flags is an int already.
        QTest::newRow("no pages over Fill & Sign") << int(FILL_SIGN) << ""
                                                   << "In the left pane, select a PDF or supported Office file, then "
                                                      "press Add selected files.";
        QTest::newRow("an erase over an edit")
            << (PAGES | FOLDER | EDITED | FILL_SIGN | ERASE) << ""
            << "Drag a rectangle around the wording or signature to erase. Esc cancels. Save as New PDF creates "
               "image pages; searchable text and editable forms are lost.";
        // Pages, folder and edit are all there, so without the armed kind this row would read
        // "Check the filename".
        QTest::newRow("text") << (PAGES | FOLDER | EDITED | FILL_SIGN | PLACE) << "text" << placing.arg("add text");
        // No folder is chosen here, so the placing text also has to come before the request for
        // one.
        QTest::newRow("date") << (PAGES | EDITED | PLACE) << "date" << placing.arg("add the date");
        QTest::newRow("check") << (PAGES | PLACE) << "check" << placing.arg("add the check mark");
        QTest::newRow("initials") << (PAGES | PLACE) << "initials" << placing.arg("add the initials");
        QTest::newRow("signature") << (PAGES | PLACE) << "image" << placing.arg("place the signature");
        QTest::newRow("an edit with its folder over the mode")
            << (PAGES | FOLDER | EDITED | FILL_SIGN) << "" << "Check the filename, then click Save as New PDF.";
        QTest::newRow("an edit without a folder")
            << (PAGES | EDITED) << "" << "Display the output folder in the left pane, then click Use Left Folder.";
        QTest::newRow("PDF Pages") << (PAGES | FOLDER) << ""
                                   << "Select page(s), then choose the required PDF Pages action.";
        QTest::newRow("Fill & Sign") << (PAGES | FOLDER | FILL_SIGN) << ""
                                     << "Choose a Fill & Sign action, or click a highlighted PDF form field.";
    }
    void the_first_state_that_applies_speaks()
    {
        QFETCH(int, states);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // The import of the .docx stays open until release(), so IMPORTING still holds when the
        // text is compared.
        auto office = std::make_shared<cvn::test::HeldOffice>(1);
        TempTree tree;
        const QString out = tree.make_folder("out");
        FolivoPanel folivo({office, {}}, cvn::test::fixture_setup(tree.path()));
        // mid(1) drops the leading slash of the absolute path.
        QVERIFY(folivo.window.settle() && cvn::test::open_folder(folivo.window, PaneId::Left, out.mid(1)));
        PdfEditStudio& panel = *folivo.panel;
        // Tells whether a save started, not how it ended; a caller that needs the result waits for
        // save_worker() to become null.
        const auto save_as = [&](const QString& name) {
            panel.filename->setText(name);
            panel.btn_save->click();
            return panel.save_worker() != nullptr;
        };

        // Every row starts with two pages, even one without PAGES, because a save made from no
        // pages would fail.
        panel.add_paths({tree.make_file("in/a.pdf", cvn::test::simple_pdf(2))});
        QVERIFY(folivo.imported());
        // The first render sets the status text too. Waiting for it keeps it from replacing the
        // "Created" text compared below.
        QVERIFY(QTest::qWaitFor([&] { return !panel.current_image().isNull(); }, 60'000));
        if (states & FOLDER)
            panel.btn_use_left->click();
        if (states & SAVED) {
            QVERIFY(save_as(QStringLiteral("first")));
            QVERIFY(QTest::qWaitFor([&] { return !panel.save_worker(); }, 60'000));
            // Confirms that the save succeeded, so the row really starts from a success and not
            // from a failure.
            QCOMPARE(panel.status->text(), QStringLiteral("Created: ") + tree.path("out/first.pdf"));
        }
        // Comes after the save, which needed the pages.
        if (!(states & PAGES))
            panel.clear_files();
        if (states & EDITED)
            panel.mark_edited();
        if (states & FILL_SIGN)
            panel.mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);
        if (states & ERASE)
            panel.begin_erase();
        if (states & PLACE) {
            // The date kind asks for its date in a prompt, so the answer has to be scripted before
            // begin_placement() is called.
            if (kind == QLatin1String("date"))
                folivo.prompts().script(PromptReply::date(QDate(2026, 12, 18)));
            panel.begin_placement(kind, kind == QLatin1String("image") ? signature_png() : QByteArray());
            // Shows that the kind is armed, so a wrong text below is a matter of ranking and not
            // of a placement that never began.
            QCOMPARE(panel.pending_placement_kind(), std::optional<QString>(kind));
        }
        // A different name, because a save refuses one that exists and "first" may be taken. It is
        // not waited for, so the panel still counts as saving below.
        if (states & SAVING)
            QVERIFY(save_as(QStringLiteral("second")));
        if (states & IMPORTING)
            panel.add_paths({tree.make_file("in/b.docx", "held")});

        QCOMPARE(panel.instructions->message()->text(), text);
        const bool busy = states & (SAVING | IMPORTING);
        QCOMPARE(panel.btn_clear->isEnabled(), !busy);
        // Erase needs pages and an idle panel, Clear only an idle one: with FILL_SIGN alone, Clear
        // is enabled and Erase is not.
        QCOMPARE(panel.btn_erase->isEnabled(), !busy && (states & PAGES));
        // Has to come before the wait, or a held import would never finish. The wait then lets
        // both workers end before the window and the folder go.
        office->release();
        QVERIFY(folivo.imported() && QTest::qWaitFor([&] { return !panel.save_worker(); }, 60'000));
    }

    // An erased copy among the sources takes one erase pass only.
    void erase_waits_for_an_original()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(1))});
        QVERIFY(folivo.imported());
        // Enabled at first, so the flag set next is what turns it off.
        QVERIFY(panel.btn_erase->isEnabled());
        // Set directly in place of a real erase pass. The panel is not told of it, so
        // update_guidance() has to be called for the buttons to follow.
        panel.session().prototype_redacted = true;
        panel.update_guidance();
        QVERIFY(!panel.btn_erase->isEnabled());
        QVERIFY(panel.btn_clear->isEnabled());
    }
};

CVN_TEST_MAIN(TestPdfEditGuidance)
#include "tst_pdf_edit_guidance.moc"
