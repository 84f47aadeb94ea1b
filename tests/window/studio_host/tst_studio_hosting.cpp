// The Studio host on its own, with stub hooks and scripted prompts: the
// hand-off's paths and texts, "Add Selected" routing PDFs to Folivo, the
// left pane's folder as output, the relisting after output, and the one
// Studio of each kind on the stack.
#include "window/studio_host/studio_hosting.h"

#include "cvn/errors.h"
#include "cvn/locations.h"
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/studio_tool_button.h"
#include "storage/provider_factory.h"
#include "support/fakes/fake_prompts.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/named_connection.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/drop/studio_drop.h"
#include "window/open/open_cloud_file_worker.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidgetItem>

#include <array>
#include <memory>

using cvn::Location;
using cvn::PaneId;
using cvn::PaneRow;
using cvn::PaneState;
using cvn::StudioHosting;
using cvn::test::FakePrompts;
using cvn::test::PromptRecord;
using cvn::test::TempTree;
using cvn::test::TestStudio;
using cvn::test::TestStudios;

namespace {

// The order matters: it gives each kind its index in Host::launchers, so 0 is convert, 1 is image
// and 4 is calc. That array has five slots, and a longer list would write past its end.
const QStringList KINDS{"convert", "image", "edit", "zip", "calc"};

// A host no Studio of these tests asks anything of.
class UnusedHost final : public cvn::StudioHost {
public:
    std::optional<cvn::ui::StudioOutputLocation> document_output_location_from_left_pane() override { return {}; }
    std::optional<cvn::ui::StudioOutputLocation> studio_output_location_from_left_pane(bool) override { return {}; }
    void refresh_studio_output_location(const Location&, const QString&) override {}
    void open_pdf_edit_tool(const QStringList&) override {}
    cvn::StudioPanel* active_studio_window() const override { return nullptr; }
    void studio_left_sources(QObject*, const QStringList&, std::function<void(const QStringList&)>, bool,
                             bool) override
    {
    }
    void add_explorer_selection_to_studio(cvn::StudioPanel*, const QString&,
                                          const std::optional<QList<PaneRow>>&) override
    {
    }
    std::shared_ptr<cvn::StorageProvider> provider_for_location(const Location&) override { return {}; }
    QList<PaneRow> selected_items(PaneId) const override { return {}; }
    // A reference has no empty value to return, so the methods that return one throw; the others
    // answer with nothing or do nothing.
    const cvn::PaneState& pane_state(PaneId) const override { throw std::logic_error("no panes here"); }
    cvn::ProviderFactory::Builder job_providers() const override { return {}; }
    cvn::platform::FreeSpace job_free_space() const override { return {}; }
    void show_status(const QString&, cvn::ui::StatusKind) override {}
    void show_held_status(const QString&, cvn::ui::StatusKind) override {}
    cvn::Preferences& preferences() override { throw std::logic_error("no preferences here"); }
    cvn::ui::Prompts& prompts() const override { throw std::logic_error("no prompts here"); }
    bool is_dark_mode() const override { return false; }
};

// A cloud whose every download fails with one message.
const QString UNREACHABLE = QStringLiteral("The test cloud cannot be reached.");

// The host over a stack, two pane states the test sets, and recorders for
// what it asks of the window.
std::unique_ptr<cvn::StorageProvider> unreachable_cloud(const Location&)
{
    // Throwing here, where the provider is built, makes a cloud download fail before any request
    // could be sent.
    throw cvn::UserError(UNREACHABLE);
}

// The left pane is index 0 and the right pane index 1. Tests change the panes, the selection and
// the access after construction, and the hooks read them at each call, so the hosting sees the new
// values.
struct Host {
    // `kinds` limits which Studios have a factory, while a launcher is made for every kind.
    // `cloud` builds the provider of a cloud location and by default fails.
    explicit Host(const QStringList& kinds = KINDS, cvn::ProviderFactory::Builder cloud = unreachable_cloud)
        : artwork([](const QString&) { return QImage(); })
        , providers({}, {}, std::move(cloud))
    {
        // The first page added to a QStackedWidget becomes the current one, so the host starts on
        // the explorer as the window would.
        stack.addWidget(&explorer_page);
        QMap<QString, cvn::ui::StudioToolButton*> by_kind;
        // Launchers start disabled, so one found enabled later was enabled by the hosting. Their
        // parent is `window`, which deletes them.
        for (qsizetype index = 0; index < KINDS.size(); ++index) {
            launchers[index] = new cvn::ui::StudioToolButton(KINDS[index], {}, &window);
            launchers[index]->setEnabled(false);
            by_kind.insert(KINDS[index], launchers[index]);
        }
        panes[0].location = local_at(left.path());
        panes[1].location = local_at(right.path());
        // Built last, because the hooks capture this Host and read the panes and launchers set up
        // above. For the same reason a Host must stay where it was made.
        hosting = std::make_unique<StudioHosting>(
            cvn::StudioHostingWidgets{&window, &stack, &explorer_page, by_kind, &artwork}, hooks(), host, prompts,
            studios.factories(kinds));
    }

