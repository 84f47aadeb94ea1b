// The window's location catalogue on its own, over a real registry, real
// preferences in a temporary folder, two panes and hook stubs: a refused
// change leaves everything as it was, the saved-location limit holds, a
// removed saved location moves the pane that shows it, and a backup folder
// that vanished is neither registered nor accepted.
#include "window/locations/location_catalogue.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/location_selector.h"
#include "support/fakes/fake_prompts.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "window/locations/pane_restore.h"
#include "window/panes/explorer_pane.h"

#include <QDir>
#include <QLineEdit>

#include <memory>

using namespace cvn;

namespace {

// The window's side: a user-added folder "work" (holding "sub"), both panes
// on the local drive with selectors of their own, and a log of the hooks.
class Window {
public:
    // Builds both panes over the local drive fetched from the fresh registry, each with its own
    // selector, search field and table. The callbacks handed to restore capture this and read the
    // members when called, so a test may change the preferences or a pane at any time, but a
    // Window must stay where it was built.
    Window()
        : registry(QStringLiteral("me")),
          preferences(tree.path(QStringLiteral("preferences.json"))),
          left_table(PaneId::Left),
          right_table(PaneId::Right),
          left(PaneId::Left, {.selector = &left_selector, .search = &left_search, .table = &left_table},
               registry.get(QLatin1String(LOCAL_ID))),
          right(PaneId::Right, {.selector = &right_selector, .search = &right_search, .table = &right_table},
                registry.get(QLatin1String(LOCAL_ID))),
          restore({.locations = [this]() -> const LocationRegistry& { return registry; },
                   .preferences = [this]() -> const Preferences& { return preferences; },
                   .cloud_configured = [] { return false; },
                   .folder_exists = [](const QString& folder) { return QDir(folder).exists(); },
                   .pane_state = [this](PaneId pane) -> PaneState& { return shown(pane).state(); }})
    {
        // A real folder on disk, because the folder checks below ask QDir and would turn down an
        // invented path.
        const QString root = tree.make_folder(QStringLiteral("work"));
        tree.make_folder(QStringLiteral("work/sub"));
        // The folder goes into the registry alone, not into preferences.manual_locations, so a
        // test can still expect that list to be empty. The location that add returns is kept in
        // work, for its id.
        work = registry.add(Location(manual_location_id(root), QStringLiteral("Work (local/mounted)"),
                                     QLatin1String(LOCAL_BACKEND), root));
    }

    // Anything but PaneId::Left gives the right pane. The hooks and the pane restore both come
    // through here, so they act on the same pane objects as the tests.
    ExplorerPane& shown(PaneId pane) { return pane == PaneId::Left ? left : right; }

    // Made on the first call and kept, so whatever one call leaves in the catalogue is there for
    // the next call of the same test.
    LocationCatalogue& catalogue()
    {
        if (!catalogue_)
            catalogue_ = std::make_unique<LocationCatalogue>(FolderTest(), hooks());
        return *catalogue_;
    }

