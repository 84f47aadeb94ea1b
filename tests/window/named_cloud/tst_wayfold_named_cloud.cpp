// A writable connection's pane in the window, against our S3 test server:
// the menu's name checks and their results, per-item Trash commands, the
// purge question, View Cloud Trash, a disconnected pane's reconnect dialog,
// the Actions menu's Trash commands over every connection, and pictures of
// the menus, the purge question and a stalled large upload.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "support/fakes/blocking_gate.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/file_commands_fixture.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "app/wayfold_app.h"
#include "cvn/ui/message_box_prompts.h"
#include "storage/connections/object_write_limits.h"
#include "support/s3/held_requests.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/named_cloud/cloud_action_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>

#include <chrono>
#include <functional>

using namespace cvn;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TestWindow;
using cvn::test::VendorServer;
using cvn::test::WindowSetup;

// Lets a PromptReply travel through a QtTest data column;
// uploads_go_through_the_windows_upload_data() has one. It stands outside the anonymous namespace
// because the macro specialises a Qt template at global scope, and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(cvn::test::PromptReply)

namespace {

// The connection under test is shown in this pane. The left pane matters only in the large upload
// test, where it holds the local source folder.
constexpr PaneId RIGHT = PaneId::Right;
const std::string BUCKET = "photos";
// Shared by the new-folder and the rename tests, so both commands are held to the same wording
// when they refuse a name.
const QString INVALID_NAME = QStringLiteral("Enter one file or folder name.");

// A window whose store holds a writable connection to the vendor's
// "photos" bucket (with `changes`), shown in the right pane; `adjust` has the
// last word on the window's setup.
struct Writable {
    // The order here matters: the server runs first, then gets notes.txt, and the window is built
    // last, so its first listing already finds the file. Everything the window needs has to be in
    // `setup` before TestWindow is made.
    explicit Writable(const QString& kind = QStringLiteral("s3"), const ConnectionFields& changes = {},
                      CloudUpload upload = {}, const std::function<void(WindowSetup&)>& adjust = {})
        : vendor(kind)
    {
        vendor.server().put_object(BUCKET, "notes.txt", "hello");
        ConnectionFields settings = vendor.settings();
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        // Applied after access_mode, so a test's own fields win over the defaults. The all-buckets
        // rows rely on this to blank the bucket the vendor's settings may name.
        for (const auto& [name, value] : changes.fields())
            settings.set(name, value);
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{settings, vendor.keys()}};
        setup.upload_paths = std::move(upload);
        if (adjust)
            adjust(setup);
        window = std::make_unique<TestWindow>(setup);
        // The setup saves one connection, so the first entry is it. The id is kept as a copy, so a
        // test that saves a second connection later still addresses this one.
        id = (*window)->connection_store().entries()->first().id;
    }

    Wayfold& operator*() const { return **window; }
    Wayfold* operator->() const { return window->operator->(); }
    test::FakePrompts& prompts() const { return window->prompts(); }

    // Opens the connection, not the widget: `window.show()` is this method, while `window->show()`
    // reaches the Wayfold widget and puts it on screen. An empty path leaves the pane at the
    // connection's root. It settles before the switch as well as after, so startup listings do not
    // mix with the new one. The result must be checked, since a failed step returns early.
    bool show(const QString& path = {}) const
    {
        if (!window->settle())
            return false;
        (*window)->switch_location(RIGHT, connection_location_id(id));
        if (!window->settle())
            return false;
        return path.isEmpty() || test::open_folder(*window, RIGHT, path);
    }
    // Every action ended and both panes listed again.
    bool idle() const
    {
        // qWaitFor keeps the event loop running, which the worker's end needs in order to reach
        // the window. Only once nothing is busy does settle() wait for the listings that the ended
        // action set off.
        return QTest::qWaitFor([this] { return !(*window)->cloud_actions().busy(); }, 30000) && window->settle();
    }
    // Answers must be scripted before this call, since the command asks its questions on the way.
    // True means that the work ended in time, not that it succeeded; tests look at problems(), the
    // records or the server's keys for that.
    bool run(CloudMenuCommand command) const
    {
        (*window)->run_cloud_menu_command(RIGHT, command);
        return idle();
    }
    // Runs the command while something else holds the rule; true when an action started.
    bool run_while_busy(CloudMenuCommand command) const
    {
        // The runner's current worker is compared by pointer before and after: a refused command
        // leaves the same one in place. Nothing is waited for here, because the thing holding the
        // rule is still running.
        const CloudActionWorker* before = (*window)->cloud_actions().action_worker();
        (*window)->run_cloud_menu_command(RIGHT, command);
        return (*window)->cloud_actions().action_worker() != before;
    }
    std::vector<std::string> keys() { return vendor.server().keys(BUCKET); }
    bool has(const std::string& key) { return vendor.server().object(BUCKET, key).has_value(); }
    // Counts logged requests other than GET and HEAD over the server's whole life, including those
    // made while a test prepares its data. Tests therefore take the number just before the command
    // and compare it afterwards, rather than expecting zero.
    int writes()
    {
        int count = 0;
        // The comparison is a bool added as 0 or 1.
        for (const test::LoggedRequest& request : vendor.server().requests())
            count += request.method != "GET" && request.method != "HEAD";
        return count;
    }
    QString problems() const { return prompts().problems().join(QStringLiteral("; ")); }

