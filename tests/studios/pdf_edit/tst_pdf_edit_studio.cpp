// Folivo's panel on a test window: its layout and the actions not yet
// offered, the import queue and where imported pages land, the page
// operations, and closing with work running or pages loaded.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/pdf/edit_command.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/pdf_edit/page_thumbnail.h"
#include "studios/pdf_edit/page_view.h"
#include "studios/pdf_edit/studio_mode_row.h"
#include "support/fixtures/folivo_panel.h"
#include "window/shutdown/background_jobs.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

using cvn::studios::PdfEditStudio;
using cvn::test::FolivoPanel;
using cvn::test::HeldOffice;
using cvn::test::pages_of;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;
using cvn::ui::Answer;

namespace {

// The instruction box shows one text for each state of the panel. The tests compare these in full,
// so a change of wording in the panel has to be made here too.
const QString NO_PAGES =
    QStringLiteral("In the left pane, select a PDF or supported Office file, then press Add selected files.");
const QString LOADING = QStringLiteral("Please wait while the selected document is loaded.");
const QString PAGES_MODE = QStringLiteral("Select page(s), then choose the required PDF Pages action.");
const QString WAIT = QStringLiteral("Wait for the PDF operation to finish.");

// Only the Office export is replaced; the other member is left at its default. The caller keeps a
// share of the same object, so it can watch and release the export that the import thread is held
// in.
cvn::studios::PdfEditJobs held(const std::shared_ptr<HeldOffice>& office)
{
    return {office, {}};
}

// The field type stands on the parent "Sig" alone, and the value on its child widget. PDF lets a
// field inherit its type, so the signature is only found by looking up the tree. The empty
// rectangle makes it an invisible signature, and its content is a single zero byte, enough to be a
// signature value without signing anything.
QByteArray signed_pdf()
{
    cvn::test::PdfBuilder pdf;
    QPDFObjectHandle page = pdf.add_page();
    QPDFObjectHandle parent = pdf.field("Sig");
    parent.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    QPDFObjectHandle signature = pdf.widget(pdf.field("1", parent), page, {0, 0, 0, 0});
    signature.replaceKey("/V", QPDFObjectHandle::parse("<< /Type /Sig /Contents <00> >>"));
    return pdf.bytes();
}

QString instruction(const PdfEditStudio& panel)
{
    return panel.instructions->message()->text();
}

// Lists the export folders by name so that a test can compare the lists from before and after an
// import. Hidden ones are included, or a leftover could go unseen.
QStringList office_folders()
{
    return QDir(cvn::platform::private_temp_folder()).entryList({QStringLiteral("cvn-folivo-office-*")},
                                                                 QDir::Dirs | QDir::Hidden);
}

}  // namespace