    // The preferences as they are on disk.
    Preferences saved() const { return Preferences(tree.path(QStringLiteral("preferences.json"))); }
    // Puts a directory at the path where a save writes its temporary file. A file cannot be opened
    // for writing there, so saves fail from this call on, while the preferences file already on
    // disk stays readable for saved().
    void refuse_saves() const
    {
        // Stops the whole run if the block cannot be set up, since the test would otherwise judge
        // a save that succeeds.
        if (!QDir().mkpath(preferences_temporary_path(tree.path(QStringLiteral("preferences.json")))))
            qFatal("cannot block the preferences saves");
    }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. The tree must exist before preferences takes a path in it, the registry before the
    // panes ask it for the local drive, and the selectors, search fields and tables must outlive
    // the panes that hold pointers to them.
    test::TempTree tree;
    LocationRegistry registry;
    Preferences preferences;
    ui::LocationSelector left_selector;
    ui::LocationSelector right_selector;
    QLineEdit left_search;
    QLineEdit right_search;
    ui::DraggableTableWidget left_table;
    ui::DraggableTableWidget right_table;
    ExplorerPane left;
    ExplorerPane right;
    PaneRestore restore;
    test::FakePrompts prompts;
    Location work;
    // One line for each logged hook call, in the order they came, so comparing the whole list
    // checks the order and also that nothing else was called.
    QStringList calls;
    QStringList statuses;

private:
    // Hands the catalogue references to the live members and a log entry for each action. The
    // folder check looks at the real disk, so making or deleting a folder in the tree changes its
    // answer.
    LocationCatalogueHooks hooks()
    {
        return {.locations = [this]() -> LocationRegistry& { return registry; },
                .preferences = [this]() -> Preferences& { return preferences; },
                .pane = [this](PaneId pane) -> ExplorerPane& { return shown(pane); },
                .set_location =
                    [this](PaneId pane, const Location& location) {
                        // Unlike the other logged hooks this one also acts: it registers the
                        // location and shows it in the pane. Without that, a test could not read
                        // the pane's new location after a removal.
                        registry.add(location);
                        shown(pane).show_location(location, 0);
                        calls.append(QStringLiteral("set_location %1 %2").arg(pane_name(pane), location.id()));
                    },
                .relist = [this](PaneId pane) { calls.append(QStringLiteral("relist ") + pane_name(pane)); },
                .prompts = [this]() -> ui::Prompts& { return prompts; },
                .show_status = [this](const QString& text, ui::StatusKind) { statuses.append(text); },
                .cloud_configured = [] { return false; },
                .start_folder_exists = [](const QString& folder) { return QDir(folder).exists(); },
                .dialogs_changed = [this] { calls.append(QStringLiteral("dialogs_changed")); },
                .connection_status = [](const QString&) { return QString(); },
                .cloud_status = [] { return QStringLiteral("Not configured"); },
                .start_discovery = [this] { calls.append(QStringLiteral("start_discovery")); },
                .pane_restore = [this]() -> PaneRestore& { return restore; },
                .drop_listing =
                    [this](PaneId pane) { calls.append(QStringLiteral("drop_listing ") + pane_name(pane)); }};
    }

    // Declared last and so destroyed first, while everything its hooks refer to is still there.
    std::unique_ptr<LocationCatalogue> catalogue_;
};

// Keeps the order of the list, so comparing two results catches a moved entry as well as one added
// or lost.
QStringList ids(const QList<Location>& locations)
{
    QStringList result;
    for (const Location& location : locations)
        result.append(location.id());
    return result;
}

}  // namespace

