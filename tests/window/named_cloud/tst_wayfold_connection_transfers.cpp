// Copies, moves, drops and uploads with a named connection on one side, in the
// window against our S3 test server: what lands where, the descriptions, a
// cut's source in its own Trash (also with the built-in cloud, on s3rver, on
// the other side), every refusal, and the drop rules on a connection pane.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

using namespace cvn;
using cvn::test::PromptReply;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::VendorServer;
using cvn::test::WindowSetup;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
const std::string BUCKET = "photos";
// The refusals are read from the window's own constants, so these tests check which refusal
// appears, not its wording.
const QString WRITE_ACCESS = QString::fromUtf8(CONNECTION_WRITE_ACCESS_FIRST);
const QString OPEN_A_BUCKET = QString::fromUtf8(CONNECTION_OPEN_A_BUCKET_FIRST);

}  // namespace

// The macro needs global scope, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(cvn::ConnectionFields)

namespace {

using DragStep = std::function<void(const QMimeData& mime, QObject* source)>;

// A local folder in the left pane and a connection to the vendor's "photos"
// bucket (holding notes.txt and 2024/deep.txt) in the right one, writable
// unless `changes` say otherwise. A pane drag runs `during` in place of the
// system's drag loop.
struct ConnectionPanes {
    // All buckets is B2's alone. `free` is what every drive has free: by
    // default room for any staging, whatever the machine's disk.
    // `account`: the built-in cloud's, none by default.
    explicit ConnectionPanes(const ConnectionFields& changes = {}, qint64 free = qint64(1) << 50,
                             const cloud::AccountSettings& account = {})
        : vendor(changes.value(QStringLiteral("all_buckets")) == QLatin1String("true") ? QStringLiteral("b2")
                                                                                       : QStringLiteral("s3")),
          panes(setup(changes, free, account))
    {
        // The store gives the connection its id while the window is being built, so it can be read
        // only now.
        id = window()->connection_store().entries()->first().id;
    }

    // Runs while `panes` is being initialised, so it may use just the members declared before it:
    // `during` and `vendor`.
    WindowSetup setup(const ConnectionFields& changes, qint64 free, const cloud::AccountSettings& account)
    {
        // Both objects are stored before the window exists, so its first listing of the bucket
        // already shows them.
        vendor.server().put_object(BUCKET, "notes.txt", "hello");
        vendor.server().put_object(BUCKET, "2024/deep.txt", "deep");
        ConnectionFields settings = vendor.settings();
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        // Applied last, so a row's field wins over the vendor's settings and over read_write. For
        // example, {"access_mode", "read_only"} makes the connection read-only.
        for (const auto& [name, value] : changes.fields())
            settings.set(name, value);
        WindowSetup made;
        made.account = account;
        made.connection_client_options = vendor.client_options();
        made.connections = {{settings, vendor.keys()}};
        made.free_space = [free](const QString&) { return free; };
        // The lambda shares ownership of the step instead of copying it, so a test can assign
        // `*panes.during` after the window is built and still have it used. While the step is
        // empty, a drag does nothing.
        made.run_drag = [step = during](QDrag& drag) {
            if (*step)
                (*step)(*drag.mimeData(), drag.source());
        };
        return made;
    }

