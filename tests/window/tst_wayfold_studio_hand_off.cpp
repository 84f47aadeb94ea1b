// Handing pane files to the Studios: the pane menu's Studio entries (a local
// file at once, a cloud file after its download), "Add Selected" with PDFs
// routed to Folivo, search results by their stored paths, and the left pane's
// sources that Folivo asks for, with every refusal and failure box.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/process_status_label.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QPushButton>
#include <QStackedWidget>

#include <memory>

using cvn::PaneId;
using cvn::ui::PaneCommand;
using cvn::test::CloudAccountServer;
using cvn::test::PromptRecord;
using cvn::test::S3Backend;
using cvn::test::TestStudio;
using cvn::test::TestStudios;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::WindowSetup;
using cvn::test::preview_copy_path;

namespace {

// Each test runs a TestWindow whose Studios come from a TestStudios, so a hand-off ends in an
// object that records the paths it was given. The usual path is a pane row, then open_in_studio or
// a selection call, then for cloud files a download by the opener's workers, and last the card's
// start button or a direct add. The outcome is read from the card, the status label, the Studio's
// recorded paths and the recorded prompts. Cloud tests have to wait for the workers to end before
// they judge a result, while local hand-offs are checked straight after the call.
constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;

// Takes the setup by value, so the caller's copy stays as it was. The tests declare their
// TestStudios before the window, which means the window is destroyed first and its factories do
// not outlast the object they came from.
WindowSetup with_studios(TestStudios& studios, WindowSetup setup = {})
{
    setup.studios = studios.factories();
    return setup;
}

// The settings are read from a running server, so the server is created first and, being declared
// first, also outlives the window that talks to it.
WindowSetup on_account(TestStudios& studios, const CloudAccountServer& server)
{
    WindowSetup setup;
    setup.account = server.settings();
    return with_studios(studios, setup);
}

// Compares the name stored under NAME_ROLE in column 0 and returns the first match. The table owns
// the item, so the reference must not be kept across a relisting. A missing row ends the whole
// test program through qFatal, which does not return; that is why no value follows the loop.
const QTableWidgetItem& row_named(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    cvn::ui::DraggableTableWidget* table = window.table(pane);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(cvn::ui::NAME_ROLE).toString() == name)
            return *table->item(row, 0);
    }
    qFatal("no row named %s", qPrintable(name));
}

// The card's tool, or empty without a card.
QString card_tool(const cvn::Wayfold& window)
{
    // A page that exists but is not the stack's current widget counts as no card, so a leftover
    // page cannot pass for a visible one.
    const cvn::StudioWelcomePage* page = window.studio_hosting().welcome_page();
    return page && window.right_pane_stack->currentWidget() == page ? page->tool_name() : QString();
}

// Call it only while a card exists. The Studio is looked up right after the click with no turn of
// the event loop, so it has to be built within the click. `kind` is what the Studio is built as,
// which can differ from the word the hand-off was asked with.
TestStudio* start_from_card(cvn::Wayfold& window, TestStudios& studios, const QString& kind)
{
    window.studio_hosting().welcome_page()->start_button()->click();
    return studios.last(kind);
}

QString status(const TestWindow& window)
{
    return window->status_label->text();
}

// Waiting spins the event loop, so finished downloads can report back meanwhile. Gives false after
// 30 seconds, and true at once if nothing is running. An empty worker list does not prove that the
// last result has been shown, so some callers follow with a QTRY check.
bool downloads_ended(const TestWindow& window)
{
    return QTest::qWaitFor([&] { return window->opener().workers().isEmpty(); }, 30000);
}

// What a callback of studio_left_sources received, call by call.
struct Received {
    // One entry per call, so {{a}, {b}} and {{a, b}} stay distinct: the same paths, but two calls
    // against one.
    QList<QStringList> calls;
    // The returned function holds a pointer to this object, so a Received must stay in place,
    // neither moved nor destroyed, while a delivery may still come.
    std::function<void(const QStringList&)> callback()
    {
        return [this](const QStringList& paths) { calls.append(paths); };
    }
};

}  // namespace

