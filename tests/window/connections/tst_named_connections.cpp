// The window's named connections on their own, over a real store and hook
// stubs: a save reaches the registry and the panes on it, a removal sends
// them to the local drive, a disconnect relists them, and each dialog is kept
// until it finishes.
#include "window/connections/named_connections.h"

#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "support/fixtures/test_main.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/connections/connection_dialog_host.h"
#include "window/panes/explorer_pane.h"

#include <QLineEdit>
#include <QTemporaryDir>


using namespace cvn;

namespace {

const ConnectionSecrets KEYS{{"access_key", "key-id"}, {"secret_key", "Recognisable-Secret-9"}};

// Only the name varies, so saving these fields again under the same id is purely a rename.
ConnectionFields b2(const QString& name)
{
    return {{"provider", "b2"},
            {"name", name},
            {"access_mode", "read_write"},
            {"endpoint", "https://s3.us-west-004.backblazeb2.com"},
            {"region", "us-west-004"},
            {"bucket", "photos"},
            {"prefix", "/albums/"}};
}

// The window's side: a store with one saved connection "Photos", shown in
// the left pane at "2024"; the right pane on the local drive.
class Window : public ConnectionDialogHost {
public:
    // Members are built in the order they are declared, and the list relies on it: the store needs
    // the folder, photos is the id that the first save returns, and the left pane starts at the
    // location which the registry takes from that entry.
    Window()
        : store(folder.filePath(QStringLiteral("preferences.json"))),
          registry(QStringLiteral("me")),
          photos(store.save(b2(QStringLiteral("Photos")), KEYS).id),
          left(PaneId::Left, {.search = &left_search}, registry.add(store.location(*store.entry(photos)))),
          right(PaneId::Right, {.search = &right_search}, registry.get(QLatin1String(LOCAL_ID))),
          connections(store, *this,
                      {.locations = [this]() -> LocationRegistry& { return registry; },
                       .pane = [this](PaneId pane) -> ExplorerPane& { return pane == PaneId::Left ? left : right; },
                       .set_location =
                           [this](PaneId pane, const Location& location) {
                               (pane == PaneId::Left ? left : right).show_location(location, 0);
                               // The hooks that change or refresh something note their name and
                               // argument, so a test can compare the whole sequence, for example
                               // "set_location left local". This one also moves the pane, since
                               // the tests read its state afterwards.
                               calls.append(QStringLiteral("set_location %1 %2").arg(pane_name(pane), location.id()));
                           },
                       .relist = [this](PaneId pane) { calls.append(QStringLiteral("relist ") + pane_name(pane)); },
                       .leave_search =
                           [this](PaneId pane) { calls.append(QStringLiteral("leave_search ") + pane_name(pane)); },
                       .locations_changed = [this] { calls.append(QStringLiteral("locations_changed")); },
                       .forget_unavailable =
                           [this](const QString& id) { calls.append(QStringLiteral("forget_unavailable ") + id); }})
    {
        // A folder below the root, so that a test can tell a pane that kept its place from one
        // sent back to the root, where the path is empty.
        left.state().path = QStringLiteral("2024");
    }

    QWidget* window_widget() override { return &widget; }
    ConnectionStore& connection_store() override { return store; }
    QList<ConnectionWorker*>& connection_workers() override { return connections.connection_workers(); }
    // Closes the circle: a dialog that reports to its host ends up in the same NamedConnections
    // that opened it.
    void sync_cloud_connections(const std::optional<QString>& reset) override
    {
        connections.sync_cloud_connections(reset);
    }

    // The store knows a connection by its own id, the registry and the panes by the location id
    // derived from it. Mixing them up would make a lookup miss.
    QString photos_id() const { return connection_location_id(photos); }

    // Declared first and so destroyed last: the store's file lies in this folder.
    QTemporaryDir folder;
    ConnectionStore store;
    LocationRegistry registry;
    const QString photos;
    QLineEdit left_search;
    QLineEdit right_search;
    ExplorerPane left;
    ExplorerPane right;
    // Declared before the connections, so the list still exists if a hook is called while they are
    // being destroyed.
    QStringList calls;
    NamedConnections connections;
    // Last, so that the dialogs it parents go first.
    QWidget widget;
};

}  // namespace

class TestNamedConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row.
    void a_sync_takes_the_stored_labels_and_relists_the_panes_on_connections_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("the pane stays in its folder") << false;
        QTest::newRow("the reset connection's pane goes to its root") << true;
    }
    void a_sync_takes_the_stored_labels_and_relists_the_panes_on_connections()
    {
        QFETCH(bool, reset);
        Window window;
        // Saving under the existing id renames the entry in the store alone; the registry and the
        // pane have the old label until the sync.
        window.store.save(b2(QStringLiteral("Holidays")), KEYS, window.photos);
        window.connections.sync_cloud_connections(reset ? std::optional<QString>(window.photos) : std::nullopt);

        const Location renamed = window.registry.get(window.photos_id());
        QVERIFY(renamed.label().contains(QStringLiteral("Holidays")));
        // Checked apart from the registry: the pane has a location in its own state, which would
        // go on showing "Photos" if only the registry were updated.
        QCOMPARE(window.left.state().location, renamed);
        QCOMPARE(window.left.state().path, reset ? QString() : QStringLiteral("2024"));
        // With a reset the expected calls are locations_changed, set_location left and relist
        // left; without one the middle call is absent. The right pane, on the local drive, appears
        // in neither.
        QStringList expected{QStringLiteral("locations_changed")};
        if (reset)
            expected.append(QStringLiteral("set_location left ") + window.photos_id());
        expected.append(QStringLiteral("relist left"));
        QCOMPARE(window.calls, expected);
    }

    void a_removed_connection_leaves_the_store_the_registry_and_the_panes()
    {
        Window window;
        window.connections.remove_cloud_connection(window.photos);
        QVERIFY(!window.store.entry(window.photos));
        QVERIFY(!window.registry.contains(window.photos_id()));
        QCOMPARE(window.left.state().location.id(), QString::fromLatin1(LOCAL_ID));
        // The order counts: the pane is on the local drive and relisted before the id is forgotten
        // and the change announced. Comparing the full list also proves that the right pane was
        // left alone.
        QCOMPARE(window.calls, QStringList({QStringLiteral("set_location left local"), QStringLiteral("relist left"),
                                            QStringLiteral("forget_unavailable ") + window.photos_id(),
                                            QStringLiteral("locations_changed")}));
    }

    void a_disconnect_marks_the_connection_ends_its_panes_searches_and_relists_them()
    {
        Window window;
        window.connections.disconnect_cloud_connection(window.photos);
        // Unlike a removal, the entry stays in the store and the pane keeps both its location and
        // its folder; the status and the label are what change.
        QCOMPARE(window.store.status(window.photos), QString::fromLatin1(STATUS_DISCONNECTED));
        QCOMPARE(window.left.state().location, window.registry.get(window.photos_id()));
        QVERIFY(window.left.state().location.label().endsWith(QStringLiteral("Disconnected")));
        QCOMPARE(window.left.state().path, QStringLiteral("2024"));
        // The right pane is on the local drive: its search goes on.
        QCOMPARE(window.calls, QStringList({QStringLiteral("leave_search left"), QStringLiteral("locations_changed"),
                                            QStringLiteral("relist left")}));
    }

    void each_dialog_is_kept_until_it_finishes()
    {
        Window window;
        // No id opens a dialog for a new connection, an id one for that entry, filled with its
        // stored name. Both calls return while the dialog is open, so two can be open at once.
        CloudConnectionDialog* added = window.connections.configure_cloud(std::nullopt, false);
        CloudConnectionDialog* edited = window.connections.configure_cloud(window.photos, false);
        QVERIFY(added->isVisible());
        QCOMPARE(added->parentWidget(), &window.widget);
        QCOMPARE(edited->name()->text(), QStringLiteral("Photos"));
        QCOMPARE(window.connections.connection_dialogs(),
                 (QList<QPointer<CloudConnectionDialog>>{added, edited}));
        // Rejecting takes the dialog off the list at once, as no event loop runs before the
        // comparison. The object itself must outlive this call, because the pointer to it is used
        // again below.
        added->reject();
        QCOMPARE(window.connections.connection_dialogs(), (QList<QPointer<CloudConnectionDialog>>{edited}));
        const QPointer<CloudConnectionDialog> gone(added);
        // The deletion comes later, from the event loop, which QTRY_VERIFY keeps running until the
        // QPointer has turned null. The edited dialog is still open and goes with its parent
        // widget.
        QTRY_VERIFY(!gone);
    }
};

CVN_TEST_MAIN(TestNamedConnections)
#include "tst_named_connections.moc"