    TestWindow& window() { return panes.window(); }
    // Call this after the local files are made: it lists the left pane again, opens the connection
    // on the right and, if given a path, goes into that folder. It stops with false at the first
    // step that fails.
    bool show(const QString& path = {})
    {
        if (!panes.relist())
            return false;
        window()->switch_location(RIGHT, connection_location_id(id));
        if (!window().settle())
            return false;
        return path.isEmpty() || test::open_folder(window(), RIGHT, path);
    }
    // Copies (or cuts) `names` of `from` and pastes them into the other pane.
    void paste(PaneId from, const QStringList& names, bool cut = false)
    {
        // The number selected must equal the number of names, so a misspelt or unlisted name is
        // reported here instead of as a wrong transfer later.
        QCOMPARE(test::select(*window(), from, names), names.size());
        if (cut)
            window()->cut_selection(from);
        else
            window()->copy_selection(from);
        // The target is the other pane at whatever folder it shows. The call returns while the
        // action may still be running, so follow it with idle() before looking at results.
        window()->paste_into(from == LEFT ? RIGHT : LEFT);
    }
    // Every action ended and both panes listed again.
    bool idle()
    {
        // The wait runs the event loop for up to 30 seconds until no cloud action is busy. The
        // panes are settled only after that, since the end of an action is what makes them list
        // again.
        return QTest::qWaitFor([this] { return !window()->cloud_actions().busy(); }, 30000) && window().settle();
    }
    QString status() { return window()->status_label->text(); }
    QByteArray object(const std::string& key)
    {
        // A missing object gives an empty array, the same as an object without content, so the
        // tests store content that is not empty.
        const auto found = vendor.server().object(BUCKET, key);
        return found ? QByteArray::fromStdString(found->data) : QByteArray();
    }
    QStringList keys()
    {
        QStringList found;
        for (const std::string& key : vendor.server().keys(BUCKET))
            found.append(QString::fromStdString(key));
        return found;
    }
    QString problems() { return panes.window().prompts().problems().join(QStringLiteral("; ")); }

    // Must stay the first member: setup() copies this pointer while `panes` is initialised.
    // `vendor` has to come before `panes` for the same reason, as its server and keys go into the
    // window's setup.
    std::shared_ptr<DragStep> during = std::make_shared<DragStep>();
    VendorServer vendor;
    TwoFolders panes;
    QString id;
};

QByteArray read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a text of its own, so it is not mistaken for an empty
    // file when a comparison fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The keys of `keys` below a Trash folder at their top, or at the top of
// their bucket, and the others.
std::pair<QStringList, QStringList> split_at_trash(const QStringList& keys)
{
    // The first list takes the keys that begin with the Trash folder, the second the rest, each in
    // its given order: "pics/a.jpg" goes to the second. A Trash folder deeper down in a key does
    // not count.
    std::pair<QStringList, QStringList> split;
    for (const QString& key : keys)
        (key.startsWith(QLatin1String(".wayfold-trash/")) ? split.first : split.second).append(key);
    return split;
}

// The content of the local Trash entry of `name`, or empty without one.
QByteArray in_local_trash(const QString& name)
{
    const QDir trash(LocalProvider::trash_root());
    // An entry's file name ends in "-" and the original name, with something of its own in front,
    // so the end is compared. The first match is read; folders are not looked at.
    for (const QString& entry : trash.entryList(QDir::Files))
        if (entry.endsWith(u'-' + name))
            return read(trash.filePath(entry));
    return {};
}

}  // namespace