class TestWayfoldStudioHandOff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and each data row. Preview copies live at paths derived
    // from the cloud path, so one left by an earlier run could satisfy a check without any
    // download. If the removal fails, the test itself is not run.
    void init() { QVERIFY(cvn::test::remove_preview_copies()); }

    // `kind_word` is what the caller asks for and `kind` is what gets built; `tool` is the name on
    // the card between the two.
    void a_local_file_shows_its_tools_card_with_the_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind_word");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a Word file to the document tool") << "letter.docx" << "convert" << "Shiftly" << "convert";
        // Asked for as "convert" but built as "edit": the file's type overrules the request. The
        // upper-case suffix shows that the match ignores letter case.
        QTest::newRow("a PDF to the document tool goes to Folivo") << "scan.PDF" << "convert" << "Folivo" << "edit";
        QTest::newRow("a PDF to Folivo") << "report.pdf" << "edit" << "Folivo" << "edit";
        QTest::newRow("a photo to the image tool") << "photo.jpg" << "image" << "Pixory" << "image";
    }

    void a_local_file_shows_its_tools_card_with_the_file()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind_word);
        QFETCH(QString, tool);
        QFETCH(QString, kind);
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        // Made before the folder is opened, so that the listing contains it. Using a sub-folder
        // means the path must be put together from the pane's root, its current folder and the
        // name.
        const QString file = panes.left.make_file("in/" + name);
        TestWindow& window = panes.window();
        QVERIFY(cvn::test::open_folder(window, LEFT, "in"));

        window->open_in_studio(LEFT, row_named(*window, LEFT, name), kind_word);
        QCOMPARE(card_tool(*window), tool);
        // A local file needs no worker, which is why the card could be checked without waiting.
        QVERIFY(window->opener().workers().isEmpty());
        // The Studio gets the original file's path, not that of a copy.
        QCOMPARE(start_from_card(*window, studios, kind)->paths(), QStringList{file});
    }

    void the_menus_studio_entries_open_the_clicked_file()
    {
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        const QString file = panes.left.make_file("photo.png");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        // run_pane_command below is given no file. This call is the one step that points at
        // photo.png, so it has to come first.
        const QList<cvn::PaneMenuEntry> entries =
            window->context_menu_entries(LEFT, cvn::test::row_centre(*window, LEFT, "photo.png"));
        for (const PaneCommand command : {PaneCommand::open_in_document_tool, PaneCommand::open_in_image_tool}) {
            // Looks the entry up by command, so the test does not depend on the menu's order or
            // wording. The comparison with cend() comes first in the check below, because the end
            // iterator must not be dereferenced.
            const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                            [command](const cvn::PaneMenuEntry& shown) { return shown.command == command; });
            QVERIFY(entry != entries.cend() && entry->enabled);
        }
        window->run_pane_command(LEFT, PaneCommand::open_in_image_tool, true);
        QCOMPARE(card_tool(*window), QStringLiteral("Pixory"));
        QCOMPARE(start_from_card(*window, studios, "image")->paths(), QStringList{file});
    }

    void a_cloud_file_shows_its_card_only_after_the_download()
    {
        const CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        server.put("alpha", "docs/report.docx", "word");
        TestStudios studios;
        TestWindow window(on_account(studios, server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));

        // The two checks after this call run before the event loop turns again, so they see the
        // state while the download is still under way: a status text and no card.
        window->open_in_studio(RIGHT, row_named(*window, RIGHT, "report.docx"), "convert");
        QCOMPARE(status(window), QStringLiteral("Downloading report.docx for document tool…"));
        QCOMPARE(card_tool(*window), QString());
        QVERIFY(downloads_ended(window));
        // Retried, since the card may appear a moment after the worker list empties. Once it is
        // there, the final status can be compared directly.
        QTRY_COMPARE(card_tool(*window), QStringLiteral("Shiftly"));
        QCOMPARE(status(window), QStringLiteral("Opened report.docx in document tool"));
        const QString copy = preview_copy_path("alpha/docs/report.docx");
        // The bytes match what was put on the server, so the copy is a finished download, and its
        // path rather than the cloud key is what the Studio receives.
        QCOMPARE(cvn::test::file_bytes(copy), QByteArray("word"));
        QCOMPARE(start_from_card(*window, studios, "convert")->paths(), QStringList{copy});
        QVERIFY(window.prompts().records().isEmpty());
    }

    void a_failed_hand_off_download_opens_no_card()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        server.put("alpha", "docs/photo.png", "png");
        TestStudios studios;
        TestWindow window(on_account(studios, server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));
        // Set only after the folder is open: no key is named, so an earlier fault could refuse the
        // listing as well. The high count leaves refusals over if a request is repeated.
        server.own()->fail({.count = 100}, 403, "AccessDenied", "Access Denied");

        window->open_in_studio(RIGHT, row_named(*window, RIGHT, "photo.png"), "image");
        QCOMPARE(status(window), QStringLiteral("Downloading photo.png for image tool…"));
        QVERIFY(downloads_ended(window));
        // The first record is read next, so the size has to be confirmed before it.
        QTRY_COMPARE(window.prompts().records().size(), 1);
        const PromptRecord& box = window.prompts().records().first();
        QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Studio Download Error"));
        // Looks for the server's error code instead of the full text, so the wording around it may
        // change.
        QVERIFY2(box.text.contains(QStringLiteral("AccessDenied")), qPrintable(box.text));
        QCOMPARE(status(window), QStringLiteral("Unable to prepare cloud file"));
        QCOMPARE(card_tool(*window), QString());
        // No Studio was even built, which is more than the absence of a card shows.
        QVERIFY(studios.built("image").isEmpty());
    }

    // An empty `to_folivo` means that no Folivo Studio is built. The folder in the first row is
    // dropped without a word, because other selected items are usable; the refusal needs a
    // selection with nothing usable in it.
    void add_selected_routes_pdfs_to_folivo_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("to_folivo");
        QTest::addColumn<QStringList>("to_shiftly");
        QTest::addColumn<bool>("refused");
        QTest::newRow("PDFs and a Word file")
            << QStringList{"a.pdf", "b.PDF", "c.docx", "folder"} << QStringList{"a.pdf", "b.PDF"}
            << QStringList{"c.docx"} << false;
        QTest::newRow("only PDFs") << QStringList{"a.pdf", "b.PDF"} << QStringList{"a.pdf", "b.PDF"} << QStringList{}
                                   << false;
        QTest::newRow("nothing usable") << QStringList{"archive.zip", "folder"} << QStringList{} << QStringList{}
                                        << true;
    }

    void add_selected_routes_pdfs_to_folivo()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, to_folivo);
        QFETCH(QStringList, to_shiftly);
        QFETCH(bool, refused);
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        // Every row gets the same files, and only the selection differs, so an unselected file
        // that slipped through would show in the path lists.
        for (const char* name : {"a.pdf", "b.PDF", "c.docx", "archive.zip"})
            panes.left.make_file(name);
        panes.left.make_folder("folder");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        // Shiftly is running before the call because it is the Studio that asks for the selection.
        // PDFs have to leave it for another one.
        window->open_document_tool();
        TestStudio* shiftly = start_from_card(*window, studios, "convert");
        // Selecting reports how many rows it took. Comparing that with the request stops the test
        // here if a name was not listed, instead of failing later for an unclear reason.
        QCOMPARE(cvn::test::select(*window, LEFT, selected), selected.size());
        // The selection is taken from the active pane, so this must come before the call.
        window->set_active_pane(LEFT);

        window->add_explorer_selection_to_studio(shiftly, "convert");

        // Turns the row's names into full paths in the same order. The list comparisons below
        // therefore check order as well as content.
        const auto paths_of = [&panes](const QStringList& names) {
            QStringList paths;
            for (const QString& name : names)
                paths.append(panes.left.path(name));
            return paths;
        };
        QCOMPARE(shiftly->paths(), paths_of(to_shiftly));
        // Null when no PDF was routed, and then the Studio that asked must still be the active
        // one.
        TestStudio* folivo = studios.last("edit");
        QCOMPARE(folivo ? folivo->paths() : QStringList(), paths_of(to_folivo));
        if (folivo) {
            // Shown at once, without its card.
            QCOMPARE(window->active_studio_window(), folivo);
            QCOMPARE(window->right_pane_stack->currentWidget(), folivo);
        } else {
            QCOMPARE(window->active_studio_window(), shiftly);
        }
        QCOMPARE(window.prompts().records().size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(window.prompts().records().first().kind, PromptRecord::Kind::Information);
            QCOMPARE(window.prompts().records().first().title, QStringLiteral("Explorer Selection"));
            QCOMPARE(window.prompts().records().first().text,
                     QStringLiteral("Select one or more supported files in the active explorer pane first."));
        } else if (!to_shiftly.isEmpty()) {
            // Counts just the files that stay with this Studio. In the first row four items are
            // selected, two go to Folivo and the folder is dropped, which leaves 1.
            QCOMPARE(status(window), QStringLiteral("Adding 1 selected file(s) to document tool"));
        }
    }

    void add_selected_takes_search_results_by_their_stored_paths()
    {
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        // Two files share the name x.png. A path built from the pane's folder and the shown name
        // would find the other one, which also exists, so the mistake would raise no error;
        // comparing with the deep path reveals it.
        const QString deep = panes.left.make_file("trips/2026/x.png");
        panes.left.make_file("x.png");
        TestWindow& window = panes.window();
        window->open_image_tool();
        TestStudio* pixory = start_from_card(*window, studios, "image");
        cvn::test::show_search_results(*window, LEFT, {{"x.png", "trips/2026/x.png"}});
        QCOMPARE(cvn::test::select(*window, LEFT, {"x.png"}), 1);
        window->set_active_pane(LEFT);

        window->add_explorer_selection_to_studio(pixory, "image");
        // Compares batches rather than a flat list, so the file must arrive in exactly one call.
        QCOMPARE(pixory->add_paths_batches(), QList<QStringList>{{deep}});
        QCOMPARE(status(window), QStringLiteral("Adding 1 selected file(s) to image tool"));
    }

    void add_selected_from_the_cloud_adds_each_file_as_it_arrives()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        for (const char* key : {"pics/1.png", "pics/2.png", "pics/3.png"})
            server.put("alpha", key, key);
        TestStudios studios;
        TestWindow window(on_account(studios, server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/pics"));
        window->open_image_tool();
        TestStudio* pixory = start_from_card(*window, studios, "image");
        // Limited to one key, so the other two downloads succeed beside the failing one.
        server.own()->fail({.count = 100, .key = "pics/2.png"}, 403, "AccessDenied", "Access Denied");
        QCOMPARE(cvn::test::select(*window, RIGHT, {"1.png", "2.png", "3.png"}), 3);
        window->set_active_pane(RIGHT);

        window->add_explorer_selection_to_studio(pixory, "image");
        // Still says 3, since it is set before any download has ended or failed.
        QCOMPARE(status(window), QStringLiteral("Adding 3 selected file(s) to image tool"));
        QVERIFY(downloads_ended(window));
        // Two calls for three files: one per successful download and none for the refused one.
        QCOMPARE(pixory->add_paths_calls(), 2);
        // Each as its download ends, whichever ends first.
        const QSet<QString> arrived(pixory->paths().cbegin(), pixory->paths().cend());
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(arrived, (QSet<QString>{preview_copy_path("alpha/pics/1.png"), preview_copy_path("alpha/pics/3.png")}));
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Studio Download Error"));
    }

    // Unlike "Add Selected", one unsuitable item refuses the whole selection: a.pdf fits in two of
    // these rows and is still not delivered.
    void left_sources_refuse_a_selection_that_does_not_fit_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing selected") << QStringList{} << false
                                          << "Select supported files in the left pane first.";
        QTest::newRow("one file of another kind")
            << QStringList{"a.pdf", "notes.txt"} << false << "Select supported files in the left pane first.";
        QTest::newRow("a folder") << QStringList{"a.pdf", "folder"} << false
                                  << "Select supported files in the left pane first.";
        // Both files have an accepted suffix, so the number selected is the sole reason for this
        // refusal.
        QTest::newRow("two for a signature") << QStringList{"sign.png", "sign2.png"} << true
                                             << "Select a signature image in the left pane first.";
    }

    void left_sources_refuse_a_selection_that_does_not_fit()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, single);
        QFETCH(QString, text);
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        for (const char* name : {"a.pdf", "notes.txt", "sign.png", "sign2.png"})
            panes.left.make_file(name);
        panes.left.make_folder("folder");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        QCOMPARE(cvn::test::select(*window, LEFT, selected), selected.size());
        Received received;
        // A signature takes .png alone. The other rows accept .pdf too, so a.pdf is not what gets
        // them refused.
        const QStringList suffixes = single ? QStringList{".png"} : QStringList{".pdf", ".png"};
        window->studio_left_sources(&*window, suffixes, received.callback(), single);
        QVERIFY(received.calls.isEmpty());
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().kind, PromptRecord::Kind::Information);
        // The comparison is exact, and this title has a small "s" where the "Add Selected" box has
        // a capital one.
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Explorer selection"));
        QCOMPARE(window.prompts().records().first().text, text);
    }

    void left_sources_arrive_one_by_one_or_as_one_batch()
    {
        TestStudios studios;
        TwoFolders panes(with_studios(studios));
        const QString a = panes.left.make_file("a.pdf");
        const QString b = panes.left.make_file("b.docx");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        QCOMPARE(cvn::test::select(*window, LEFT, {"a.pdf", "b.docx"}), 2);
        const QStringList edit_suffixes{".pdf", ".docx"};

        Received one_by_one;
        // Local sources are delivered within the call, so the results are compared without
        // waiting. With the last two arguments left out, each file arrives in a call of its own,
        // in selection order.
        window->studio_left_sources(&*window, edit_suffixes, one_by_one.callback());
        QCOMPARE(one_by_one.calls, (QList<QStringList>{{a}, {b}}));
        Received batch;
        // The last argument asks for a single call with all the paths; the one before it is
        // `single`, which stays false because two files are selected.
        window->studio_left_sources(&*window, edit_suffixes, batch.callback(), false, true);
        QCOMPARE(batch.calls, (QList<QStringList>{{a, b}}));
        QVERIFY(window.prompts().records().isEmpty());
    }

    void cloud_left_sources_keep_selection_order_and_tell_a_failure()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        for (const char* key : {"docs/a.pdf", "docs/b.pdf", "docs/c.pdf"})
            server.put("alpha", key, key);
        TestStudios studios;
        TestWindow window(on_account(studios, server));
        window->switch_location(LEFT, cvn::CLOUD_ID);
        QVERIFY(cvn::test::open_folder(window, LEFT, "alpha/docs"));
        QCOMPARE(cvn::test::select(*window, LEFT, {"a.pdf", "b.pdf", "c.pdf"}), 3);
        // Stays in force for the rest of the test, so the second half below meets the same
        // refusal.
        server.own()->fail({.count = 100, .key = "docs/b.pdf"}, 403, "AccessDenied", "Access Denied");

        Received batch;
        window->studio_left_sources(&*window, {".pdf"}, batch.callback(), false, true);
        // The sources stay those selected now, wherever the pane goes meanwhile.
        QVERIFY(cvn::test::open_folder(window, LEFT, "alpha"));
        QVERIFY(downloads_ended(window));
        // One call even though b.pdf failed: the failed file is left out and the others keep
        // selection order, whichever download ended first.
        QCOMPARE(batch.calls,
                 (QList<QStringList>{{preview_copy_path("alpha/docs/a.pdf"), preview_copy_path("alpha/docs/c.pdf")}}));
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Source download"));

        // An owner gone before its downloads end hears nothing, and no box opens.
        QVERIFY(cvn::test::open_folder(window, LEFT, "alpha/docs"));
        QCOMPARE(cvn::test::select(*window, LEFT, {"a.pdf", "b.pdf"}), 2);
        Received lost;
        // Held by pointer so that the test can choose the moment it dies. The window serves as
        // owner elsewhere and lives too long for this.
        auto owner = std::make_unique<QObject>();
        window->studio_left_sources(owner.get(), {".pdf"}, lost.callback(), false, true);
        // Destroyed before the event loop turns, so no result can have been delivered to it yet.
        owner.reset();
        QVERIFY(downloads_ended(window));
        // Gives calls still queued after the last worker a chance to run, so a late delivery would
        // be caught below.
        QTest::qWait(20);
        QVERIFY(lost.calls.isEmpty());
        // The one record is from the first half. b.pdf is refused again here, so a failure
        // reported for the lost owner would make it two.
        QCOMPARE(window.prompts().records().size(), 1);
    }
};

CVN_TEST_MAIN(TestWayfoldStudioHandOff)
#include "tst_wayfold_studio_hand_off.moc"