    // Declared before `window`, so it is built first and destroyed last: the window can still
    // reach its server while it is being torn down.
    VendorServer vendor;
    std::unique_ptr<TestWindow> window;
    QString id;
};

// Runs the calling test function again on a virtual display; true when this
// process is that run and should take the pictures.
bool on_virtual_display(const char* function)
{
    // This is the child run. The application gets the program's own preparation here, so that the
    // pictures show what a user would see.
    if (test::on_x_display()) {
        prepare_application(*qApp);
        return true;
    }
    // The parent run starts this same program for the one function and then returns false, so its
    // caller leaves without taking pictures. `function` must therefore be the exact name of the
    // calling slot.
    const test::ChildRun run = test::run_under_virtual_display(QLatin1String(function));
    // qFail is called directly because QFAIL contains a bare return, which a function returning
    // bool cannot have. The child's output becomes the failure text; otherwise its failed checks
    // would be lost.
    if (!run.ok)
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
    return false;
}

// Opens the pane's menu on the row `name` and saves a picture of it as `shot`.
QImage shoot_menu(Wayfold& window, const QString& name, const QString& shot)
{
    QImage picture;
    // Set before the menu opens, because context_menu() does not come back until the menu is
    // closed; the timer fires inside the menu's own event loop. If no menu is up by then, the
    // picture stays null, and callers check for that.
    QTimer::singleShot(200, [&picture, shot] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            picture = test::save_screenshot(*menu, shot);
            // Ends the menu's event loop, so that context_menu() below can return.
            menu->close();
        }
    });
    window.context_menu(RIGHT, test::row_centre(window, RIGHT, name));
    return picture;
}

// `shown` draws `text` whole on one line and lies inside `box`.
void check_whole(const QWidget& box, const QWidget& shown, const QString& text)
{
    // Measures the text with the widget's own font against the space inside its margins, so a
    // label that is on screen but clipped still fails.
    QVERIFY2(shown.fontMetrics().horizontalAdvance(text) <= shown.contentsRect().width(),
             qPrintable(QStringLiteral("“%1” is cut").arg(text)));
    // The widget's rectangle is mapped into the coordinates of `box`, which has to be one of its
    // ancestors for mapTo to work. A failed check returns from this helper only, so callers look
    // at currentTestFailed() before going on.
    QVERIFY2(box.rect().contains(QRect(shown.mapTo(&box, QPoint(0, 0)), shown.size())),
             qPrintable(QStringLiteral("“%1” leaves the panel").arg(text)));
}

// The tool tip on screen, or none.
QWidget* shown_tool_tip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt keeps its tool tip widget's class private, so it can only be found by class name
        // among the top-level windows. The visibility check matters because a hidden tip may
        // linger for a while.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

QStringList menu_texts(const std::optional<QList<CloudMenuEntry>>& entries)
{
    QStringList texts;
    // No menu at all and a menu without entries both come out as an empty list. A test that must
    // tell them apart looks at the optional itself, as the disconnected pane's test does.
    for (const CloudMenuEntry& entry : entries.value_or(QList<CloudMenuEntry>()))
        texts.append(entry.text);
    return texts;
}

}  // namespace