    // The root is part of the id, so the two temporary folders count as two different locations.
    static Location local_at(const QString& root) { return {"manual:" + root, "Folder", "local", root}; }
    static Location cloud_location() { return {"cloud", "Cloud", "cloud", "user"}; }

    // Each hook either answers from a field the test sets or appends to a list the test compares
    // afterwards. A selection exists for the left pane alone; the right one reports an empty list.
    cvn::StudioHostingHooks hooks()
    {
        return {
            .show_status = [this](const QString& text, cvn::ui::StatusKind) { statuses.append(text); },
            .dark_mode = [] { return false; },
            .pane_state = [this](PaneId pane) -> const PaneState& { return panes[pane == PaneId::Left ? 0 : 1]; },
            .active_pane = [this] { return active; },
            .selected_items = [this](PaneId pane) { return pane == PaneId::Left ? selected : QList<PaneRow>(); },
            .opened_path =
                [this](PaneId pane, const QTableWidgetItem& cell) {
                    const PaneState& state = panes[pane == PaneId::Left ? 0 : 1];
                    // The name comes from the role and not from the cell's text. A pane at
                    // "alpha/docs" with report.docx gives "alpha/docs/report.docx"; a pane at its
                    // root, with an empty path, gives just the name.
                    const QString name = cell.data(cvn::NAME_ROLE).toString();
                    return state.path.isEmpty() ? name : state.path + '/' + name;
                },
            .refresh_pane = [this](PaneId pane) { refreshed.append(pane); },
            .connection_access = [this](const Location&) { return access; },
            .read_only_connection =
                [this](PaneId pane) {
                    // The answer is always yes, so a named connection that reaches this hook
                    // counts as read-only; the list shows which pane was asked about.
                    read_only_asked.append(pane);
                    return true;
                },
            .install_drop = [](cvn::StudioPanel*) {},
            .start_download =
                [this](const cvn::StudioDownload& download) {
                    // The path is noted before the worker exists, so a test can check the request
                    // even when the download fails. The hook does not start the worker, and
                    // `window` is its parent.
                    downloads.append(download.cloud_path);
                    return new cvn::OpenCloudFileWorker(download.cloud_path, download.name, download.location,
                                                        providers, [](const QString&) { return qint64(-1); }, {},
                                                        &window);
                },
        };
    }

    // The card's start button, and the Studio of `kind` it built or showed.
    TestStudio* start(const QString& kind)
    {
        // Without a card there is nothing to click, and null lets the caller's check fail instead
        // of crashing. The click runs its slots at once, so the Studio can be looked up straight
        // after it.
        if (!hosting->welcome_page())
            return nullptr;
        hosting->welcome_page()->start_button()->click();
        return studios.last(kind);
    }

    // Empty while no card is shown, so a test can poll it until a download has brought the card
    // up.
    QString card_tool() const { return hosting->welcome_page() ? hosting->welcome_page()->tool_name() : QString(); }