class TestWayfoldConnectionTransfers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copies_land_either_way_data()
    {
        // `description` is what the window calls the action. It names a single file or folder and
        // gives a count for several, so one local file and one folder become "2 files / folders".
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("description");
        QTest::newRow("a local file to the connection") << true << QStringList{"a.txt"} << "Copying file “a.txt”";
        QTest::newRow("a local folder and a file")
            << true << QStringList{"a.txt", "docs"} << "Copying 2 files / folders";
        QTest::newRow("a connection file to the local disk")
            << false << QStringList{"notes.txt"} << "Copying file “notes.txt”";
        QTest::newRow("a connection folder") << false << QStringList{"2024"} << "Copying folder “2024”";
    }
    void copies_land_either_way()
    {
        QFETCH(bool, upload);
        QFETCH(QStringList, names);
        QFETCH(QString, description);
        ConnectionPanes panes;
        // Both are made before show(), which lists the left pane again; files made later would not
        // be there to select.
        panes.panes.left.make_file("a.txt", "local a");
        panes.panes.left.make_file("docs/inner.txt", "inner");
        QVERIFY(panes.show());

        panes.paste(upload ? LEFT : RIGHT, names);
        // Checked straight after the paste, before the event loop runs again: the copy has gone to
        // the cloud actions, and the queue for other transfers has stayed empty.
        QVERIFY(panes.window()->cloud_actions().busy());
        QVERIFY(panes.window()->transfer_queue().jobs().empty());
        QVERIFY(panes.idle());

        QVERIFY2(panes.problems().isEmpty(), qPrintable(panes.problems()));
        // The status line ends with a full stop and the operation label does not, so the two are
        // compared separately.
        QCOMPARE(panes.status(), description + QStringLiteral(" — completed."));
        QCOMPARE(panes.window()->operation_label->full_text(), description + QStringLiteral(" — completed"));
        if (upload) {
            // A file lands at the bucket's root under its own name, and a folder keeps its name as
            // the start of its keys.
            QCOMPARE(panes.object("a.txt"), QByteArray("local a"));
            if (names.contains("docs"))
                QCOMPARE(panes.object("docs/inner.txt"), QByteArray("inner"));
            // A copy leaves its source alone; the branch below checks the same for the
            // connection's object.
            QCOMPARE(panes.panes.left.read("a.txt"), QByteArray("local a"));
        } else {
            const QString local = panes.panes.left.path();
            if (names.contains("2024"))
                QCOMPARE(read(local + "/2024/deep.txt"), QByteArray("deep"));
            else
                QCOMPARE(read(local + "/notes.txt"), QByteArray("hello"));
            QVERIFY(panes.keys().contains("notes.txt"));
        }
    }

    // The Trash of the side the source was on: the connection's, or the local one.
    void a_cut_ends_in_its_sources_trash()
    {
        ConnectionPanes panes;
        panes.panes.left.make_file("moved-up.txt", "up");
        QVERIFY(panes.show());

        // First direction: out of the connection. The object arrives locally, its key leaves the
        // bucket's root, and a key below the Trash folder holds its name.
        panes.paste(RIGHT, {"notes.txt"}, true);
        QVERIFY(panes.idle());
        QCOMPARE(panes.status(), QStringLiteral("Moving file “notes.txt” — completed."));
        QCOMPARE(panes.panes.left.read("notes.txt"), QByteArray("hello"));
        const QStringList keys = panes.keys();
        QVERIFY2(!keys.contains("notes.txt"), qPrintable(keys.join(", ")));
        QVERIFY2(std::any_of(keys.cbegin(), keys.cend(),
                             [](const QString& key) {
                                 return key.startsWith(QLatin1String(".wayfold-trash/")) && key.contains("notes.txt");
                             }),
                 qPrintable(keys.join(", ")));
        // A finished cut empties the clipboard, so the same move cannot be pasted a second time.
        QVERIFY(!panes.window()->clipboard().entry());

        // Second direction, in the same window: the local source has to leave its folder and turn
        // up, content unchanged, in the local Trash.
        panes.paste(LEFT, {"moved-up.txt"}, true);
        QVERIFY(panes.idle());
        QCOMPARE(panes.object("moved-up.txt"), QByteArray("up"));
        QVERIFY(!panes.panes.left.exists("moved-up.txt"));
        QCOMPARE(in_local_trash("moved-up.txt"), QByteArray("up"));
        QVERIFY2(panes.problems().isEmpty(), qPrintable(panes.problems()));
    }

    // The built-in cloud's bucket "alpha" on the left, the connection on the
    // right: a moved folder lands whole on the other side, its source goes to
    // its own side's Trash and nowhere else, and both panes show it so.
    void a_move_between_the_built_in_cloud_and_a_connection_data()
    {
        QTest::addColumn<bool>("to_connection");
        QTest::newRow("built-in cloud to connection") << true;
        QTest::newRow("connection to built-in cloud") << false;
    }
    void a_move_between_the_built_in_cloud_and_a_connection()
    {
        QFETCH(bool, to_connection);
        // Started before the panes, because the window is built with this account's settings.
        const test::CloudAccountServer cloud(test::S3Backend::s3rver, {"alpha"});
        cloud.put("alpha", "kept.txt", "built-in kept");
        ConnectionPanes panes({}, qint64(1) << 50, cloud.settings());
        // Taken before the folder to be moved is added, so in the direction out of the connection
        // it is the exact list that must remain there.
        const QStringList kept_on_connection = panes.keys();
        // The folder has a file at its top and one in a subfolder, so the move has to keep the
        // nested path as well.
        if (to_connection) {
            cloud.put("alpha", "pics/a.jpg", "AAA");
            cloud.put("alpha", "pics/sub/b.jpg", "BB");
        } else {
            panes.vendor.server().put_object(BUCKET, "pics/a.jpg", "AAA");
            panes.vendor.server().put_object(BUCKET, "pics/sub/b.jpg", "BB");
        }
        QVERIFY(panes.show());
        Wayfold& window = *panes.window();
        // The left pane starts at the local folder. It has to reach the account's bucket list
        // first, since a bucket is opened from there.
        window.switch_location(LEFT, QStringLiteral("cloud"));
        QVERIFY(panes.window().settle());
        QVERIFY(test::open_folder(panes.window(), LEFT, QStringLiteral("alpha")));
        const PaneId from = to_connection ? LEFT : RIGHT;
        const PaneId to = to_connection ? RIGHT : LEFT;
        // Both preconditions are checked, so that the opposite result at the end can only come
        // from the move.
        QVERIFY(test::shown_names(window, from).contains("pics"));
        QVERIFY(!test::shown_names(window, to).contains("pics"));

        panes.paste(from, {"pics"}, true);
        QVERIFY(panes.idle());
        QVERIFY2(panes.problems().isEmpty(), qPrintable(panes.problems()));
        QCOMPARE(panes.status(), QStringLiteral("Moving folder “pics” — completed."));

        // Each side's keys are split into Trash and the rest, after which the four lists are
        // picked by direction: landed on the target, trashed at the source, and the target's
        // Trash.
        const auto [cloud_trash, cloud_rest] = split_at_trash(cloud.keys("alpha"));
        const auto [connection_trash, connection_rest] = split_at_trash(panes.keys());
        const QStringList moved{"pics/a.jpg", "pics/sub/b.jpg"};
        const QStringList& landed = to_connection ? connection_rest : cloud_rest;
        for (const QString& key : moved)
            QVERIFY2(landed.contains(key), qPrintable(landed.join(", ")));
        const QStringList& source_trash = to_connection ? cloud_trash : connection_trash;
        const QStringList& target_trash = to_connection ? connection_trash : cloud_trash;
        for (const QString& key : moved) {
            // The slash in front of the key makes the comparison start at a whole path part, so
            // "mypics/a.jpg" would not pass for "pics/a.jpg". The count must be exactly one: zero
            // means the source was lost, two that it was trashed twice.
            const auto in_trash = std::count_if(source_trash.cbegin(), source_trash.cend(),
                                                [&](const QString& trashed) { return trashed.endsWith(u'/' + key); });
            QVERIFY2(in_trash == 1, qPrintable(source_trash.join(", ")));
        }
        // Moving must not use the target's Trash as a stopover or leave copies there.
        QVERIFY2(target_trash.isEmpty(), qPrintable(target_trash.join(", ")));
        // What remains at the source must be exactly what was there besides the moved folder:
        // kept.txt in the account, or the earlier list on the connection.
        QCOMPARE(to_connection ? cloud_rest : connection_rest,
                 to_connection ? QStringList{"kept.txt"} : kept_on_connection);
        QCOMPARE(to_connection ? panes.object("pics/sub/b.jpg") : cloud.get("alpha", "pics/sub/b.jpg"),
                 QByteArray("BB"));
        QCOMPARE(to_connection ? panes.object("pics/a.jpg") : cloud.get("alpha", "pics/a.jpg"), QByteArray("AAA"));

        // The stored objects are right by now; these last two checks are about the panes having
        // been listed again after the move.
        QVERIFY2(!test::shown_names(window, from).contains("pics"), qPrintable(test::shown_names(window, from).join(", ")));
        QVERIFY2(test::shown_names(window, to).contains("pics"), qPrintable(test::shown_names(window, to).join(", ")));
    }

    // Each refusal in the status line before anything runs; the controls
    // show the same setup passing where it may.
    void refusals_write_nothing_data()
    {
        QTest::addColumn<ConnectionFields>("changes");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("refusal");
        // The rows differ from the writable default just in these fields. Listing all buckets goes
        // together with an empty bucket name, which leaves the pane at the bucket list.
        const ConnectionFields read_only{{"access_mode", "read_only"}};
        const ConnectionFields all_buckets{{"all_buckets", "true"}, {"bucket", ""}};
        QTest::newRow("a read-only target") << read_only << false << true << false << WRITE_ACCESS;
        QTest::newRow("a disconnected target") << ConnectionFields() << true << true << false << WRITE_ACCESS;
        QTest::newRow("a read-only source of a move") << read_only << false << false << true << WRITE_ACCESS;
        // An empty refusal marks the control: the same read-only connection refuses to be the
        // source of a move, yet it may be copied from, since a copy writes nothing to it.
        QTest::newRow("control: a copy out of a read-only connection") << read_only << false << false << false << "";
        QTest::newRow("the bucket list as target") << all_buckets << false << true << false << OPEN_A_BUCKET;
        QTest::newRow("a bucket of the bucket list as source") << all_buckets << false << false << false << OPEN_A_BUCKET;
    }
    void refusals_write_nothing()
    {
        QFETCH(ConnectionFields, changes);
        QFETCH(bool, disconnect);
        QFETCH(bool, upload);
        QFETCH(bool, cut);
        QFETCH(QString, refusal);
        ConnectionPanes panes(changes);
        panes.panes.left.make_file("a.txt", "local a");
        QVERIFY(panes.show());
        // Taken before the paste, so that any key written despite the refusal shows up as a
        // difference.
        const QStringList before = panes.keys();
        // Done after the pane has opened, so the pane still shows the connection at the moment of
        // the paste.
        if (disconnect)
            panes.window()->disconnect_cloud_connection(panes.id);
        const bool bucket_list = changes.value(QStringLiteral("all_buckets")) == QLatin1String("true");

        // The name must be one the source pane lists: a.txt locally, the bucket itself at the
        // bucket list, and notes.txt inside the bucket.
        panes.paste(upload ? LEFT : RIGHT, {upload ? "a.txt" : bucket_list ? "photos" : "notes.txt"}, cut);
        if (refusal.isEmpty()) {
            QVERIFY(panes.idle());
            QCOMPARE(panes.panes.left.read("notes.txt"), QByteArray("hello"));
            return;
        }
        // Read without waiting, as the refusal has to be there when the paste returns and nothing
        // may have been started.
        QCOMPARE(panes.status(), refusal);
        QVERIFY(!panes.window()->cloud_actions().busy());
        QVERIFY(panes.window()->transfer_queue().jobs().empty());
        // Gives anything started by mistake the time to finish before the contents of both sides
        // are compared.
        QVERIFY(panes.idle());
        QCOMPARE(panes.keys(), before);
        QCOMPARE(test::entries(panes.panes.left.path()), QStringList{"a.txt"});
        // These refusals belong in the status line; a dialog box would be recorded here.
        QVERIFY(panes.window().prompts().records().isEmpty());
    }

    // While the server holds the upload: a second transfer waits its turn
    // (refused), and the panel's Cancel ends the held one at once, quietly.
    void one_transfer_at_a_time_and_cancel_stops_it()
    {
        ConnectionPanes panes;
        panes.panes.left.make_file("a.txt", "local a");
        panes.panes.left.make_file("b.txt", "local b");
        QVERIFY(panes.show());
        Wayfold& window = *panes.window();
        // In place before the paste, so the upload's first PUT is caught and the action stays busy
        // for as long as the test needs.
        test::HeldRequests held(panes.vendor.server(), {.method = "PUT"});
        panes.paste(LEFT, {"a.txt"});
        // Once the server has the request, the first transfer is certainly under way, and the
        // second paste meets a busy runner.
        QVERIFY(held.wait_for(1));

        panes.paste(LEFT, {"b.txt"});
        // This refusal comes as a box instead of a status text. The count is compared again at the
        // end to show that the cancel added none.
        QCOMPARE(panes.window().prompts().records().size(), qsizetype(1));
        QCOMPARE(panes.window().prompts().records().first().text,
                 QString::fromLatin1(CloudActionRunner::BUSY));

        QElapsedTimer cancelled;
        cancelled.start();
        window.btn_cancel_process->click();
        // The wait allows five seconds, but the measured time must stay under 1.5, so a cancel
        // that merely waits for some timeout is noticed.
        QVERIFY(QTest::qWaitFor([&] { return !window.cloud_actions().busy(); }, 5000));
        QVERIFY2(cancelled.elapsed() < 1500, qPrintable(QString::number(cancelled.elapsed())));
        // The abandoned request never applies, as after a stall that did not end.
        held.drop();
        QVERIFY(panes.idle());
        QCOMPARE(panes.status(), QString::fromLatin1(CloudActionWorker::CANCELLED_TEXT));
        // The label still names the first transfer, so the refused second one has not replaced its
        // description.
        QCOMPARE(window.operation_label->full_text(), QStringLiteral("Copying file “a.txt” — stopped"));
        // No box beyond the refusal of the second transfer.
        QCOMPARE(panes.window().prompts().records().size(), qsizetype(1));
        // Neither the cancelled upload nor the refused one may leave an object behind.
        QVERIFY(!panes.keys().contains("a.txt"));
        QVERIFY(!panes.keys().contains("b.txt"));
    }

    // The window's own measure of free space decides the staging headroom.
    void a_staged_copy_keeps_the_headroom_the_window_measures()
    {
        // The window is told that 20 GiB are free, which is 20 × 2^30 bytes and exactly the
        // headroom to be kept. Even the five bytes of notes.txt would go below it, so the copy is
        // refused whatever the real disk holds.
        ConnectionPanes panes({}, qint64(20) << 30);
        QVERIFY(panes.show());
        panes.paste(RIGHT, {"notes.txt"});
        QVERIFY(panes.idle());
        const QList<test::PromptRecord> boxes = panes.window().prompts().records();
        QCOMPARE(boxes.size(), qsizetype(1));
        QCOMPARE(boxes.first().title, QStringLiteral("Cloud operation"));
        QCOMPARE(boxes.first().text,
                 QStringLiteral("Not enough free disk space for this transfer while retaining 20 GiB headroom."));
        // The refusal has to come before anything is written into the target folder.
        QVERIFY(test::entries(panes.panes.left.path()).isEmpty());
    }

    // At the bucket list, a search result lying inside a bucket passes as a
    // source, found by its own path.
    void a_search_result_inside_a_bucket_is_copied_from_its_own_path()
    {
        ConnectionPanes panes({{"all_buckets", "true"}, {"bucket", ""}});
        QVERIFY(panes.show());
        // The result shows the name deep.txt, while its path begins with the bucket. The copy must
        // take bucket and key from that path, as the pane's own folder, the bucket list, names no
        // bucket.
        test::show_search_results(*panes.window(), RIGHT, {{"deep.txt", "photos/2024/deep.txt"}});
        panes.paste(RIGHT, {"deep.txt"});
        QVERIFY(panes.idle());
        QVERIFY2(panes.problems().isEmpty(), qPrintable(panes.problems()));
        // The file lands directly in the target folder; the folders on the way to the result are
        // not recreated.
        QCOMPARE(panes.panes.left.read("deep.txt"), QByteArray("deep"));
    }

    // An empty `onto` means a drop on the pane and not on a row. An empty `refusal` means the drop
    // is accepted, and `lands_as` is then the key expected in the "photos" bucket.
    void drops_onto_a_connection_pane_data()
    {
        QTest::addColumn<ConnectionFields>("changes");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("lands_as");
        const ConnectionFields all_buckets{{"all_buckets", "true"}, {"bucket", ""}};
        QTest::newRow("read-only") << ConnectionFields{{"access_mode", "read_only"}} << false << "" << DROP_CONNECTION_READ_ONLY
                                   << "";
        QTest::newRow("disconnected") << ConnectionFields() << true << "" << DROP_CONNECTION_READ_ONLY << "";
        QTest::newRow("the bucket list") << all_buckets << false << "" << DROP_BUCKET_LIST << "";
        // The same pane that refuses a drop on its background takes one on a bucket's row, because
        // the row names the bucket to write into.
        QTest::newRow("a bucket row of the bucket list") << all_buckets << false << "photos" << "" << "a.txt";
        QTest::newRow("a writable single bucket's root") << ConnectionFields() << false << "" << "" << "a.txt";
        QTest::newRow("a folder row") << ConnectionFields() << false << "2024" << "" << "2024/a.txt";
    }
    void drops_onto_a_connection_pane()
    {
        QFETCH(ConnectionFields, changes);
        QFETCH(bool, disconnect);
        QFETCH(QString, onto);
        QFETCH(QString, refusal);
        QFETCH(QString, lands_as);
        ConnectionPanes panes(changes);
        panes.panes.left.make_file("a.txt", "dropped");
        QVERIFY(panes.show());
        // The local file is already there and the pane is open, so the drop meets a pane whose
        // connection has just gone.
        if (disconnect)
            panes.window()->disconnect_cloud_connection(panes.id);
        Wayfold& window = *panes.window();

        bool accepted = false;
        *panes.during = [&](const QMimeData& mime, QObject* source) {
            // The row's centre is worked out during the drag, from the table as it is shown at
            // that moment.
            const std::optional<QPoint> at =
                onto.isEmpty() ? std::nullopt : std::optional(test::row_centre(window, RIGHT, onto));
            // The drop is handled even when it is not acceptable, so the refused rows also prove
            // that handling writes nothing and puts the reason in the status line.
            accepted = window.can_accept_pane_drop(RIGHT, mime, source, at);
            window.handle_pane_drop(RIGHT, mime, source, at);
        };
        QCOMPARE(test::select(window, LEFT, {"a.txt"}), 1);
        // This is where the step above runs, in place of the system's drag loop, so `accepted` is
        // set when the call returns.
        window.start_custom_drag(*window.table(LEFT));
        // Events queued during the drop are handled here, before idle() asks whether an action is
        // busy.
        QCoreApplication::processEvents();
        QVERIFY(panes.idle());

        // An empty refusal and an accepted drop must go together; either one without the other
        // fails.
        QCOMPARE(accepted, refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(panes.object(lands_as.toStdString()), QByteArray("dropped"));
        } else {
            QCOMPARE(panes.status(), refusal);
            QVERIFY(!panes.keys().contains("a.txt"));
        }
        // Holds for refused and accepted drops alike: dropping on a connection copies, and the
        // local file stays.
        QCOMPARE(panes.panes.left.read("a.txt"), QByteArray("dropped"));
    }

    // Without an upload given to it, the window uploads into the connection itself.
    void the_menus_uploads_are_on_and_upload_for_real()
    {
        ConnectionPanes panes;
        const QString one = panes.panes.left.make_file("pick/one.txt", "1");
        const QString two = panes.panes.left.make_file("pick/two.txt", "2");
        panes.panes.left.make_file("pick/sub/three.txt", "3");
        // The pane is inside "2024", so the expected keys below all begin with that folder.
        QVERIFY(panes.show("2024"));
        Wayfold& window = *panes.window();
        QStringList enabled;
        // The point lies outside the pane, so no row is under it. The result is optional, and a
        // missing menu has to fail before the loop reads from it.
        const std::optional<QList<CloudMenuEntry>> entries = window.cloud_menu_entries(RIGHT, {-1, -1});
        QVERIFY(entries);
        for (const CloudMenuEntry& entry : *entries)
            if (entry.enabled)
                enabled.append(entry.text);
        QVERIFY2(enabled.contains("Upload files…") && enabled.contains("Upload folder…"), qPrintable(enabled.join(", ")));

        // The reply is scripted before the command, because the command asks for the paths while
        // it runs.
        panes.window().prompts().script(PromptReply::paths({one, two}));
        window.run_cloud_menu_command(RIGHT, CloudMenuCommand::upload_files);
        QVERIFY(panes.idle());
        QCOMPARE(panes.status(), QStringLiteral("Uploading 2 file(s) — completed."));
        // Chosen files lose their local parent folder: pick/one.txt is stored as 2024/one.txt.
        QCOMPARE(panes.object("2024/one.txt"), QByteArray("1"));
        QCOMPARE(panes.object("2024/two.txt"), QByteArray("2"));

        panes.window().prompts().script(PromptReply::path(panes.panes.left.path("pick")));
        window.run_cloud_menu_command(RIGHT, CloudMenuCommand::upload_folder);
        QVERIFY(panes.idle());
        QCOMPARE(panes.status(), QStringLiteral("Uploading folder “pick” — completed."));
        // A chosen folder keeps its own name and what lies below it, so pick/sub/three.txt becomes
        // 2024/pick/sub/three.txt.
        QCOMPARE(panes.object("2024/pick/sub/three.txt"), QByteArray("3"));
        QVERIFY2(panes.problems().isEmpty(), qPrintable(panes.problems()));
    }
};

CVN_TEST_MAIN(TestWayfoldConnectionTransfers)
#include "tst_wayfold_connection_transfers.moc"