// Every test function builds its own Window, and so does every data row, so no registry, file or
// log carries over from one to the next.
class TestLocationCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each refusal leaves the preferences, the file, the registry and the
    // panes as they were, and tells no one of a change.
    void a_refused_add_changes_nothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refuse_save");
        QTest::addColumn<QString>("refusal");
        // The empty refusal means that any text will do, as long as the add is refused.
        QTest::newRow("relative path") << "work" << "Work" << false << QString();
        QTest::newRow("blank name") << "" << "   " << false << "Enter a name under 128 characters";
        // 128 characters is the shortest length that is too long: the name has to stay under 128,
        // so 127 would still fit.
        QTest::newRow("name too long") << "" << QString(128, QLatin1Char('n')) << false
                                       << "Enter a name under 128 characters";
        // The Window constructor has already registered "work", so the folder itself is the clash
        // and a different name does not help.
        QTest::newRow("already listed") << "work" << "Again" << false
                                        << "This folder is already in the location list";
        // Folder and name are both acceptable here, so the add gets as far as the save. This is
        // the row that shows a change being taken back after it was begun.
        QTest::newRow("save fails") << "work/sub" << "Sub" << true
                                    << "Could not save the location. Check folder permissions.";
    }
    void a_refused_add_changes_nothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, refuse_save);
        QFETCH(QString, refusal);
        Window window;
        // A relative path is refused by the discovery rules, in their words.
        const QString folder = QTest::currentDataTag() == QByteArray("relative path") ? path : window.tree.path(path);
        if (refuse_save)
            window.refuse_saves();
        const QStringList before = ids(window.registry.values());

        // An empty result means that the call went through without a refusal, which is why the
        // first check asks for some text.
        const QString said = test::user_error_text([&] { window.catalogue().add_manual_location(folder, name); });

        QVERIFY2(!said.isEmpty(), "the add was not refused");
        if (!refusal.isEmpty())
            QCOMPARE(said, refusal);
        // Memory and file are checked apart: after a failed save the file is unchanged anyway, but
        // an entry left in memory would be written by the next save that works.
        QVERIFY(window.preferences.manual_locations.isEmpty());
        QVERIFY(window.saved().manual_locations.isEmpty());
        QCOMPARE(ids(window.registry.values()), before);
        QVERIFY(window.calls.isEmpty());
    }

    // The control: the same folder under a fitting name is added, saved,
    // registered and shown in both selectors.
    void an_add_is_saved_registered_and_offered()
    {
        Window window;
        const QString folder = window.tree.path(QStringLiteral("work/sub"));
        // The blanks around the name are trimmed and the suffix is added, so " Sub " becomes "Sub
        // (local/mounted)".
        const Location added = window.catalogue().add_manual_location(folder, QStringLiteral(" Sub "));
        QCOMPARE(added.label(), QStringLiteral("Sub (local/mounted)"));
        QCOMPARE(window.saved().manual_locations.size(), 1);
        QVERIFY(window.registry.contains(added.id()));
        QVERIFY(ids(window.catalogue().ordered_locations()).contains(added.id()));
        QCOMPARE(window.calls, QStringList{QStringLiteral("dialogs_changed")});
        // findData gives -1 when no item carries the id, so zero or more means that the selector
        // offers the folder.
        QVERIFY(window.left_selector.findData(added.id()) >= 0);
    }

    // The eighth folder is refused and nothing of it is kept; the seven stay.
    void saving_past_the_limit_is_refused()
    {
        Window window;
        // Fills the list exactly to the limit, with real folders saved/0, saved/1 and so on. None
        // of them is work/sub, so the refusal below is about the limit and not about a duplicate.
        for (int index = 0; index < MAX_SAVED_LOCATIONS; ++index)
            window.preferences.saved_locations.append(
                {QLatin1String(LOCAL_BACKEND), window.tree.make_folder(QStringLiteral("saved/%1").arg(index))});
        QVERIFY(window.preferences.save());
        window.left.show_location(window.work, 0);
        // Location "work" plus path "sub" makes work/sub the folder that the pane offers for
        // saving.
        window.left.state().path = QStringLiteral("sub");

        QCOMPARE(test::user_error_text([&] { window.catalogue().save_current_location(PaneId::Left); }),
                 QStringLiteral("You can save up to 7 locations. Remove one in Settings before saving another."));
        QCOMPARE(window.saved().saved_locations.size(), MAX_SAVED_LOCATIONS);
        // The pane must not point at an id that was not saved, and no status may announce a
        // success.
        QVERIFY(!window.left.state().selected_saved_id);
        QVERIFY(window.statuses.isEmpty());

        // With one place free the same folder is saved and the pane selects it.
        window.preferences.saved_locations.removeLast();
        const QString id = window.catalogue().save_current_location(PaneId::Left);
        QCOMPARE(window.left.state().selected_saved_id, std::optional<QString>(id));
        // One entry was dropped in memory and one added, so the file is back at the limit.
        QCOMPARE(window.saved().saved_locations.size(), MAX_SAVED_LOCATIONS);
        QCOMPARE(window.catalogue().current_saved_location_id(PaneId::Left), std::optional<QString>(id));
    }

    // A pane on the transient location of a saved folder moves to the
    // location that holds the folder, at the folder's path, and is relisted.
    void removing_a_saved_location_moves_the_pane_on_it_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("path");
        // work/sub lies in the registered folder "work", which is a closer holder than the local
        // drive, so the pane should end there at "sub".
        QTest::newRow("under a user-added folder") << "work/sub" << "work" << "sub";
        // This folder lies outside "work", so the local drive is left as its holder. The path is
        // empty because it depends on where the temporary tree is; the test works it out.
        QTest::newRow("under the local drive only") << "elsewhere/deep" << "local" << "";
    }
    void removing_a_saved_location_moves_the_pane_on_it()
    {
        QFETCH(QString, folder);
        QFETCH(QString, holder);
        QFETCH(QString, path);
        Window window;
        const QString holder_id = holder == QLatin1String("work") ? window.work.id() : QString::fromLatin1(LOCAL_ID);
        const SavedEntry entry{QLatin1String(LOCAL_BACKEND), window.tree.make_folder(folder)};
        window.preferences.saved_locations.append(entry);
        const QString id = saved_id(entry);
        // The pane stands on a location whose id is the saved id and whose root is the saved
        // folder itself. It is registered below, so its removal from the registry can be checked.
        window.left.show_location(Location(id, saved_label(entry), QLatin1String(LOCAL_BACKEND), entry.path), 0);
        window.registry.add(window.left.state().location);
        // The right pane has the entry selected but shows another location. It should lose the
        // selection without being moved or relisted.
        window.right.state().selected_saved_id = id;

        window.catalogue().remove_saved_location(id);

        QCOMPARE(window.left.state().location.id(), holder_id);
        // For the local drive the path is the full one without its leading slash:
        // /tmp/x/elsewhere/deep would become tmp/x/elsewhere/deep.
        const QString expected =
            path.isEmpty() ? QDir::cleanPath(entry.path).mid(1) : path;  // the local drive's root is "/"
        QCOMPARE(window.left.state().path, expected);
        QVERIFY(!window.registry.contains(id));
        QVERIFY(!window.right.state().selected_saved_id);
        QVERIFY(window.saved().saved_locations.isEmpty());
        // The pane is moved before it is relisted, or the listing would be of the old place, and
        // the dialogs hear of it last. There is no entry for the right pane.
        QCOMPARE(window.calls, (QStringList{QStringLiteral("set_location left ") + holder_id,
                                            QStringLiteral("relist left"), QStringLiteral("dialogs_changed")}));
        // Removing a saved location takes it off the list and leaves the folder on disk.
        QVERIFY(QDir(entry.path).exists());
    }

    void removing_an_unknown_saved_location_is_refused()
    {
        Window window;
        QCOMPARE(test::user_error_text([&] { window.catalogue().remove_saved_location(QStringLiteral("saved:0")); }),
                 QStringLiteral("Select a saved location to remove."));
        QVERIFY(window.calls.isEmpty());
    }

    // Gone between runs: not registered at start, and refused as a new root
    // with the old one kept.
    void a_backup_folder_that_vanished()
    {
        Window window;
        const QString vanished = window.tree.make_folder(QStringLiteral("backup"));
        // Written straight into the preferences and saved while the folder exists, then the folder
        // is deleted, which leaves the state that a later start would find.
        window.preferences.offline_backup_root = vanished;
        QVERIFY(window.preferences.save());
        QVERIFY(QDir(vanished).removeRecursively());

        window.catalogue().register_user_locations();
        QVERIFY(!window.catalogue().offline_backup_location());
        QVERIFY(!window.registry.contains(offline_backup_location_id(vanished)));

        QCOMPARE(test::user_error_text([&] { window.catalogue().set_offline_backup_root(vanished); }),
                 QStringLiteral("Offline backup root must be an existing folder"));
        // The refused root is the same path as the stored one, so this shows that a refusal does
        // not clear the setting.
        QCOMPARE(window.saved().offline_backup_root, vanished);
        QVERIFY(!window.catalogue().offline_backup_location());
        QVERIFY(window.calls.isEmpty());

        // The control: once the folder is back it is registered as the backup.
        QVERIFY(QDir().mkpath(vanished));
        window.catalogue().set_offline_backup_root(vanished);
        QVERIFY(window.catalogue().offline_backup_location());
        QCOMPARE(window.catalogue().offline_backup_location()->root(), vanished);
    }

    // A discovered folder the run missed becomes unavailable; the pane on it
    // has its listing dropped and says so; the user's own folder is kept.
    void discovery_marks_what_it_missed()
    {
        Window window;
        const Location drive = window.registry.add(Location(QStringLiteral("drive:usb"), QStringLiteral("USB"),
                                                            QLatin1String(LOCAL_BACKEND), window.tree.path()));
        window.right.show_location(drive, 0);
        // Discovery counts as running from the start, before any result has come in; the first
        // result ends it.
        QVERIFY(window.catalogue().is_discovery_running());

        // An empty result: the run found neither the drive nor "work", yet only the drive is
        // marked below.
        window.catalogue().apply_discovered_locations({});

        QVERIFY(!window.catalogue().is_discovery_running());
        QCOMPARE(window.catalogue().unavailable_locations(), QSet<QString>{drive.id()});
        QCOMPARE(window.catalogue().location_status(drive), QStringLiteral("Unavailable"));
        QCOMPARE(window.catalogue().location_status(window.work), QStringLiteral("Configured (checked when opened)"));
        QVERIFY(window.calls.contains(QStringLiteral("drop_listing right")));
        QVERIFY(!window.calls.contains(QStringLiteral("drop_listing left")));

        // Finding the drive again takes it out of the unavailable set and changes its status back.
        window.catalogue().apply_discovered_locations({drive});
        QVERIFY(window.catalogue().unavailable_locations().isEmpty());
        QCOMPARE(window.catalogue().location_status(drive), QStringLiteral("Available"));
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file and not in a header.
CVN_TEST_MAIN(TestLocationCatalogue)
#include "tst_location_catalogue.moc"