    TempTree left;
    TempTree right;
    QWidget window;
    // The stack is both a member and a child of `window`. Declared after it, the stack is
    // destroyed first and leaves its parent; in the other order the window would delete a member.
    // The same holds for explorer_page, which becomes a child of the stack.
    QStackedWidget stack{&window};
    QWidget explorer_page;
    std::array<cvn::ui::StudioToolButton*, 5> launchers{};
    cvn::ui::BrandingArtwork artwork;
    cvn::ProviderFactory providers;
    UnusedHost host;
    FakePrompts prompts;
    TestStudios studios;
    std::array<PaneState, 2> panes;
    PaneId active = PaneId::Left;
    QList<PaneRow> selected;
    // The answer for every location asked about; it is not looked up by connection.
    cvn::NamedConnectionAccess access;
    QStringList statuses;
    QList<PaneId> refreshed;
    QList<PaneId> read_only_asked;
    QStringList downloads;
    // Keep this last: members are destroyed in reverse order, so the hosting goes while the
    // widgets, prompts and Studios it was given still exist.
    std::unique_ptr<StudioHosting> hosting;
};

// A first cell of a pane row holding `name`.
QTableWidgetItem file_cell(const QString& name)
{
    // NAME_ROLE is what the opened_path hook reads, so it must be set besides the visible text.
    QTableWidgetItem cell(name);
    cell.setData(cvn::NAME_ROLE, name);
    cell.setData(cvn::USER_ROLE, false);
    return cell;
}

// The path equals the name, which is right for a pane at its root, where these tests leave the
// left pane when they use rows.
PaneRow file_row(const QString& name)
{
    return {.name = name, .is_dir = false, .path = name, .name_not_text = false};
}

}  // namespace