// Qt Test runs these slots in order and, for a slot with a _data partner, once for each row. Each
// test builds its own panel, so no pages, undo steps or scripted answers carry over to the next.
class TestPdfEditStudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the empty panel first, then the same panel with pages loaded, and last a panel
    // without a window. The order matters, since loading pages changes the instruction and enables
    // the buttons.
    void layout_offers_only_what_is_built()
    {
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        QCOMPARE(panel.objectName(), QStringLiteral("StudioPanel"));
        QCOMPARE(panel.kind(), QStringLiteral("edit"));
        QVERIFY(panel.btn_add_selected);
        // The three are of different widget classes, so each is cast to QWidget*; a braced list
        // needs one common type.
        for (QWidget* top : {static_cast<QWidget*>(panel.btn_add_selected), static_cast<QWidget*>(panel.zoom),
                             static_cast<QWidget*>(panel.btn_close)})
            QVERIFY(top->property("studioTopControl").toBool());
        QCOMPARE(panel.zoom->minimum(), 25);
        QCOMPARE(panel.zoom->maximum(), 400);
        QCOMPARE(panel.zoom->singleStep(), 25);
        QCOMPARE(panel.zoom->text(), QStringLiteral("Zoom: 100%"));
        // Asks for ancestry and not for the direct parent, so layouts and containers in between
        // may change freely.
        QVERIFY(panel.findChild<QWidget*>(QStringLiteral("StudioWorkspace"))->isAncestorOf(panel.view));
        QVERIFY(panel.findChild<QWidget*>(QStringLiteral("StudioControls"))->isAncestorOf(panel.mode_row));

        QListWidget& list = *panel.page_list;
        QCOMPARE(list.width(), 110);
        QCOMPARE(list.iconSize(), QSize(64, 88));
        QCOMPARE(list.viewMode(), QListView::IconMode);
        QCOMPARE(list.flow(), QListView::TopToBottom);
        QVERIFY(!list.isWrapping());
        QCOMPARE(list.movement(), QListView::Static);
        QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list.selectionMode(), QAbstractItemView::ExtendedSelection);

        // The page actions come before the Fill & Sign ones, in the order they are shown. Other
        // tests rely on these positions: page_actions.at(1) is "Insert pages".
        QStringList titles;
        for (QPushButton* button : panel.page_actions + panel.fill_sign_actions)
            titles.append(button->text());
        QCOMPARE(titles, (QStringList{"Merge\nPDFs", "Insert\npages", "Move\nup", "Move\ndown", "Rotate\n90°",
                                      "Delete\npages", "Extract\nselected", "Clear", "Add\nText", "Add\nDate",
                                      "Add\nCheck", "Add\nInitials", "Draw\nSignature", "Import\nSignature",
                                      "Saved\nSignatures", "Delete\nSelected", "Erase\narea"}));
        QCOMPARE(panel.status->text(), QStringLiteral("Add PDFs to begin."));
        QCOMPARE(panel.btn_save->text(), QStringLiteral("Save as New PDF"));
        QVERIFY(panel.btn_save->property("studioPrimary").toBool());
        QCOMPARE(instruction(panel), NO_PAGES);
        QVERIFY(panel.output_folder->isReadOnly());

        // Every action is offered once pages are loaded.
        TempTree tree;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(2))});
        QVERIFY(folivo.imported());
        QCOMPARE(folivo.pages().size(), 2);
        // Adding the two output buttons to a temporary list lets one loop check them all and name
        // the one that fails.
        for (QPushButton* button : panel.page_actions + QList<QPushButton*>{panel.btn_save, panel.btn_use_left})
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
        QCOMPARE(instruction(panel), PAGES_MODE);
        // Changing the mode is enough to change the instruction; the loaded pages stay the same.
        panel.mode_row->setCurrentIndex(PdfEditStudio::FILL_SIGN);
        QCOMPARE(instruction(panel), QStringLiteral("Choose a Fill & Sign action, or click a highlighted PDF form field."));
        for (QPushButton* button : panel.fill_sign_actions)
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));

        // On its own, without a window to take files from.
        const PdfEditStudio alone(nullptr, nullptr, {}, false);
        QVERIFY(!alone.btn_add_selected);
        QCOMPARE(alone.windowTitle(), QStringLiteral("Folivo"));
        QCOMPARE(alone.size(), QSize(900, 800));
    }

    // The file name contains markup on purpose. The list items are then matched with the session's
    // pages, as the two are separate lists that have to keep the same order.
    void page_items_name_their_file_and_page_as_plain_text()
    {
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        TempTree tree;
        const QString a = tree.make_file("<b>a.pdf", cvn::test::simple_pdf(2));
        const QString b = tree.make_file("b.pdf", cvn::test::simple_pdf(1));
        panel.add_paths({a, b});
        QVERIFY(folivo.imported());
        QCOMPARE(panel.page_list->count(), 3);
        QCOMPARE(panel.session().pages.size(), 3);
        for (int row = 0; row < 3; ++row) {
            const QListWidgetItem* item = panel.page_list->item(row);
            QCOMPARE(item->text(), QStringLiteral("Page %1").arg(row + 1));
            // The item carries the page's id, which ties a row to its page even after rows have
            // moved.
            QCOMPARE(item->data(Qt::UserRole).toString(), panel.session().pages.at(row).id);
            QCOMPARE(item->sizeHint(), QSize(90, 110));
        }
        // The markup of the name shows as typed, never as bold text.
        QCOMPARE(folivo.pages(), pages_of("<b>a.pdf", {1, 2}) + pages_of("b.pdf", {1}));
        QCOMPARE(panel.page_list->currentRow(), 0);
        QVERIFY(!panel.document_edited());

        // The first import into an empty panel is not an edit; the next is.
        panel.add_paths({b});
        // The same file may be added twice; its page simply comes again as the fourth.
        QVERIFY(folivo.imported());
        QCOMPARE(panel.page_list->count(), 4);
        QVERIFY(panel.document_edited());
    }

    // The pages land at the index after the current row. With row 0 current that is index 1; with
    // no current page, row -1, it is index 0, the front.
    void insert_pages_lands_after_the_current_page_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("expected");
        const QStringList a = pages_of("a.pdf", {1, 2, 3, 4});
        QTest::newRow("2-3 after page 1") << "2-3" << 0 << a.mid(0, 1) + pages_of("b.pdf", {2, 3}) + a.mid(1);
        QTest::newRow("no current page: the front") << "2-3" << -1 << pages_of("b.pdf", {2, 3}) + a;
        // Spaces around numbers are ignored, and the pages come as 3 then 1, not sorted. Row 3 is
        // the last of four, so they go to the end.
        QTest::newRow("order typed kept") << " 3 , 1 " << 3 << a + pages_of("b.pdf", {3, 1});
        QTest::newRow("blank: every page") << "  " << 1 << a.mid(0, 2) + pages_of("b.pdf", {1, 2, 3, 4}) + a.mid(2);
        // The range runs backwards, so the whole entry is refused and the four pages stay as they
        // are.
        QTest::newRow("backwards range refused") << "5-3" << 0 << a;
    }

    void insert_pages_lands_after_the_current_page()
    {
        QFETCH(QString, typed);
        QFETCH(int, current);
        QFETCH(QStringList, expected);
        TempTree tree;
        const QString a = tree.make_file("a.pdf", cvn::test::simple_pdf(4));
        tree.make_file("b.pdf", cvn::test::simple_pdf(4));
        // The empty arguments leave the pane's listings running freely, which this test needs in
        // order to show b.pdf in the left pane.
        FolivoPanel folivo({}, {});
        PdfEditStudio& panel = *folivo.panel;
        QVERIFY(folivo.window.settle());
        panel.add_paths({a});
        QVERIFY(folivo.imported());
        QVERIFY(cvn::test::open_folder(folivo.window, cvn::PaneId::Left, tree.path().mid(1)));
        QCOMPARE(cvn::test::select(*folivo.window, cvn::PaneId::Left, {"b.pdf"}), 1);
        // Set after the import, which makes the first page current by itself.
        panel.page_list->setCurrentRow(current);

        // Lined up before the click, since the question is answered while the click is being
        // handled.
        folivo.prompts().script(PromptReply::text(typed));
        panel.page_actions.at(1)->click();
        const PromptRecord& asked = folivo.prompts().records().first();
        QCOMPARE(asked.title, QStringLiteral("Insert pages"));
        QCOMPARE(asked.text, QStringLiteral("Pages (e.g. 1,3-5), or leave blank for all:"));
        // The import runs on a thread, so the page count is waited for. In the refused row the
        // count is already right and the wait ends at once, which is why the order is compared
        // separately below.
        QTRY_COMPARE_WITH_TIMEOUT(folivo.pages().size(), expected.size(), 30000);
        QVERIFY(folivo.imported());
        QCOMPARE(folivo.pages(), expected);
        // Only the refused row expects four pages, as the others add at least two. It has two
        // prompts: the question and then the reason for the refusal.
        if (expected.size() == 4) {
            QCOMPARE(folivo.prompts().records().size(), 2);
            QCOMPARE(folivo.prompts().records().last().title, QStringLiteral("Folivo"));
            QCOMPARE(folivo.prompts().records().last().text,
                     QStringLiteral("Enter page numbers such as 1,3-5, without duplicates."));
        }
        QVERIFY2(folivo.prompts().problems().isEmpty(), qPrintable(folivo.prompts().problems().join('\n')));
    }

    // A held Office export keeps the first import running for as long as the test wants, so the
    // state of the panel during an import can be checked without racing against it.
    void files_added_during_an_import_wait_and_then_run_together()
    {
        TempTree tree;
        const QString document = tree.make_file("d.docx", "held");
        const QString x = tree.make_file("x.pdf", cvn::test::simple_pdf(1));
        const QString y = tree.make_file("y.pdf", cvn::test::simple_pdf(1));
        const QString z = tree.make_file("z.pdf", cvn::test::simple_pdf(1));
        // The export yields two pages, seen below as pages 1 and 2 of d.docx.
        auto office = std::make_shared<HeldOffice>(2);
        FolivoPanel folivo(held(office));
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({document});
        // Waits until the export is really in progress. Added any earlier, the next files might
        // not find an import to wait for.
        QTRY_COMPARE(office->entered(), 1);
        panel.add_paths({x, y, z});
        // Three files added in one call wait as one batch, so the queue holds one entry, not
        // three.
        QCOMPARE(panel.imports().waiting(), 1);
        QVERIFY(!panel.mode_row->isEnabled());
        QVERIFY(!panel.btn_clear->isEnabled());
        QVERIFY(panel.progress->busy());
        QCOMPARE(panel.status->text(), QStringLiteral("Assembling PDF pages…"));
        QCOMPARE(instruction(panel), LOADING);
        // Nothing clears under a running import, and the panel does not close.
        panel.clear_files();
        QVERIFY(!panel.close());
        // A single prompt, from the refused close: clear_files() does nothing and says nothing
        // while an import runs.
        QCOMPARE(folivo.prompts().records().size(), 1);
        QCOMPARE(folivo.prompts().records().first().title, QStringLiteral("Folivo"));
        QCOMPARE(folivo.prompts().records().first().text, WAIT);

        // Lets the export finish, after which the waiting batch starts by itself with no further
        // call from the test.
        office->release();
        QVERIFY(folivo.imported());
        // The waiting files follow the document in the order they were added.
        QCOMPARE(folivo.pages(), pages_of("d.docx", {1, 2}) + pages_of("x.pdf", {1}) + pages_of("y.pdf", {1})
                                     + pages_of("z.pdf", {1}));
        QVERIFY(panel.mode_row->isEnabled());
        QVERIFY(panel.btn_clear->isEnabled());
        QVERIFY(!panel.progress->busy());
        // The later files came on top of loaded pages: an edit to save.
        QCOMPARE(instruction(panel), QStringLiteral("Display the output folder in the left pane, then click Use Left Folder."));
    }

    // The batch goes in at index 2 of three base pages, so the third base page has to end up
    // behind it in both rows. With No, only the signed file is left out; the rest of the batch
    // still lands there.
    void a_signed_pdf_is_asked_for_and_lands_where_its_batch_went_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("expected");
        const QStringList base = pages_of("base.pdf", {1, 2, 3});
        QTest::newRow("yes: before the rest of its batch")
            << Answer::Yes << base.mid(0, 2) + pages_of("signed.pdf", {1}) + pages_of("b.pdf", {1}) + base.mid(2);
        QTest::newRow("no: left out") << Answer::No << base.mid(0, 2) + pages_of("b.pdf", {1}) + base.mid(2);
    }

    // The signed file stands first in its batch, with an ordinary one after it. Having to ask
    // about the first must neither reorder the two nor send the signed page to the end.
    void a_signed_pdf_is_asked_for_and_lands_where_its_batch_went()
    {
        QFETCH(Answer, answer);
        QFETCH(QStringList, expected);
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("base.pdf", cvn::test::simple_pdf(3))});
        QVERIFY(folivo.imported());
        // Scripted only now, because the base file is unsigned and asks nothing.
        folivo.prompts().script(PromptReply::answer(answer));
        panel.add_paths({tree.make_file("signed.pdf", signed_pdf()), tree.make_file("b.pdf", cvn::test::simple_pdf(1))},
                        2, std::nullopt);
        QVERIFY(folivo.imported());
        QCOMPARE(folivo.pages(), expected);
        const PromptRecord& asked = folivo.prompts().records().first();
        QCOMPARE(asked.title, QStringLiteral("Signed PDF"));
        QCOMPARE(asked.text,
                 QStringLiteral("Editing and saving may invalidate existing digital signatures. Continue with a new copy?"));
        QCOMPARE(asked.default_button, QStringLiteral("No"));
        // The session takes the mark only if signed pages really came in; a file that was declined
        // leaves no trace in it.
        QCOMPARE(panel.session().signed_, answer == Answer::Yes);
        QVERIFY(folivo.prompts().problems().isEmpty());
    }

    // The broken file stands between two good ones, so the test shows both that the import goes on
    // after a failure and that the pages before it are kept. One failure gives one warning.
    void a_failed_path_is_reported_and_the_rest_imported()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(1)), tree.make_file("bad.pdf", "not a pdf"),
                         tree.make_file("c.pdf", cvn::test::simple_pdf(1))});
        QVERIFY(folivo.imported());
        QCOMPARE(folivo.pages(), pages_of("a.pdf", {1}) + pages_of("c.pdf", {1}));
        QCOMPARE(folivo.prompts().records().size(), 1);
        QCOMPARE(folivo.prompts().records().first().kind, PromptRecord::Kind::Warning);
        QCOMPARE(folivo.prompts().records().first().title, QStringLiteral("Unable to add PDF"));
        QVERIFY(!folivo.prompts().records().first().text.isEmpty());
    }

    // A selected page changes places with an unselected neighbour, never with a selected one. Up
    // with rows 1 and 3: page 2 passes 1 and page 4 passes 3, giving 2, 1, 4, 3, 5. Down with rows
    // 1 and 2: page 4 passes both, giving 1, 4, 2, 3, 5.
    void move_passes_unselected_neighbours_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("order");
        // Page 1 has nothing above it and page 2 has only a selected neighbour, so neither moves.
        // Without that rule page 2 would pass page 1 and the block would be turned round.
        QTest::newRow("up, block at the top stays") << -1 << QList<int>{0, 1} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("up, two apart") << -1 << QList<int>{1, 3} << QList<int>{2, 1, 4, 3, 5};
        QTest::newRow("down, two apart") << 1 << QList<int>{0, 2} << QList<int>{2, 1, 4, 3, 5};
        QTest::newRow("down, block at the bottom stays") << 1 << QList<int>{3, 4} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("down, a block moves together") << 1 << QList<int>{1, 2} << QList<int>{1, 4, 2, 3, 5};
    }

    void move_passes_unselected_neighbours()
    {
        QFETCH(int, delta);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, order);
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(5))});
        QVERIFY(folivo.imported());
        // Making a row current changes the selection as well, so the current row is set first and
        // the wanted rows are selected after it.
        panel.page_list->setCurrentRow(selected.first());
        const QString current = panel.page()->id;
        folivo.select_rows(selected);
        // Remembered as ids, since the rows of these pages are just what the move changes.
        const QStringList moving = panel.selected_ids();

        panel.move(delta);
        QCOMPARE(folivo.pages(), pages_of("a.pdf", order));
        const QStringList kept = panel.selected_ids();
        // Compared as sets: the same pages have to stay selected, in whatever order the list
        // reports them.
        QCOMPARE(QSet<QString>(kept.begin(), kept.end()), QSet<QString>(moving.begin(), moving.end()));
        QCOMPARE(panel.page()->id, current);
        // Even when nothing could move.
        QVERIFY(panel.document_edited());
    }

    // With nothing selected, the three actions must not fall back on the current page. Nor do they
    // mark the document as edited, unlike a move with a selection that finds no room.
    void move_rotate_and_delete_without_a_selection_change_nothing()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(3))});
        QVERIFY(folivo.imported());
        folivo.select_rows({});
        panel.move(-1);
        panel.rotate();
        panel.delete_pages();
        QCOMPARE(folivo.pages(), pages_of("a.pdf", {1, 2, 3}));
        QVERIFY(!panel.document_edited());
    }

    // Each call adds a quarter turn to what a page already has, so two calls give 90 + 90 = 180.
    // The page in between is not selected and stays at 0.
    void rotate_turns_the_selected_pages()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(3))});
        QVERIFY(folivo.imported());
        folivo.select_rows({0, 2});
        panel.rotate();
        panel.rotate();
        QList<int> rotations;
        for (const cvn::pdf::Page& page : panel.session().pages)
            rotations.append(page.rotation);
        QCOMPARE(rotations, (QList<int>{180, 0, 180}));
        QVERIFY(panel.document_edited());
    }

    // Deleting cannot be undone here: the stack is emptied so that no earlier step can act on a
    // page that is gone. The test then deletes down to nothing to see which page becomes current
    // each time.
    void delete_empties_the_undo_stack_and_keeps_the_current_page()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(4))});
        QVERIFY(folivo.imported());
        QCOMPARE(panel.history()->undoLimit(), 100);
        // A command that does nothing either way; it is there only so that the stack is not empty
        // beforehand.
        panel.history()->push(new cvn::pdf::EditCommand(QStringLiteral("edit"), [] {}, [] {}));
        panel.page_list->setCurrentRow(2);
        // Rows 1 and 3 are pages 2 and 4, while the current page is the unselected page 3. After
        // the deletion page 3 stands at row 1 and is still current.
        folivo.select_rows({1, 3});
        panel.delete_pages();
        QCOMPARE(panel.history()->count(), 0);
        QCOMPARE(folivo.pages(), pages_of("a.pdf", {1, 3}));
        QCOMPARE(panel.page_list->currentRow(), 1);
        QVERIFY(panel.document_edited());

        // The current page gone: the first becomes current; all gone: the start again.
        folivo.select_rows({1});
        panel.delete_pages();
        // The current page was the one deleted, so the remaining page 1 takes over at row 0.
        QCOMPARE(panel.page_list->currentRow(), 0);
        folivo.select_rows({0});
        panel.delete_pages();
        QCOMPARE(panel.page_list->count(), 0);
        QCOMPARE(panel.status->text(), QStringLiteral("Add PDFs to begin."));
        QCOMPARE(instruction(panel), NO_PAGES);
        // With no pages left the actions are switched off again, as in a new panel.
        QVERIFY(!panel.btn_erase->isEnabled());
    }

    // Clearing has to reset more than the list: the sources, the undo steps, the cached previews
    // and the edited mark would otherwise reach into the next session.
    void clear_empties_the_panel()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(2))});
        QVERIFY(folivo.imported());
        // A second import is needed to mark the document as edited, since the first one into an
        // empty panel does not.
        panel.add_paths({tree.make_file("b.pdf", cvn::test::simple_pdf(1))});
        QVERIFY(folivo.imported());
        panel.history()->push(new cvn::pdf::EditCommand(QStringLiteral("edit"), [] {}, [] {}));
        QVERIFY(panel.document_edited());

        panel.btn_clear->click();
        QCOMPARE(panel.page_list->count(), 0);
        QVERIFY(panel.session().sources.isEmpty());
        QCOMPARE(panel.history()->count(), 0);
        QCOMPARE(panel.previews().cache().size(), 0);
        QVERIFY(!panel.document_edited());
        QCOMPARE(instruction(panel), NO_PAGES);
        // The next import is a first one again.
        panel.add_paths({tree.path("b.pdf")});
        QVERIFY(folivo.imported());
        QVERIFY(!panel.document_edited());
    }

    // The same panel is closed twice, first answered with No and then with Yes. After the No it
    // has to be fully usable, which an actual import shows better than checking its state.
    void closing_with_pages_asks_and_no_keeps_everything()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        // Listens from the start, so an embeddedClosed sent wrongly with the refused close would
        // be counted.
        QSignalSpy closed(&panel, &cvn::StudioPanel::embeddedClosed);
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(2))});
        QVERIFY(folivo.imported());

        folivo.prompts().script(PromptReply::answer(Answer::No));
        QVERIFY(!panel.close());
        const PromptRecord& asked = folivo.prompts().records().first();
        QCOMPARE(asked.title, QStringLiteral("Close Folivo"));
        QCOMPARE(asked.text, QStringLiteral("Close this editing session? Save your work first if needed."));
        QCOMPARE(asked.default_button, QStringLiteral("No"));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(folivo.pages().size(), 2);
        // Still working: a further import runs.
        panel.add_paths({tree.make_file("b.pdf", cvn::test::simple_pdf(1))});
        QVERIFY(folivo.imported());
        QCOMPARE(folivo.pages().size(), 3);

        folivo.prompts().script(PromptReply::answer(Answer::Yes));
        // This time through the panel's own button, which has to lead to the same question and the
        // same end as close().
        panel.btn_close->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!panel.has_running_thread());
        // Shut down: nothing more is taken.
        panel.add_paths({tree.path("b.pdf")});
        // No worker exists after the call, so the path was turned away and not left waiting in a
        // closed panel.
        QVERIFY(!panel.import_worker());
        QVERIFY(folivo.prompts().problems().isEmpty());
    }

    // There is nothing to lose without pages, so no question may come up; an unscripted prompt
    // would show in the records.
    void an_empty_panel_closes_without_asking()
    {
        FolivoPanel folivo;
        QSignalSpy closed(folivo.panel.get(), &cvn::StudioPanel::embeddedClosed);
        QVERIFY(folivo.panel->close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(folivo.prompts().records().isEmpty());
    }

    // Both ways a Qt object can go: destroyed on the spot, and destroyed later by the event loop.
    void a_panel_going_mid_import_cancels_it_data()
    {
        QTest::addColumn<bool>("deferred");
        QTest::newRow("deleted outright") << false;
        QTest::newRow("deferred delete") << true;
    }

    // An Office export that would run for minutes is cancelled: the panel's
    // thread is not destroyed running, and nothing is left in the temp folder.
    void a_panel_going_mid_import_cancels_it()
    {
        QFETCH(bool, deferred);
        TempTree tree;
        // Other folders with the same prefix may already lie in the shared temp folder, so the
        // list is compared with this one and not with an empty list.
        const QStringList before = office_folders();
        auto office = std::make_shared<HeldOffice>();
        FolivoPanel folivo(held(office));
        folivo.panel->add_paths({tree.make_file("d.docx", "held")});
        // A second file waits behind the held one, so the panel goes away with its queue filled as
        // well.
        folivo.panel->add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(1))});
        QTRY_COMPARE(office->entered(), 1);
        // The QPointer shows later whether the thread object was destroyed; a plain pointer could
        // not tell.
        QPointer<QThread> import = folivo.panel->import_worker();
        QVERIFY(import && import->isRunning());

        if (deferred) {
            // release() gives up the fixture's ownership. Otherwise the panel would be deleted
            // twice, by the event loop and again by the fixture.
            QPointer<PdfEditStudio> panel = folivo.panel.release();
            panel->deleteLater();
            QTRY_VERIFY(!panel);
        } else {
            folivo.panel.reset();
        }
        // The export was never released by the test, so cancelling is the only way it can have
        // ended, and it must happen exactly once.
        QCOMPARE(office->cancelled(), 1);
        QVERIFY(!import);
        QCOMPARE(office_folders(), before);
    }

    // The window's own leaving cancels and waits for the panel's threads: the
    // held export ends at once, nothing of it merges and nothing queued starts.
    void the_window_leaving_cancels_the_import()
    {
        TempTree tree;
        auto office = std::make_shared<HeldOffice>();
        FolivoPanel folivo(held(office));
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("d.docx", "held")});
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(1))});
        QTRY_COMPARE(office->entered(), 1);

        // The export is never released in this test, so a wait without a cancel would not end by
        // itself. The three seconds only separate a prompt end from a hanging one.
        QElapsedTimer leaving;
        leaving.start();
        cvn::stop_background_jobs(panel.background_jobs());
        QVERIFY(leaving.elapsed() < 3000);
        QCOMPARE(office->cancelled(), 1);
        QVERIFY(folivo.imported());
        // Gives the event loop time to deliver what is still queued, so that a merge or a new
        // worker started too late would show in the checks below.
        QTest::qWait(50);
        QVERIFY(!panel.import_worker());
        QCOMPARE(panel.page_list->count(), 0);
        // A cancel caused by leaving is not a failure to report, so no warning may appear.
        QVERIFY(folivo.prompts().records().isEmpty());
    }

    // The same through the window hosting the panel: leaving it is not held
    // by the export, and the panel's pages stay as they were.
    void leaving_the_window_is_not_held_by_an_office_import()
    {
        TempTree tree;
        const QString document = tree.make_file("d.docx", "held");
        auto office = std::make_shared<HeldOffice>();
        cvn::test::WindowSetup setup;
        // Replaces the window's way of making this studio, so the panel it opens gets the held
        // export. The lambda keeps its own share of `office`, since it is called later by the
        // window.
        setup.studios.insert(QStringLiteral("edit"), [office](cvn::StudioHost& host, QWidget* parent,
                                                              const QStringList& files) {
            return std::make_unique<PdfEditStudio>(&host, parent, files, true, held(office));
        });
        cvn::test::TestWindow window(setup);
        QVERIFY(window.settle());
        // The document is handed over on opening, so the import starts without any call from the
        // test.
        window->studio_hosting().open_studio(QStringLiteral("edit"), {document});
        // The window owns the panel and may delete it while closing, hence the QPointer and the
        // checks for null at the end.
        QPointer<PdfEditStudio> panel =
            qobject_cast<PdfEditStudio*>(window->studio_hosting().studio_of(QStringLiteral("edit")));
        QVERIFY(panel);
        QTRY_COMPARE(office->entered(), 1);

        QElapsedTimer leaving;
        leaving.start();
        // Closing asks a question while work is running, and the answer has to be ready before
        // close() is called.
        window.prompts().script(PromptReply::answer(Answer::Yes));
        QVERIFY(window->close());
        QVERIFY(window->shutdown_sequence().complete());
        QVERIFY(leaving.elapsed() < 3000);
        QCOMPARE(office->cancelled(), 1);
        // Three endings are accepted: the panel is gone, it has no worker any more, or its worker
        // has finished. What may not be left is a thread still running.
        QVERIFY(!panel || !panel->import_worker() || panel->import_worker()->isFinished());
        if (panel)
            QCOMPARE(panel->page_list->count(), 0);
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join('\n')));
    }

    // An import that ends just as the window leaves is not merged: its
    // pages would start a render after the window's wait for it.
    void an_import_ending_as_the_window_leaves_starts_nothing()
    {
        TempTree tree;
        FolivoPanel folivo;
        PdfEditStudio& panel = *folivo.panel;
        panel.add_paths({tree.make_file("a.pdf", cvn::test::simple_pdf(2))});
        QThread* import = panel.import_worker();
        // Blocks this thread without running its event loop. The worker is then finished, but the
        // panel has not yet handled that, which is the very moment the test is after.
        QVERIFY(import && import->wait(30000));

        // Called before any event is delivered, so the finished import reaches a panel that is
        // already stopping.
        cvn::stop_background_jobs(panel.background_jobs());
        QVERIFY(folivo.imported());
        QTest::qWait(50);
        // Merged pages would have started a render, so both an empty worker list and an empty page
        // list are wanted.
        QVERIFY(panel.workers().isEmpty());
        QCOMPARE(panel.page_list->count(), 0);
        QVERIFY(folivo.prompts().records().isEmpty());
    }
};

CVN_TEST_MAIN(TestPdfEditStudio)
#include "tst_pdf_edit_studio.moc"
