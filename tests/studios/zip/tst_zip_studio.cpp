// Bundra's panel without a finished job: the launcher builds it, what the
// left pane and drops put into its two lists, its refusals, the typed ZIP
// name, the next-step text and its close question.
#include "studios/zip/zip_studio.h"

#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_tool_button.h"
#include "studios/zip/zip_file_name.h"
#include "support/fixtures/bundra_window.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QStackedWidget>

using cvn::DropSource;
using cvn::Location;
using cvn::PaneId;
using cvn::ZipStudio;
using cvn::test::BundraWindow;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;

namespace {

const QString BUNDRA = QStringLiteral("Bundra");
// Expected while both lists are empty, and again once both have been cleared.
const QString FIRST_STEP = QStringLiteral("In the left pane, select files/folders to compress and press Add Selected, "
                                          "or select ZIP files and press Use Selected ZIP.");
// Expected as soon as the compress list has an item.
const QString COMPRESS_STEP = QStringLiteral("Click Use Left Folder, check the ZIP filename, then press Create ZIP.");
// Expected when the extract list has archives and the compress list is empty.
const QString EXTRACT_STEP =
    QStringLiteral("Display the destination in the left pane, click Use Left Folder, then press Extract ZIP.");

// Reads the texts from the widget itself, so that a test can compare what is displayed with the
// list the panel keeps and notice when the two drift apart.
QStringList rows(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

QString instruction(const ZipStudio& panel)
{
    return panel.instructions->message()->text();
}

// The information boxes shown, as "title: text".
QStringList boxes(BundraWindow& bundra)
{
    // Each recorded prompt is included, in order, so a comparison with a one-entry list also
    // proves that no second box appeared.
    QStringList shown;
    for (const PromptRecord& record : bundra.prompts().records())
        shown.append(record.title + QStringLiteral(": ") + record.text);
    return shown;
}

// Both panes' locations: the left and the right fixture folders.
Location left_location(BundraWindow& bundra)
{
    return bundra.window()->pane_state(PaneId::Left).location;
}

Location right_location(BundraWindow& bundra)
{
    return bundra.window()->pane_state(PaneId::Right).location;
}

// The display name is the last step of the path, "d/a.zip" giving "a.zip", and the final false
// marks it as a file rather than a folder. Several tests name files that were never created:
// sorting a drop into the lists goes by these fields.
DropSource file_in(const Location& location, const QString& path)
{
    return DropSource(location, path, path.section(u'/', -1), false);
}

}  // namespace

class TestZipStudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_launcher_builds_bundra()
    {
        BundraWindow bundra;
        QVERIFY(bundra.window()->btn_archive_tool->isEnabled());
        ZipStudio& panel = bundra.open();
        QCOMPARE(bundra.window()->right_pane_stack->currentWidget(), &panel);
        QCOMPARE(panel.objectName(), QStringLiteral("StudioPanel"));
        QCOMPARE(panel.kind(), QStringLiteral("zip"));
        QCOMPARE(panel.windowTitle(), BUNDRA);
        QCOMPARE(instruction(panel), FIRST_STEP);
        // There is nothing to send to the background until a job runs, and opening the panel must
        // not start one.
        QVERIFY(!panel.btn_background->isEnabled());
        QVERIFY(!panel.worker());
    }