// Each test builds a Host of its own, so no Studio, card or prompt carries over. Local work is
// checked right after the call, while results of a download are awaited with QTRY_COMPARE, which
// runs the event loop.
class TestStudioHosting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void only_the_kinds_with_a_studio_get_a_live_launcher()
    {
        Host host({"convert", "calc"});
        QCOMPARE(host.launchers[0]->isEnabled(), true);
        QCOMPARE(host.launchers[1]->isEnabled(), false);
        QCOMPARE(host.launchers[4]->isEnabled(), true);

        // Image has no factory in this host, so asking for its card does nothing.
        host.hosting->show_welcome("image");
        QVERIFY(!host.hosting->welcome_page());
        host.launchers[4]->click();
        QCOMPARE(host.card_tool(), QStringLiteral("Tallyo"));
    }

    void a_studio_once_built_is_shown_again_with_its_files()
    {
        Host host;
        // The files given with the card wait there until its start button is clicked; then the new
        // Studio gets them.
        host.hosting->show_welcome("convert", {"/a.docx"});
        TestStudio* shiftly = host.start("convert");
        QVERIFY(shiftly);
        QCOMPARE(host.hosting->active_studio(), shiftly);
        QVERIFY(host.launchers[0]->isChecked());

        host.hosting->show_welcome("image");
        host.start("image");
        // Starting another Studio takes the first one off the screen but keeps it, and it can
        // still be found by its kind.
        QCOMPARE(host.hosting->studio_of("convert"), shiftly);
        QVERIFY(!host.launchers[0]->isChecked());

        // For a kind already built this skips the card, appends the files to those it has and
        // brings the same Studio back: /a.docx is followed by /b.txt, and the count of built
        // Studios stays at one.
        host.hosting->open_studio("convert", {"/b.txt"});
        QCOMPARE(host.studios.built("convert").size(), 1);
        QCOMPARE(shiftly->paths(), (QStringList{"/a.docx", "/b.txt"}));
        QCOMPARE(host.stack.currentWidget(), shiftly);

        QVERIFY(host.hosting->close_active_studio());
        QCOMPARE(host.stack.currentWidget(), &host.explorer_page);
        QVERIFY(!host.hosting->active_studio());
        for (const cvn::ui::StudioToolButton* launcher : host.launchers)
            QVERIFY(!launcher->isChecked());
    }

    void a_local_hand_off_shows_the_tools_card_with_the_full_path_data()
    {
        // `kind` is what the user asks for and `built` the Studio that gets the file; they differ
        // in the PDF row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("built");
        QTest::newRow("a Word file to Shiftly") << "letter.docx" << "convert" << "Shiftly" << "convert";
        // The capital suffix shows that the routing to Folivo ignores case.
        QTest::newRow("a PDF for Shiftly goes to Folivo") << "scan.PDF" << "convert" << "Folivo" << "edit";
        QTest::newRow("a photo to Pixory") << "photo.jpg" << "image" << "Pixory" << "image";
    }

    void a_local_hand_off_shows_the_tools_card_with_the_full_path()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, tool);
        QFETCH(QString, built);
        Host host;
        // With the pane at "in", the hook gives "in/letter.docx"; the hosting must join that to
        // the pane's root to reach the full path make_file returned.
        host.panes[0].path = "in";
        const QString file = host.left.make_file("in/" + name);

        host.hosting->open_in_studio(PaneId::Left, file_cell(name), kind);

        QCOMPARE(host.card_tool(), tool);
        QVERIFY(host.downloads.isEmpty());
        QCOMPARE(host.start(built)->paths(), QStringList{file});
    }

    void a_path_outside_the_local_root_is_refused_in_the_status_line()
    {
        Host host;
        // The joined path "../elsewhere/letter.docx" climbs out of the temporary folder, so it
        // must be refused before any card appears.
        host.panes[0].path = "../elsewhere";

        host.hosting->open_in_studio(PaneId::Left, file_cell("letter.docx"), "convert");

        QCOMPARE(host.statuses, QStringList{"Path escapes local root"});
        QVERIFY(!host.hosting->welcome_page());
    }

    void a_failed_cloud_hand_off_warns_and_opens_no_card()
    {
        Host host;
        host.panes[1].location = Host::cloud_location();
        host.panes[1].path = "alpha/docs";

        host.hosting->open_in_studio(PaneId::Right, file_cell("report.docx"), "convert");

        QCOMPARE(host.downloads, QStringList{"alpha/docs/report.docx"});
        QCOMPARE(host.statuses.value(0), QStringLiteral("Downloading report.docx for document tool…"));
        // The first status is set during the call, but the failure comes back from the worker
        // through the event loop, so the warning has to be awaited.
        QTRY_COMPARE(host.prompts.records().size(), 1);
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the test.
        const PromptRecord& warning = host.prompts.records().value(0);
        QCOMPARE(warning.kind, PromptRecord::Kind::Warning);
        QCOMPARE(warning.title, QStringLiteral("Studio Download Error"));
        QVERIFY2(!warning.text.isEmpty(), "the download's message");
        QCOMPARE(host.statuses.value(1), QStringLiteral("Unable to prepare cloud file"));
        QVERIFY(!host.hosting->welcome_page());
        // Waiting for the count to reach zero keeps the Host from being destroyed under a worker
        // still in use.
        QTRY_COMPARE(host.hosting->downloads().running(), 0);
    }

    // A pane of a named connection hands its file over through a preview copy
    // with the file's bytes, whether by the pane's hand-off or a drop.
    void a_connection_file_reaches_the_studio_as_its_preview_copy()
    {
        // Declared before the Host, whose cloud builder keeps a reference to this connection's
        // providers; it therefore outlives the Host.
        cvn::test::NamedConnection connection;
        connection.server().put_object("photos", "books/photo.jpg", "jpeg bytes");
        const cvn::ProviderFactory& providers = connection.providers();
        Host host(KINDS, [&providers](const Location& location) { return providers.create(location); });
        host.panes[1].location = connection.location();
        host.panes[1].path = "books";
        // The expected copy is worked out from the cloud path, the file name and the connection's
        // id, so it can be compared with what the Studio receives.
        const QString copy = cvn::test::preview_copy_path("books/photo.jpg", "photo.jpg", connection.location().id());

        host.hosting->open_in_studio(PaneId::Right, file_cell("photo.jpg"), "image");

        // The card appears once the copy is on disk, not when the hand-off is asked for.
        QTRY_COMPARE(host.card_tool(), QStringLiteral("Pixory"));
        QVERIFY2(host.prompts.records().isEmpty(), qPrintable(host.prompts.records().value(0).text));
        TestStudio* pixory = host.start("image");
        QCOMPARE(pixory->paths(), QStringList{copy});
        QCOMPARE(cvn::test::file_bytes(copy), QByteArray("jpeg bytes"));

        // The second file goes to a Studio already open, so no card comes up and its copy is added
        // behind the first.
        connection.server().put_object("photos", "books/more.png", "png bytes");
        host.hosting->add_dropped_studio_sources(
            pixory, {cvn::DropSource(connection.location(), "books/more.png", "more.png", false)});
        const QString dropped = cvn::test::preview_copy_path("books/more.png", "more.png", connection.location().id());
        QTRY_COMPARE(pixory->paths(), (QStringList{copy, dropped}));
        QCOMPARE(cvn::test::file_bytes(dropped), QByteArray("png bytes"));
        QVERIFY(host.prompts.records().isEmpty());
        QTRY_COMPARE(host.hosting->downloads().running(), 0);
    }

    void add_selected_in_shiftly_sends_the_pdfs_to_folivo_and_keeps_the_rest()
    {
        Host host;
        const QString word = host.left.make_file("letter.docx");
        const QString pdf = host.left.make_file("scan.pdf");
        host.left.make_file("notes.exe");
        // One file for Shiftly, one for Folivo, and two rows neither can use: an unknown suffix
        // and a folder.
        host.selected = {file_row("letter.docx"), file_row("scan.pdf"), file_row("notes.exe"),
                         {.name = "folder", .is_dir = true, .path = "folder", .name_not_text = false}};
        host.hosting->show_welcome("convert");
        TestStudio* shiftly = host.start("convert");

        host.hosting->add_explorer_selection_to_studio(shiftly, "convert", std::nullopt);

        TestStudio* folivo = host.studios.last("edit");
        QVERIFY(folivo);
        QCOMPARE(host.hosting->active_studio(), folivo);
        // Folivo did not exist yet: opening it brings an empty batch, and the PDF follows in a
        // second one.
        QCOMPARE(folivo->add_paths_batches(), (QList<QStringList>{{}, {pdf}}));
        QCOMPARE(shiftly->add_paths_batches(), QList<QStringList>{{word}});
        // The counts cover what each Studio receives, so the .exe and the folder are left out, and
        // the PDFs are sent first.
        QCOMPARE(host.statuses,
                 (QStringList{"Adding 1 selected file(s) to edit tool", "Adding 1 selected file(s) to document tool"}));
        // Rows that cannot be used are dropped without a word as long as something else was
        // usable; the next test covers the case with nothing left.
        QVERIFY(host.prompts.records().isEmpty());
    }

    void add_selected_without_a_usable_file_says_so()
    {
        Host host;
        host.selected = {file_row("notes.exe")};
        host.hosting->show_welcome("image");
        TestStudio* pixory = host.start("image");

        host.hosting->add_explorer_selection_to_studio(pixory, "image", std::nullopt);

        QCOMPARE(host.prompts.records().size(), 1);
        QCOMPARE(host.prompts.records().value(0).title, QStringLiteral("Explorer Selection"));
        // Not even an empty batch may reach the Studio.
        QCOMPARE(pixory->add_paths_calls(), 0);
    }

    void the_left_sources_come_as_full_local_paths_in_selection_order()
    {
        Host host;
        const QString first = host.left.make_file("b.pdf");
        const QString second = host.left.make_file("a.docx");
        // b.pdf is selected before a.docx, so a result sorted by name would fail.
        host.selected = {file_row("b.pdf"), file_row("a.docx")};
        QObject owner;
        QList<QStringList> delivered;

        host.hosting->studio_left_sources(&owner, {".pdf", ".docx"},
                                          [&delivered](const QStringList& paths) { delivered.append(paths); }, false,
                                          true);

        // One call delivers both paths, before studio_left_sources returns. The inner parentheses
        // are needed because a macro splits its arguments at commas inside braces.
        QCOMPARE(delivered, QList<QStringList>{(QStringList{first, second})});
    }

    // `admitted` picks the method: true asks for the document output, false the general one. An
    // empty `display` means no folder was chosen, and an empty `refusal` that no prompt was shown.
    void the_output_chooser_takes_the_left_pane_folder_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("asked_read_only");
        // "<left>" stands for the temporary root, which is known only at run time and is filled in
        // before the comparison.
        QTest::newRow("a local folder") << "local" << "out" << false << "<left>/out" << "" << false;
        QTest::newRow("a missing local folder")
            << "local" << "gone" << false << "" << "The left folder is unavailable. Open another folder and try again."
            << false;
        QTest::newRow("a cloud bucket folder") << "cloud" << "alpha/out" << false << "Cloud:/alpha/out" << "" << false;
        // An empty cloud path shows the list of buckets, where no file can be written.
        QTest::newRow("the cloud's bucket list")
            << "cloud" << "" << false << ""
            << "Open a cloud bucket in the left pane before choosing an output location." << false;
        // This refusal goes through the read_only_connection hook, so no prompt is recorded. The
        // next row skips that hook, looks at the connection's access and refuses with a prompt.
        QTest::newRow("a named connection, not admitted") << "connection" << "docs" << false << "" << "" << true;
        QTest::newRow("a read-only named connection")
            << "connection" << "docs" << true << ""
            << "Reconnect this cloud and enable write access in Edit cloud before choosing it as output." << false;
    }

    void the_output_chooser_takes_the_left_pane_folder()
    {
        QFETCH(QString, backend);
        QFETCH(QString, path);
        QFETCH(bool, admitted);
        QFETCH(QString, display);
        QFETCH(QString, refusal);
        QFETCH(bool, asked_read_only);
        Host host;
        // Only "out" is created, which leaves "gone" missing for its row.
        host.left.make_folder("out");
        if (backend == "cloud")
            host.panes[0].location = Host::cloud_location();
        else if (backend == "connection")
            host.panes[0].location = {"connection:abc", "Docs", "cloud", "abc"};
        host.panes[0].path = path;
        // This access is set for every row, yet the local folder and the cloud bucket are still
        // accepted.
        host.access = {.access_mode = "read_only", .disconnected = false, .all_buckets = false};

        const std::optional<cvn::ui::StudioOutputLocation> chosen =
            admitted ? host.hosting->document_output_location_from_left_pane()
                     : host.hosting->studio_output_location_from_left_pane(false);

        QCOMPARE(chosen ? chosen->display : QString(), QString(display).replace("<left>", host.left.path()));
        // With no prompt recorded, value(0) gives a default record, whose text is empty.
        QCOMPARE(host.prompts.records().value(0).text, refusal);
        QCOMPARE(host.read_only_asked.size(), asked_read_only ? 1 : 0);
    }

    // A read/write connection is left out while its provider makes no writes;
    // once it does, the connection's own settings decide.
    void a_named_connection_is_offered_only_when_it_takes_writes_data()
    {
        QTest::addColumn<bool>("takes_writes");
        QTest::addColumn<bool>("all_buckets");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("refusal");
        // Refused although the access mode below is read_write: what the provider can do comes
        // before the connection's own setting.
        QTest::newRow("its provider takes no writes")
            << false << false << "docs" << "" << "This cloud connection supports read-only browsing and downloads.";
        // With a single bucket the empty path already lies inside it, so the root is a valid
        // folder and shows as "Cloud:/" with nothing after it.
        QTest::newRow("takes writes, one bucket at its root") << true << false << "" << "Cloud:/" << "";
        // With every bucket in view the same empty path is the bucket list, so a bucket must be
        // opened first.
        QTest::newRow("takes writes, every bucket at its root")
            << true << true << "" << "" << "Open a bucket before choosing a cloud output folder.";
    }

    void a_named_connection_is_offered_only_when_it_takes_writes()
    {
        QFETCH(bool, takes_writes);
        QFETCH(bool, all_buckets);
        QFETCH(QString, path);
        QFETCH(QString, display);
        QFETCH(QString, refusal);
        Host host;
        host.panes[0].location = {"connection:abc", "Docs", "cloud", "abc"};
        host.panes[0].path = path;
        // The mode stays read_write and the connection stays connected, so the outcome depends on
        // the row's two flags and its path.
        host.access = {.access_mode = "read_write",
                       .disconnected = false,
                       .all_buckets = all_buckets,
                       .takes_writes = takes_writes};

        const std::optional<cvn::ui::StudioOutputLocation> chosen =
            host.hosting->document_output_location_from_left_pane();

        QCOMPARE(chosen ? chosen->display : QString(), display);
        QCOMPARE(host.prompts.records().value(0).text, refusal);
    }

    void output_relists_each_pane_showing_the_folder_now_and_later()
    {
        Host host;
        host.panes[0].path = "out";
        // Both panes show the same location, the right one a folder below the output. It must not
        // be relisted, so the paths have to match whole and not by their beginning.
        host.panes[1].location = host.panes[0].location;
        host.panes[1].path = "out/sub";

        // The slashes around "/out/" are ignored, so it matches the pane's "out".
        host.hosting->refresh_studio_output_location(host.panes[0].location, "/out/");

        QCOMPARE(host.refreshed, QList<PaneId>{PaneId::Left});
        // qWait runs the event loop, so the delayed relisting can fire; the extra 200 ms allow for
        // a late timer.
        QTest::qWait(int(StudioHosting::STUDIO_OUTPUT_RELIST_DELAY.count()) + 200);
        // The second relisting again reaches the left pane alone.
        QCOMPARE(host.refreshed, (QList<PaneId>{PaneId::Left, PaneId::Left}));
    }
};

CVN_TEST_MAIN(TestStudioHosting)
#include "tst_studio_hosting.moc"