// Each test builds its own window, and with Writable its own server too, so the slots share no
// state and can run alone or in any order. A slot ending in _data supplies the rows for the slot
// it is named after.
class TestWayfoldNamedCloud : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_new_folder_name_is_one_name_data()
    {
        // The rows cover three outcomes: refused with a warning, dropped without a word, and
        // created. `marker` is the key expected on the server, and an empty one means that nothing
        // may be written.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::string>("marker");
        QTest::newRow("a slash") << std::optional<QString>("a/b") << true << std::string();
        QTest::newRow("a backslash") << std::optional<QString>("a\\b") << true << std::string();
        QTest::newRow("dot") << std::optional<QString>(".") << true << std::string();
        QTest::newRow("dot dot") << std::optional<QString>("..") << true << std::string();
        // The spaces show that the name is trimmed before it is compared with the reserved one;
        // otherwise this spelling would slip past the check.
        QTest::newRow("the Trash's name") << std::optional<QString>(" .wayfold-trash ") << true << std::string();
        QTest::newRow("cancelled") << std::optional<QString>() << false << std::string();
        // Blank after trimming counts as a cancel and not as an invalid name, so no warning
        // follows.
        QTest::newRow("empty") << std::optional<QString>("   ") << false << std::string();
        // The name is trimmed to “x” and the folder is stored as a marker object whose key ends in
        // a slash, hence “x/”.
        QTest::newRow("spaces around it") << std::optional<QString>(" x ") << false << std::string("x/");
    }
    void a_new_folder_name_is_one_name()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(bool, refused);
        QFETCH(std::string, marker);
        Writable window;
        QVERIFY(window.show());
        window.prompts().script(answer ? PromptReply::text(*answer) : PromptReply::cancel());
        // Taken after the pane is listed and before the command, so the difference is the
        // command's own doing.
        const int writes = window.writes();
        QVERIFY(window.run(CloudMenuCommand::create_folder));
        const QList<PromptRecord>& boxes = window.prompts().records();
        QCOMPARE(boxes.first().title, QStringLiteral("Cloud folder"));
        QCOMPARE(boxes.first().text, QStringLiteral("Name:"));
        if (refused) {
            // The first box asked for the name, and the second is the refusal. A third would mean
            // that the command asked again.
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.at(1).kind, PromptRecord::Kind::Warning);
            QCOMPARE(boxes.at(1).title, QStringLiteral("Invalid name"));
            QCOMPARE(boxes.at(1).text, INVALID_NAME);
        } else {
            QCOMPARE(boxes.size(), 1);
        }
        // Covers the refused rows as well as the cancelled and the blank one: in each of them not
        // a single writing request may have reached the server.
        if (marker.empty()) {
            QCOMPARE(window.writes(), writes);
            return;
        }
        QVERIFY(window.has(marker));
        QCOMPARE(window->status_label->text(), QStringLiteral("Creating folder “x” — completed."));
        QVERIFY2(window.problems().isEmpty(), qPrintable(window.problems()));
    }

    void rename_moves_the_item_and_says_so()
    {
        Writable window;
        QVERIFY(window.show());
        test::pick(*window, RIGHT, QStringLiteral("notes.txt"));
        // The new name looks like markup on purpose. It is a legal object name, and any place that
        // treated it as rich text would swallow the “<b>”.
        window.prompts().script(PromptReply::text(QStringLiteral("<b>memo.txt")));
        QVERIFY(window.run(CloudMenuCommand::rename));
        QVERIFY2(window.problems().isEmpty(), qPrintable(window.problems()));
        QCOMPARE(window.prompts().records().first().initial, QStringLiteral("notes.txt"));
        // Both halves are needed: a copy that forgot to delete the original would pass the second
        // check alone.
        QVERIFY(!window.has("notes.txt"));
        QVERIFY(window.has("<b>memo.txt"));
        // Read as text in the status line and its tool tip.
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Renaming “notes.txt” to “<b>memo.txt” — completed."));
        QCOMPARE(window->status_label->textFormat(), Qt::PlainText);
        // A tool tip has no plain text setting and guesses the format from its content, so here
        // the name must arrive escaped.
        QVERIFY(window->status_label->toolTip().contains(QStringLiteral("&lt;b&gt;memo.txt")));
        QVERIFY2(window.problems().isEmpty(), qPrintable(window.problems()));
    }

    // Renamed, the Trash would be a plain folder and every entry lost to it.
    void the_trash_itself_is_not_renamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ConnectionFields>("changes");
        QTest::addColumn<QString>("root");
        QTest::newRow("one bucket") << "s3" << ConnectionFields() << "";
        // With all buckets the first path part is the bucket, so the Trash lies inside “photos”
        // and not at the connection's root. The name check has to recognise it at that depth too.
        QTest::newRow("all buckets") << "b2" << ConnectionFields{{"all_buckets", "true"}, {"bucket", ""}} << "photos";
    }
    void the_trash_itself_is_not_renamed()
    {
        QFETCH(QString, kind);
        QFETCH(ConnectionFields, changes);
        QFETCH(QString, root);
        Writable window(kind, changes);
        // Trashing a file is what brings the Trash folder into being. It happens before the pane
        // is opened, so the first listing already has the row to pick.
        QVERIFY(window->connection_store().provider(window.id)->trash(
            join_provider_path({root, QStringLiteral("notes.txt")})));
        QVERIFY(window.show(root));
        test::pick(*window, RIGHT, QStringLiteral(".wayfold-trash"));
        // The point {-1, -1} lies on no row, so the menu is built from the present selection
        // rather than from a click.
        const std::optional<QList<CloudMenuEntry>> entries = window->cloud_menu_entries(RIGHT, {-1, -1});
        // The entry is still offered on the Trash; the refusal comes only when the command runs.
        QVERIFY(menu_texts(entries).contains(QStringLiteral("Rename…")));
        const int writes = window.writes();
        QVERIFY(window.run(CloudMenuCommand::rename));
        // One box in all: the warning appears in place of the question, so no new name is ever
        // asked for. No answer is scripted for that reason.
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Invalid name"));
        QCOMPARE(window.prompts().records().first().text, INVALID_NAME);
        QCOMPARE(window.writes(), writes);
    }

    // The second of three is gone when its turn comes: the first stays in
    // Trash, the third is not touched, one box says why.
    void per_item_trash_stops_at_the_first_failure()
    {
        Writable window;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            window.vendor.server().put_object(BUCKET, name, name);
        QVERIFY(window.show());
        QCOMPARE(test::select(*window, RIGHT, {"a.txt", "b.txt", "c.txt"}), 3);
        // Removed behind the window's back, after the rows were selected. The pane still lists
        // b.txt, so the command takes it on as the second of three and finds it missing.
        window.vendor.server().delete_object(BUCKET, "b.txt");
        window.prompts().script(PromptReply::answer(ui::Answer::Yes));
        // Holds the first request made from here on, which freezes the action on a.txt. Without it
        // the first status text could be gone before the test reads it.
        test::HeldRequests held(window.vendor.server(), {.nth = 1});
        window->run_cloud_menu_command(RIGHT, CloudMenuCommand::move_to_trash);
        QVERIFY(held.wait_for(1));
        QTRY_COMPARE(window->status_label->text(), QStringLiteral("Moving to Cloud Trash: “a.txt” (1/3)"));
        // Attached while a.txt is held, so its own progress text is already past and the spy sees
        // only what follows.
        QSignalSpy later(window->cloud_actions().action_worker(), &CloudActionWorker::progress);
        held.release();
        QVERIFY(window.idle());

        const PromptRecord question = window.prompts().records().first();
        QCOMPARE(question.title, QStringLiteral("Cloud Trash"));
        QCOMPARE(question.text, QStringLiteral("Move selected files to Cloud Trash?"));
        QCOMPARE(question.default_button, QStringLiteral("No"));
        // One further text, for b.txt. A second would be “c.txt” (3/3) and would prove that the
        // loop went on after the failure.
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.at(0).at(0).toString(), QStringLiteral("Moving to Cloud Trash: “b.txt” (2/3)"));
        QVERIFY(!window.has("a.txt"));
        QVERIFY(window.has("c.txt"));
        QCOMPARE(window.prompts().records().size(), 2);
        const PromptRecord box = window.prompts().records().at(1);
        QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Cloud operation"));
        // The reason is the server's and may vary, so the test asks only that the box and the
        // status line agree on it.
        QCOMPARE(box.text, window->status_label->text());
    }

    void purging_twelve_names_eight_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps them") << false;
        QTest::newRow("Yes purges them") << true;
    }
    void purging_twelve_names_eight()
    {
        QFETCH(bool, yes);
        Writable window;
        for (int i = 0; i < 12; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            window.vendor.server().put_object(BUCKET, name, name);
            // Trashed through the provider rather than through the menu, so no questions are
            // recorded and the purge question is the first record below.
            QVERIFY(window->connection_store().provider(window.id)->trash(QString::fromStdString(name)));
        }
        QVERIFY(window.show(QStringLiteral(".wayfold-trash")));
        // With nothing selected only the view entry remains; restore and purge need rows to work
        // on.
        QCOMPARE(menu_texts(window->cloud_menu_entries(RIGHT, {-1, -1})), QStringList({"View Cloud Trash"}));
        window->table(RIGHT)->selectAll();
        QCOMPARE(menu_texts(window->cloud_menu_entries(RIGHT, {-1, -1})),
                 QStringList({"Restore from Cloud Trash", "Permanently Delete…", "View Cloud Trash"}));
        const QList<PaneRow> rows = window->selected_items(RIGHT);
        QCOMPARE(rows.size(), 12);
        QStringList eight;
        // The question names items in the pane's own order, so the expected names are read from
        // the selection and not from the order in which the files were made.
        for (qsizetype i = 0; i < 8; ++i)
            eight.append(rows.at(i).name);
        window.prompts().script(PromptReply::answer(yes ? ui::Answer::Yes : ui::Answer::No));
        QVERIFY(window.run(CloudMenuCommand::permanently_delete));
        const PromptRecord question = window.prompts().records().first();
        QCOMPARE(question.title, QStringLiteral("Permanently Delete"));
        // The whole text is compared, so it must end with the eighth name: nothing may follow
        // about the other four, though all twelve are purged.
        QCOMPARE(question.text, QStringLiteral("Permanently delete the selected Trash files and folders, including "
                                               "their contents and stored versions? This cannot be undone.\n")
                                    + eight.join('\n'));
        QCOMPARE(question.default_button, QStringLiteral("No"));
        int left = 0;
        // rfind with position 0 matches only at the start of the key, so this is a prefix test. It
        // leaves out notes.txt, which was never trashed.
        for (const std::string& key : window.keys())
            left += key.rfind(".wayfold-trash/", 0) == 0;
        // Twelve trashed files leave 24 keys under the prefix, two for each. After Yes both must
        // be gone, so a purge that left one of each pair behind would show up as 12.
        QCOMPARE(left, yes ? 0 : 24);
        if (yes)
            QCOMPARE(window->status_label->text(), QStringLiteral("Permanently deleting: 12 item(s) — completed."));
    }

    void view_cloud_trash_opens_the_connections_or_the_buckets_trash_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ConnectionFields>("changes");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("trash");
        QTest::newRow("one bucket") << "s3" << ConnectionFields() << "2024" << ".wayfold-trash";
        // The Trash belongs to the bucket the pane is in, found from the first part of the path:
        // “photos/2024” leads to “photos/.wayfold-trash”. A connection bound to one bucket has it
        // at the root.
        QTest::newRow("all buckets, in a bucket")
            << "b2" << ConnectionFields{{"all_buckets", "true"}, {"bucket", ""}} << "photos/2024"
            << "photos/.wayfold-trash";
    }
    void view_cloud_trash_opens_the_connections_or_the_buckets_trash()
    {
        QFETCH(QString, kind);
        QFETCH(ConnectionFields, changes);
        QFETCH(QString, folder);
        QFETCH(QString, trash);
        Writable window(kind, changes);
        window.vendor.server().put_object(BUCKET, "2024/beach.jpg", "sand");
        QVERIFY(window.show(folder));
        // Nothing has been trashed in this test, so the command has to open the place even though
        // it holds no entries.
        QVERIFY(window.run(CloudMenuCommand::view_trash));
        QCOMPARE(window->pane(RIGHT).state().path, trash);
    }

    void at_the_bucket_list_nothing_is_offered()
    {
        // With no bucket named, the connection's root is a list of buckets. These are not files,
        // so none of the commands apply to them.
        Writable window(QStringLiteral("b2"), {{"all_buckets", "true"}, {"bucket", ""}});
        QVERIFY(window.show());
        QCOMPARE(window->table(RIGHT)->rowCount(), 1);
        // The middle of a real cell, unlike the {-1, -1} used elsewhere, so that the call counts
        // as a click on the row.
        const QRect cell = window->table(RIGHT)->visualItemRect(window->table(RIGHT)->item(0, 0));
        QCOMPARE(menu_texts(window->cloud_menu_entries(RIGHT, cell.center())), QStringList());
        // The click selected the bucket it hit.
        QCOMPARE(window->selected_items(RIGHT).size(), 1);
    }

    void a_disconnected_pane_opens_the_reconnect_dialog_instead()
    {
        Writable window;
        QVERIFY(window.show());
        window->disconnect_cloud_connection(window.id);
        // An empty optional means no menu is to be shown at all. Merely asking for the entries is
        // what opens the dialog counted in the next check.
        QVERIFY(!window->cloud_menu_entries(RIGHT, {-1, -1}));
        QCOMPARE(window->named_connections().connection_dialogs().size(), qsizetype(1));
    }

    void restore_all_asks_about_every_connection()
    {
        Writable window;
        // Its access mode is left as the vendor's settings have it, where Writable sets
        // read_write. This is the connection that the result box reports as skipped.
        ConnectionFields viewer = window.vendor.settings(QStringLiteral("Viewer"));
        window->connection_store().save(viewer, window.vendor.keys());
        // One item in the first connection's Trash gives the “1 Trash item(s) processed” in the
        // result. The second connection adds only its skipped line.
        QVERIFY(window->connection_store().provider(window.id)->trash(QStringLiteral("notes.txt")));
        QVERIFY(window.show());
        QVERIFY(window->action_restore_trash->isEnabled());
        QVERIFY(window->action_delete_trash->isEnabled());
        QVERIFY(window->action_open_source->isEnabled());

        window.prompts().script(PromptReply::answer(ui::Answer::Yes));
        // The command works over the saved connections and not over the pane's selection, which is
        // why nothing is picked first.
        window->action_restore_trash->trigger();
        QVERIFY(window.idle());
        const PromptRecord question = window.prompts().records().first();
        QCOMPARE(question.title, QStringLiteral("Restore All"));
        QCOMPARE(question.text,
                 QStringLiteral("Restore All across these configured cloud connections?\nPhotos\nViewer\n\n"
                                "Existing original files will not be overwritten. Trash copies remain available.\n"
                                "Offline, disconnected or read-only connections will be reported; their items "
                                "remain."));
        QCOMPARE(question.default_button, QStringLiteral("No"));
        QVERIFY(window.has("notes.txt"));
        // Restoring from one connection and skipping another is a partial result, so a box follows
        // the question; the restored file above shows that the skip did not stop the rest.
        const PromptRecord box = window.prompts().records().at(1);
        QCOMPARE(box.title, QStringLiteral("Cloud operation"));
        QCOMPARE(box.text, QStringLiteral("1 Trash item(s) processed; some items remain.\n"
                                          "Viewer: disconnected or read-only; skipped."));
    }

    // A save-back upload writes to a connection too: while it runs, the
    // menu's action is refused and writes nothing.
    void a_running_save_back_upload_refuses_an_action()
    {
        Writable window;
        QVERIFY(window.show());
        const std::shared_ptr<test::BlockingGate> gate = test::BlockingGate::create();
        // Stands in for the upload: the thread does nothing but wait at the gate, so it is running
        // for exactly as long as the test wants. The lambda holds its own share of the gate.
        std::unique_ptr<QThread> save_back(QThread::create([gate] { gate->pass(); }));
        window->append_cloud_action_worker(save_back.get());
        save_back->start();
        window.prompts().script(PromptReply::text(QStringLiteral("new")));
        const int writes = window.writes();
        // False means that the runner's worker did not change, so no action was started.
        QVERIFY(!window.run_while_busy(CloudMenuCommand::create_folder));
        // The last record is read, so the check holds whether or not a name was asked for before
        // the refusal.
        QCOMPARE(window.prompts().records().last().text,
                 QStringLiteral("Wait for the current cloud file operation to finish."));
        QCOMPARE(window.writes(), writes);
        // The thread must be let through and have ended before its unique_ptr goes, since
        // destroying a running QThread aborts the program.
        gate->release();
        save_back->wait();
        // The thread has ended, but the window learns of it through the event loop, so the state
        // is polled rather than read once.
        QTRY_VERIFY(!window->cloud_actions().busy());
    }

    // The uploads the menu starts go to the callable the window was given,
    // on the action's worker, with its reporter.
    void uploads_go_through_the_windows_upload_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<PromptReply>("reply");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("description");
        QTest::newRow("files") << false << PromptReply::paths({"/tmp/a.jpg", "/tmp/b.jpg"})
                               << QStringList{"/tmp/a.jpg", "/tmp/b.jpg"} << "Uploading 2 file(s)";
        // The trailing slash is there on purpose: the path reaches the upload unchanged, while the
        // description must still find “pics” and not an empty last part.
        QTest::newRow("a folder") << true << PromptReply::path("/tmp/pics/") << QStringList{"/tmp/pics/"}
                                  << "Uploading folder “pics”";
    }
    void uploads_go_through_the_windows_upload()
    {
        QFETCH(bool, folder);
        QFETCH(PromptReply, reply);
        QFETCH(QStringList, paths);
        QFETCH(QString, description);
        struct Call {
            QString location;
            QString folder;
            QStringList paths;
        };
        // Shared because the callable is moved into the window and keeps its own reference. It
        // appends on the worker's thread, and the test reads the list only after run() has seen
        // that work end.
        auto calls = std::make_shared<QList<Call>>();
        Writable window(QStringLiteral("s3"), {},
                        [calls](const Location& location, const QString& into, const QStringList& chosen,
                                ProgressReporter& progress) {
                            // A text from within the upload must be accepted and then give way to
                            // the description's “completed” line, which is checked at the end.
                            progress(QStringLiteral("Uploading file: “a.jpg”"));
                            calls->append({location.id(), into, chosen});
                        });
        window.vendor.server().put_object(BUCKET, "2024/beach.jpg", "sand");
        QVERIFY(window.show(QStringLiteral("2024")));
        window.prompts().script(reply);
        QVERIFY(window.run(folder ? CloudMenuCommand::upload_folder : CloudMenuCommand::upload_files));
        QCOMPARE(window.prompts().records().first().title, folder ? QStringLiteral("Upload folder") : QStringLiteral("Upload files"));
        QCOMPARE(calls->size(), 1);
        QCOMPARE(calls->first().location, connection_location_id(window.id));
        // The destination is the folder the pane shows, relative to the connection, not a full
        // address.
        QCOMPARE(calls->first().folder, QStringLiteral("2024"));
        QCOMPARE(calls->first().paths, paths);
        QCOMPARE(window->status_label->text(), description + QStringLiteral(" — completed."));
    }

    // The pane menu hands a connection pane to its own menu.
    void a_connection_pane_gets_its_own_menu()
    {
        Writable window;
        QVERIFY(window.show());
        QStringList shown;
        // Fires as soon as the menu's event loop turns, since context_menu() below blocks until
        // the menu is closed. Without a menu the list stays empty and the comparison fails.
        QTimer::singleShot(0, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const QAction* action : menu->actions())
                shown.append(action->text());
            menu->close();
        });
        window->context_menu(RIGHT, test::row_centre(*window, RIGHT, QStringLiteral("notes.txt")));
        QCOMPARE(shown, QStringList({"Open / Download", "Copy", "Cut / Move", "Upload files…", "Upload folder…",
                                     "Create folder…", "Rename…", "Move to Cloud Trash", "View Cloud Trash"}));
    }

    // A close waits for the running action, which a stalled server must not hold.
    void a_close_ends_an_action_the_server_holds()
    {
        Writable window;
        QVERIFY(window.show());
        // Only PUT is held, so the pane's listings still get their answers and just the new
        // folder's marker is stuck.
        test::HeldRequests held(window.vendor.server(), {.method = "PUT"});
        window.prompts().script(PromptReply::text(QStringLiteral("held")));
        window->run_cloud_menu_command(RIGHT, CloudMenuCommand::create_folder);
        // From here on the action is truly waiting for an answer. Closing any sooner could catch
        // it before it had sent anything.
        QVERIFY(held.wait_for(1));
        QThread* action = window->cloud_actions().action_worker();
        QVERIFY(action);
        bool listed = false;
        // The shutdown waits for the jobs on this list, so the action's thread has to be among
        // them or a close would not wait for it at all.
        for (const BackgroundJob& job : window->shutdown_sequence().jobs())
            listed = listed || job.thread == action;
        QVERIFY(listed);
        // The pane's latest listing request. The same number at the end proves that no new listing
        // was started.
        const qint64 last_request = window->pane(RIGHT).request_id();
        QElapsedTimer closing;
        closing.start();
        window->shutdown_background_work();
        // The request is still held during the whole call, so a quick return means that the action
        // was broken off and did not wait for the server.
        QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!window.has("held/"));
        // The stopped action's end relists nothing in a window that is going.
        QTRY_VERIFY(!window->cloud_actions().busy());
        QCOMPARE(window->pane(RIGHT).request_id(), last_request);
        // Released only after every check, because an earlier answer could let the folder be made
        // or the action end by itself.
        held.release();
    }

    // For a person to look at ("screenshots/" in the build tree): the menu of
    // a writable connection's folder and of its Trash, and the purge
    // question with eight names, as the program's own boxes draw it.
    void menus_and_the_purge_question_on_screen()
    {
        if (!on_virtual_display("menus_and_the_purge_question_on_screen"))
            return;
        Writable window;
        for (int i = 1; i <= 12; ++i) {
            const std::string name = "holiday photo " + std::to_string(i) + ".jpg";
            window.vendor.server().put_object(BUCKET, name, name);
            QVERIFY(window->connection_store().provider(window.id)->trash(QString::fromStdString(name)));
        }
        window->resize(1450, 800);
        // Puts the widget on screen, while the next line opens the connection in its right pane.
        window->show();
        QVERIFY(window.show());
        QVERIFY(!shoot_menu(*window, QStringLiteral("notes.txt"), QStringLiteral("cloud_menu_folder")).isNull());
        QVERIFY(test::open_folder(*window.window, RIGHT, QStringLiteral(".wayfold-trash")));
        // Entries in the Trash have names of their own, so the name is read from the first row and
        // not built from the file's.
        const QString first_entry = window->table(RIGHT)->item(0, 0)->data(NAME_ROLE).toString();
        QVERIFY(!shoot_menu(*window, first_entry, QStringLiteral("cloud_menu_trash")).isNull());

        window->table(RIGHT)->selectAll();
        // Answered with No, since this run is only there to collect the question's real title and
        // text. The real box is then drawn with them below.
        window.prompts().script(PromptReply::answer(ui::Answer::No));
        QVERIFY(window.run(CloudMenuCommand::permanently_delete));
        const PromptRecord asked = window.prompts().records().last();
        QImage question;
        // The question below blocks in its own event loop, so the timer must be set first. It
        // takes the picture and closes the box, which lets the call return.
        QTimer::singleShot(300, [&question] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                question = test::save_screenshot(*box, QStringLiteral("cloud_purge_question"));
                box->close();
            }
        });
        ui::MessageBoxPrompts(&*window).question(asked.title, asked.text, ui::Answer::No);
        QVERIFY(!question.isNull());
    }

    // For a person to look at, in both themes: a 1 GiB copy from the left
    // pane whose server stops answering after three parts, with the byte bar
    // and its time, then the activity monitor's waiting tool tip as a hover
    // shows it. Cancel then ends the copy leaving no upload open.
    void a_stalled_large_upload_on_screen()
    {
        if (!on_virtual_display("a_stalled_large_upload_on_screen"))
            return;
        const QString name = QStringLiteral("holiday film.mov");
        const QString uploading = QStringLiteral("Copying file — uploading: “holiday film.mov”");
        const QString waiting = uploading + QStringLiteral(" — stream active\n") +
                                QString::fromLatin1(CloudActionRunner::WAITING_NOTE);
        // Each theme gets a new source folder, server and window, so the second pass begins with
        // nothing copied.
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            test::TempTree left;
            // Sparse but for a few blocks: the upload reads it as any file.
            QFile film(left.path() + QLatin1Char('/') + name);
            QVERIFY(film.open(QIODevice::WriteOnly));
            // The offsets are shifted into MiB: 64 KiB of data at 0, at 200 MiB and at 700 MiB.
            // The gaps between them read as zeros.
            for (const qint64 at : {qint64(0), qint64(200) << 20, qint64(700) << 20}) {
                QVERIFY(film.seek(at));
                QCOMPARE(film.write(QByteArray(64 * 1024, 'f')), 64 * 1024);
            }
            // 1 << 30 bytes is 1 GiB. Growing the file this way sets its length without writing
            // the rest.
            QVERIFY(film.resize(qint64(1) << 30));
            film.close();
            const ManualLocation left_folder{QStringLiteral("Left"), left.path()};
            // Capturing by reference is fine here: the callable runs inside Writable's
            // constructor, while all it refers to is still in scope.
            Writable window(QStringLiteral("s3"), {}, {}, [&](WindowSetup& setup) {
                setup.dark_mode = dark;
                setup.manual_locations = {left_folder};
                // In parts, so the server can stop between two of them.
                setup.connection_client_options.upload_limits.single_put_limit = MULTIPART_PART_SIZE;
            });
            window->resize(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);
            window->show();
            QVERIFY(window.show());
            window->switch_location(PaneId::Left, test::manual_id(left_folder));
            QVERIFY(window.window->settle());

            // Counts only PUTs that carry a partNumber, lets three through and holds the fourth
            // and those after it. The count of 1 << 20 is far above the 32 parts the file has, so
            // later parts and retries are held as well.
            test::HeldRequests held(window.vendor.server(),
                                    {.nth = 4, .count = 1 << 20, .method = "PUT", .query_param = "partNumber"});
            QCOMPARE(test::select(*window, PaneId::Left, {name}), 1);
            window->copy_selection(PaneId::Left);
            window->paste_into(RIGHT);
            QVERIFY(held.wait_for(1, std::chrono::seconds(40)));
            // The time left comes once the copy has run a few seconds.
            QVERIFY(QTest::qWaitFor([&] { return window->operation_eta_label->text().startsWith(u'≈'); }, 10000));
            QVERIFY(window->btn_cancel_process->isVisible());
            QVERIFY(!test::save_screenshot(*window, QStringLiteral("named_upload_bytes_") + theme).isNull());
            const QWidget& panel = *window->operation_box;
            // The panel's name may give way to the time at the right; the
            // status line beside it and the name's tool tip carry it whole.
            const ui::ElidedPathLabel& named = *window->operation_label;
            QCOMPARE(named.full_text(), uploading);
            QCOMPARE(named.toolTip(), uploading);
            // Either the whole text, or a beginning of it followed by the ellipsis. Chopping that
            // one character must leave a true prefix, which rules out text cut in the middle.
            QVERIFY2(named.text() == uploading ||
                         (named.text().endsWith(u'…') && uploading.startsWith(named.text().chopped(1))),
                     qPrintable(named.text()));
            check_whole(panel, named, named.text());
            QVERIFY(window->status_label->text().startsWith(uploading));
            check_whole(*window, *window->status_label, window->status_label->text());
            const QString left_text = window->operation_eta_label->text();
            QVERIFY2(left_text.endsWith(QStringLiteral("s left")), qPrintable(left_text));
            check_whole(panel, *window->operation_eta_label, left_text);
            // Three parts of 32 MiB out of 1 GiB.
            QCOMPARE(window->operation_progress->format(), QStringLiteral("9.4%"));
            QCOMPARE(window->operation_progress->value(), 94);
            check_whole(panel, *window->operation_progress, window->operation_progress->format());
            check_whole(panel, *window->btn_cancel_process, window->btn_cancel_process->text());
            // check_whole() returns only from itself when it fails, so this stops the test before
            // it goes on with a panel known to be wrong.
            if (QTest::currentTestFailed())
                return;

            // The monitor speaks after five silent seconds.
            ui::ProcessStatusLabel& status = *window->status_label;
            QVERIFY(QTest::qWaitFor([&] { return status.toolTip() == waiting; }, 15000));
            const QPoint hover = status.mapToGlobal(QPoint(40, status.height() / 2));
            QTest::mouseMove(&status, status.mapFromGlobal(hover));
            // Shown by hand as well as by the mouse move, so the picture does not depend on the
            // platform's hover delay.
            QToolTip::showText(hover, status.toolTip(), &status);
            QVERIFY(QTest::qWaitFor([] { return shown_tool_tip() != nullptr; }, 5000));
            QCOMPARE(QToolTip::text(), waiting);
            const QRect tip = shown_tool_tip()->geometry();
            QVERIFY(status.screen()->geometry().contains(tip));
            // A tip smaller than its size hint would be cutting off part of its text.
            QVERIFY(shown_tool_tip()->width() >= shown_tool_tip()->sizeHint().width());
            QVERIFY(shown_tool_tip()->height() >= shown_tool_tip()->sizeHint().height());
            // The tip is a window of its own and may reach beyond the main one, so the picture
            // covers the two together.
            const QRect area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).united(tip);
            QTest::qWait(100);
            QVERIFY(!test::save_screen_area(*window, area, QStringLiteral("named_upload_waiting_") + theme).isNull());
            QToolTip::hideText();

            QElapsedTimer cancelled;
            cancelled.start();
            window->btn_cancel_process->click();
            // The wait is longer than the limit checked next, so a slow cancel is reported with
            // its measured time and not just as a timeout. The server still holds the part
            // throughout.
            QVERIFY(QTest::qWaitFor([&] { return !window->cloud_actions().busy(); }, 5000));
            QVERIFY2(cancelled.elapsed() < 1500, qPrintable(QString::number(cancelled.elapsed())));
            // The part the server held never applies, as after a stall that did not end.
            held.drop();
            QVERIFY(window.idle());
            QCOMPARE(status.text(), QString::fromLatin1(CloudActionWorker::CANCELLED_TEXT));
            QCOMPARE(window->operation_label->full_text(), QStringLiteral("Copying file “holiday film.mov” — stopped"));
            // Cancelling is the user's own choice and must not raise a box. No other question was
            // due in this copy either.
            QVERIFY2(window.prompts().records().isEmpty(), qPrintable(window.problems()));
            // A multipart upload that is neither completed nor aborted stays open on the server
            // with its parts, so the cancel has to abort it. The next check makes sure that it was
            // not completed instead.
            QVERIFY(window.vendor.server().unfinished_uploads().empty());
            QVERIFY(!window.has(name.toStdString()));
            window->hide();
        }
    }

    void without_an_object_connection_the_trash_commands_say_so()
    {
        // A plain TestWindow with no connections set up. The command must stop at this one notice,
        // without asking whether to delete anything.
        TestWindow window;
        window->delete_all_cloud_trash();
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Cloud Trash"));
        QCOMPARE(window.prompts().records().first().text, QStringLiteral("Configure a B2, S3 or R2 connection first."));
    }
};

// The include that follows brings in the code moc makes for the class. It is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
CVN_TEST_MAIN(TestWayfoldNamedCloud)
#include "tst_wayfold_named_cloud.moc"