    // One pair (location, path) is listed once; the same path from another
    // location is another item.
    void the_left_selection_adds_each_item_once()
    {
        BundraWindow bundra;
        bundra.panes.left.make_file("a.txt", "left");
        bundra.panes.left.make_file("docs/b.txt", "b");
        bundra.panes.right.make_file("a.txt", "right");
        // The files were made behind the window's back, so the panes must list again before their
        // rows can be selected.
        QVERIFY(bundra.panes.relist());
        // Both locations are taken now because the left pane is switched below and would then
        // report the other one.
        const Location left = left_location(bundra);
        const Location right = right_location(bundra);
        ZipStudio& panel = bundra.open();

        bundra.select_and_press({"a.txt", "docs"}, panel.btn_add_selected);
        // The second press names an item that is already listed and must leave the list as it was.
        bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        // In the pane's row order: folders first.
        QCOMPARE(panel.compress_items(), QStringList({"docs", "a.txt"}));
        QCOMPARE(instruction(panel), COMPRESS_STEP);

        // The left pane now shows the right fixture folder, whose "a.txt" has the same path but
        // another location.
        bundra.window()->switch_location(PaneId::Left, right.id());
        QVERIFY(bundra.window().settle());
        bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        // The two "a.txt" rows look the same; it is their locations that tell them apart.
        QCOMPARE(rows(panel.compress_list), QStringList({"docs", "a.txt", "a.txt"}));
        QCOMPARE(panel.compress_items(), rows(panel.compress_list));
        // Locations run parallel to the items: "docs" and the first "a.txt" come from the left,
        // the last "a.txt" from the right.
        QCOMPARE(panel.compress_locations(), QList<Location>({left, left, right}));

        // Inside a folder, the pane's path leads the item's.
        bundra.window()->switch_location(PaneId::Left, left.id());
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "docs"));
        bundra.select_and_press({"b.txt"}, panel.btn_add_selected);
        // The folder "docs" is already listed, yet a file inside it is still added: duplicates are
        // found by the exact pair, not by containment.
        QCOMPARE(panel.compress_items().last(), QStringLiteral("docs/b.txt"));
        QVERIFY(bundra.prompts().records().isEmpty());
    }

    void search_results_refuse_both_buttons_data()
    {
        QTest::addColumn<bool>("extracting");
        QTest::newRow("Add Selected") << false;
        QTest::newRow("Use Selected ZIP") << true;
    }

    void search_results_refuse_both_buttons()
    {
        QFETCH(bool, extracting);
        BundraWindow bundra;
        ZipStudio& panel = bundra.open();
        // The row is found by the name "r.zip" while its path is "deep/r.zip", so it does not lie
        // directly in the folder the pane had open.
        cvn::test::show_search_results(*bundra.window(), PaneId::Left, {{"r.zip", "deep/r.zip"}});
        bundra.select_and_press({"r.zip"}, extracting ? panel.btn_select_zip : panel.btn_add_selected);
        QCOMPARE(boxes(bundra), QStringList({"Bundra: Open the containing folder in the left pane first."}));
        QVERIFY(panel.compress_items().isEmpty());
        QVERIFY(panel.extract_sources().isEmpty());
    }

    // Its path would name another file, or none: the whole selection is refused.
    void a_name_that_is_not_text_is_refused()
    {
        BundraWindow bundra;
        QVERIFY(cvn::test::make_raw_file(bundra.panes.left.path(), cvn::test::NOT_TEXT_NAME, "x"));
        bundra.panes.left.make_file("b.txt", "b");
        QVERIFY(bundra.panes.relist());
        ZipStudio& panel = bundra.open();
        // The row is selected by the replacement text the table displays, and the same text fills
        // the placeholder in the refusal.
        const QString shown = QString::fromUtf8(cvn::test::REPLACEMENT_NAME);
        // "b.txt" would be accepted by itself; selecting it along with the bad name shows that
        // nothing is added in part.
        bundra.select_and_press({shown, "b.txt"}, panel.btn_add_selected);
        QCOMPARE(boxes(bundra),
                 QStringList{"Bundra: " + QString::fromUtf8(cvn::NAME_NOT_TEXT_REFUSAL).arg(shown)});
        QVERIFY(panel.compress_items().isEmpty());
    }

    void use_selected_zip_takes_only_zip_files_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a text file") << QStringList{"a.txt"} << false;
        // An empty selection gets the same message as a wrong one.
        QTest::newRow("nothing") << QStringList{} << false;
        // The suffix alone is not enough: a folder ending in ".zip" is no archive.
        QTest::newRow("a folder named like an archive") << QStringList{"folder.zip"} << false;
        // One unfit item refuses the whole selection, so "b.zip" is not taken either.
        QTest::newRow("an archive and a text file") << QStringList{"b.zip", "a.txt"} << false;
        QTest::newRow("archives in any letter case") << QStringList{"b.zip", "C.ZIP"} << true;
    }

    void use_selected_zip_takes_only_zip_files()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, taken);
        BundraWindow bundra;
        for (const char* name : {"a.txt", "b.zip", "C.ZIP", "old.zip"})
            bundra.panes.left.make_file(QStringLiteral("pack/") + name, "x");
        bundra.panes.left.make_folder("pack/folder.zip");
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "pack"));
        ZipStudio& panel = bundra.open();
        // A first choice is made so that both outcomes can be seen: a refusal has to leave
        // "old.zip" in place, and an accepted selection has to replace it.
        bundra.select_and_press({"old.zip"}, panel.btn_select_zip);
        QCOMPARE(panel.extract_sources(), QStringList({"pack/old.zip"}));
        QCOMPARE(instruction(panel), EXTRACT_STEP);

        bundra.select_and_press(selected, panel.btn_select_zip);
        if (taken) {
            QVERIFY(bundra.prompts().records().isEmpty());
            // The new selection replaces the earlier one instead of joining it, unlike Add
            // Selected, which appends.
            QCOMPARE(panel.extract_sources(), QStringList({"pack/b.zip", "pack/C.ZIP"}));
        } else {
            QCOMPARE(boxes(bundra), QStringList({"Bundra: Select one or more ZIP files in the left pane."}));
            QCOMPARE(panel.extract_sources(), QStringList({"pack/old.zip"}));
        }
        // Whatever the outcome, the widget shows exactly the stored sources and their location is
        // the left pane's.
        QCOMPARE(rows(panel.extract_list), panel.extract_sources());
        QCOMPARE(panel.extract_location(), left_location(bundra));
    }

    // A drop of archives only goes to the extract list, from one location;
    // anything else is packed, archives included.
    void drops_go_to_the_list_they_fit_data()
    {
        QTest::addColumn<QStringList>("left_files");
        QTest::addColumn<QStringList>("right_files");
        QTest::addColumn<bool>("with_folder");
        QTest::addColumn<QStringList>("compress");
        QTest::addColumn<QStringList>("extract");
        QTest::addColumn<QString>("refusal");
        // What the first drop leaves in the extract list; rows that expect it say that the tested
        // drop did not touch that list.
        const QStringList earlier_extract{"earlier.zip"};
        // "c.ZIP" counts as an archive too, and the three replace "earlier.zip" rather than being
        // added to it.
        QTest::newRow("three archives of one folder") << QStringList{"d/a.zip", "d/b.zip", "d/c.ZIP"} << QStringList{}
                                                      << false << QStringList{}
                                                      << QStringList{"d/a.zip", "d/b.zip", "d/c.ZIP"} << "";
        // A single folder in the drop sends all of it to the compress list, both archives
        // included.
        QTest::newRow("two archives and a folder") << QStringList{"a.zip", "b.zip"} << QStringList{} << true
                                                   << QStringList{"a.zip", "b.zip", "photos"} << earlier_extract << "";
        // The extract list keeps one location for all its sources, so this drop is refused and
        // neither list changes.
        QTest::newRow("archives of two locations") << QStringList{"a.zip"} << QStringList{"b.zip"} << false
                                                   << QStringList{} << earlier_extract
                                                   << "Bundra: Drop ZIP files from one location at a time.";
        // Mixed locations are no obstacle here, since the compress list stores a location for each
        // item.
        QTest::newRow("an archive and a text file of two locations")
            << QStringList{"a.zip"} << QStringList{"notes.txt"} << false << QStringList{"a.zip", "notes.txt"}
            << earlier_extract << "";
    }

    void drops_go_to_the_list_they_fit()
    {
        QFETCH(QStringList, left_files);
        QFETCH(QStringList, right_files);
        QFETCH(bool, with_folder);
        QFETCH(QStringList, compress);
        QFETCH(QStringList, extract);
        QFETCH(QString, refusal);
        BundraWindow bundra;
        ZipStudio& panel = bundra.open();
        const Location left = left_location(bundra);
        // An archive dropped beforehand fills the extract list and sets its location, which the
        // later checks rely on.
        panel.add_drop_sources({file_in(left, "earlier.zip")});
        QList<DropSource> dropped;
        for (const QString& path : left_files)
            dropped.append(file_in(left, path));
        for (const QString& path : right_files)
            dropped.append(file_in(right_location(bundra), path));
        // The folder goes in last, after the left and the right files, and the expected compress
        // lists follow that order.
        if (with_folder)
            dropped.append(DropSource(left, "photos", "photos", true));
        panel.add_drop_sources(dropped);

        QCOMPARE(boxes(bundra), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(panel.compress_items(), compress);
        QCOMPARE(panel.extract_sources(), extract);
        QCOMPARE(rows(panel.compress_list), compress);
        QCOMPARE(rows(panel.extract_list), extract);
        // The left location holds in each case: either the archives came from there, or the drop
        // left the earlier choice alone.
        QCOMPARE(panel.extract_location(), left);
        // The same drop again adds nothing more.
        if (!compress.isEmpty()) {
            panel.add_drop_sources(dropped);
            QCOMPARE(panel.compress_items(), compress);
        }
    }

    void remove_takes_the_selected_rows_and_clear_all()
    {
        BundraWindow bundra;
        ZipStudio& panel = bundra.open();
        const Location left = left_location(bundra);
        const Location right = right_location(bundra);
        // Left and right alternate, so the locations show whether the right entries were removed
        // along with the rows.
        panel.add_drop_sources({file_in(left, "a.txt"), file_in(right, "b.txt"), file_in(left, "c.txt"),
                                file_in(right, "d.txt")});
        // Rows 0 and 2 of a, b, c, d go together, leaving b and d. Removing them in rising order
        // without adjusting the second index would take d instead of c, since c moves up to row 1
        // once a is gone.
        panel.compress_list->item(0)->setSelected(true);
        panel.compress_list->item(2)->setSelected(true);
        panel.btn_remove_compress->click();
        QCOMPARE(panel.compress_items(), QStringList({"b.txt", "d.txt"}));
        // Both remaining items came from the right; a left location here would mean that the
        // parallel list had lost its step with the items.
        QCOMPARE(panel.compress_locations(), QList<Location>({right, right}));
        QCOMPARE(rows(panel.compress_list), panel.compress_items());

        // A drop of archives alone goes to the extract list, so the two items waiting to be packed
        // are unaffected.
        panel.add_drop_sources({file_in(left, "x.zip"), file_in(left, "y.zip")});
        panel.extract_list->item(1)->setSelected(true);
        panel.btn_remove_extract->click();
        QCOMPARE(panel.extract_sources(), QStringList({"x.zip"}));
        panel.btn_clear_compress->click();
        // Clear has to empty the items and their locations together, or later additions would be
        // paired with stale locations.
        QVERIFY(panel.compress_items().isEmpty() && panel.compress_locations().isEmpty());
        QCOMPARE(panel.compress_list->count(), 0);
        // "x.zip" is still waiting, so the text moves on to the extract step and not back to the
        // first one.
        QCOMPARE(instruction(panel), EXTRACT_STEP);
        panel.btn_clear_extract->click();
        QVERIFY(panel.extract_sources().isEmpty());
        QCOMPARE(panel.extract_list->count(), 0);
        QCOMPARE(instruction(panel), FIRST_STEP);
        // Passing true selects the finished text, even though both lists are empty and would
        // otherwise give the first step.
        panel.update_instructions(true);
        QCOMPARE(instruction(panel), QStringLiteral("Finished. The left pane has been refreshed. Select more items to "
                                                    "create or extract another ZIP."));
    }

    void the_zip_name_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");  // empty: refused
        QTest::newRow("no suffix") << "backup" << "backup.zip";
        // Outer blanks are trimmed, and a suffix already there is recognised in any letter case
        // and kept as typed, not doubled or rewritten.
        QTest::newRow("its suffix in capitals") << "  Backup.ZIP " << "Backup.ZIP";
        // Just a ZIP suffix counts as the suffix; any other remains part of the name, giving
        // "notes.txt.zip".
        QTest::newRow("another suffix") << "notes.txt" << "notes.txt.zip";
        QTest::newRow("letters beyond ASCII") << "März" << "März.zip";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << "   " << "";
        // Path separators and the other characters that Windows forbids in file names, each placed
        // inside an otherwise good name; the string also serves as the row's name.
        for (const char* refused : {"a/b", "a\\b", "a:b", "a?b", "a<b", "a>b", "a\"b", "a|b", "a*b"})
            QTest::newRow(refused) << QString::fromLatin1(refused) << "";
        QTest::newRow("a tab inside") << "a\tb" << "";
        QTest::newRow("a bell") << "a\ab" << "";
        // U+0085 is a control character beyond ASCII, so a check for codes below 32 would let it
        // through.
        QTest::newRow("a C1 control") << QStringLiteral("a\u0085b") << "";
    }

    void the_zip_name()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        // A refused name comes back without a value, and value_or() turns that into the empty
        // string the data rows use for refusal.
        QCOMPARE(cvn::zip_file_name(typed).value_or(QString()), name);
    }

    // Each refusal before a job shows its box and starts nothing.
    void create_zip_refuses_before_any_job_data()
    {
        QTest::addColumn<bool>("with_items");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const QString bad_name = QStringLiteral("Bundra: Enter a ZIP filename without folder separators.");
        // The name is valid here, so the empty list is the one possible cause of the refusal.
        QTest::newRow("nothing to pack") << false << "backup" << "Bundra: Add files or folders from the left pane first.";
        QTest::newRow("no name") << true << "" << bad_name;
        QTest::newRow("a folder step") << true << "a/b" << bad_name;
        QTest::newRow("a colon") << true << "a:b" << bad_name;
        QTest::newRow("a question mark") << true << "a?b" << bad_name;
        // The literal is split because a hex escape takes every hex digit that follows: "\x1bb"
        // would be read as one number instead of the escape character and then "b".
        QTest::newRow("a control character") << true << "a\x1b" "b" << bad_name;
    }

    void create_zip_refuses_before_any_job()
    {
        QFETCH(bool, with_items);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        BundraWindow bundra;
        bundra.panes.left.make_file("a.txt");
        QVERIFY(bundra.panes.relist());
        ZipStudio& panel = bundra.open();
        if (with_items)
            bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        panel.zip_name->setText(typed);
        panel.btn_compress->click();
        QCOMPARE(boxes(bundra), QStringList{refusal});
        QVERIFY(!panel.worker());
        // The typed text stays as it was, so the user can correct it instead of starting again.
        QCOMPARE(panel.zip_name->text(), typed);
        // The folder still holds nothing but the source file: no archive, not even a partial one,
        // was left there.
        QCOMPARE(cvn::test::entries(bundra.panes.left.path()), QStringList{"a.txt"});
    }

    void extract_without_archives_is_refused()
    {
        BundraWindow bundra;
        ZipStudio& panel = bundra.open();
        panel.btn_extract->click();
        QCOMPARE(boxes(bundra), QStringList({"Bundra: Select one or more ZIP files from the left pane first."}));
        QVERIFY(!panel.worker());
    }

    // The folder chosen earlier is checked again when the job is asked for.
    void a_chosen_folder_that_has_gone_is_refused()
    {
        BundraWindow bundra;
        // Making the file also makes the folder "out", which is chosen first and deleted later.
        bundra.panes.left.make_file("out/keep.txt");
        bundra.panes.left.make_file("a.zip");
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "out"));
        ZipStudio& panel = bundra.open();
        // The choice is stored in the panel at this point; the folder disappears only afterwards.
        panel.btn_use_left->click();
        QCOMPARE(panel.output_folder->text(), bundra.panes.left.path("out"));
        QCOMPARE(panel.destination_label->text(),
                 QStringLiteral("Extraction creates one folder per ZIP in the chosen output folder."));
        QVERIFY(QDir(bundra.panes.left.path("out")).removeRecursively());
        // With an archive in the list, the job gets past the check for missing sources and reaches
        // the one on the folder.
        panel.add_drop_sources({file_in(left_location(bundra), "a.zip")});
        panel.btn_extract->click();
        // This box is titled "Output Folder", unlike the other refusals, which carry the panel's
        // name.
        QCOMPARE(boxes(bundra), QStringList({"Output Folder: The chosen folder is unavailable. Display a folder in "
                                             "the left pane and click Use Left Folder."}));
        QVERIFY(!panel.worker());
    }

    void closing_asks_first_data()
    {
        QTest::addColumn<bool>("with_items");
        QTest::addColumn<bool>("yes");
        QTest::newRow("empty lists, No") << false << false;
        QTest::newRow("empty lists, Yes") << false << true;
        QTest::newRow("with items, Yes") << true << true;
    }

    void closing_asks_first()
    {
        QFETCH(bool, with_items);
        QFETCH(bool, yes);
        BundraWindow bundra;
        ZipStudio& panel = bundra.open();
        if (with_items)
            panel.add_drop_sources({file_in(left_location(bundra), "a.txt")});
        // Both spies must exist before the click, as they record just what is emitted after their
        // creation.
        QSignalSpy closed(&panel, &ZipStudio::embeddedClosed);
        QSignalSpy background(&panel, &ZipStudio::backgroundRequested);
        // The panel may be deleted below, and the plain reference cannot tell; the guarded pointer
        // turns null when that happens.
        const QPointer<ZipStudio> guarded(&panel);
        // The reply is queued before the click because the question is asked and answered while
        // click() runs.
        bundra.prompts().script(PromptReply::answer(yes ? cvn::ui::Answer::Yes : cvn::ui::Answer::No));
        panel.btn_close->click();

        const QList<PromptRecord>& asked = bundra.prompts().records();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, PromptRecord::Kind::Question);
        QCOMPARE(asked[0].title, QStringLiteral("Close Bundra"));
        QCOMPARE(asked[0].text, QStringLiteral("Current work will be lost. Continue to close?"));
        // No is the default button, so confirming without choosing keeps the panel and its lists.
        QCOMPARE(asked[0].default_button, QStringLiteral("No"));
        QCOMPARE(closed.size(), yes ? 1 : 0);
        // With no job running, closing must not be treated as a move to the background.
        QCOMPARE(background.size(), 0);
        // An object released with deleteLater() lives until its deferred event is handled; sending
        // those events now makes the next checks independent of the event loop. After a Yes the
        // reference "panel" must not be used any more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(guarded.isNull(), yes);
        QCOMPARE(bundra.panel() != nullptr, !yes);
        // Opening again builds a new panel, so the items of the closed one must not return.
        if (yes)
            QVERIFY(bundra.open().compress_items().isEmpty());
    }
};

CVN_TEST_MAIN(TestZipStudio)
#include "tst_zip_studio.moc"
