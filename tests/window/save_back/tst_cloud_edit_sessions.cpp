// The save-back sessions against our S3 test server: when a change of an
// editable copy goes up (only once it settled, one save at a time, never
// while another cloud operation runs), what a save keeps of the object, and
// every way a save stops: what the user is told, what is left in the cloud
// and that the copy is paused for good.
#include "window/save_back/cloud_edit_sessions.h"

#include "cvn/ui/elided_path_label.h"
#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/test_main.h"
#include "window/progress/operation_progress_panel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

using cvn::test::EditBench;
using cvn::test::file_bytes;
using cvn::test::LoggedRequest;
using cvn::test::write_in_place;

namespace {

const QString NOTES = QStringLiteral("notes.txt");
const QString TODO = QStringLiteral("todo.txt");
const QByteArray THEIRS = "their version";
const QString TOO_LARGE = "Save-back larger than 5 GiB is not supported. Your edited local copy is retained.";
const QString NO_HEADROOM =
    "Not enough disk headroom to prepare save-back safely. Your edited local copy is retained.";
const QString CHANGED_SINCE_OPENED =
    "The cloud file changed since it was opened. Save-back stopped; your edited local copy is retained.";
const QString CHANGED_DURING_SAVE =
    "The cloud file changed during saving. Your edited local copy and the backup are retained.";
const QString STOPPED =
    "Save-back stopped. Your edited local copy is retained. Refresh the remote file before retrying.";
const QString READ_ONLY = "This connection is read-only. Enable write access in Edit cloud.";
constexpr qint64 FIVE_GIB = 5368709120;
constexpr qint64 TWENTY_GIB = 21474836480;

// The box a stopped save opens for the copy at `local`.
QString stop_box(const QString& message, const QString& local)
{
    return message + "\n\nEdited copy: " + local
           + "\nAutomatic retries are paused. Keep this copy and resolve the connection or conflict before "
             "uploading it.";
}

// The copy's bytes after its k-th edit: each edit adds a line, so every edit
// has a size of its own and shows however coarse the clock.
QByteArray edited(const QString& name, int k)
{
    QByteArray bytes = "first draft of " + name.toUtf8() + "\n";
    for (int i = 1; i <= k; ++i)
        bytes += "edit " + QByteArray::number(i) + "\n";
    return bytes;
}

void verify_stop_box(const EditBench& bench, const QString& message, const QString& local)
{
    QCOMPARE(bench.prompts.records().size(), 1);
    QCOMPARE(bench.prompts.records().front().kind, cvn::test::PromptRecord::Kind::Warning);
    QCOMPARE(bench.prompts.records().front().title, QStringLiteral("Cloud save-back stopped"));
    QCOMPARE(bench.prompts.records().front().text, stop_box(message, local));
}

}  // namespace

class TestCloudEditSessions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each step acts on copy A (notes.txt) or B (todo.txt), both opened in
    // that order: "edit" adds a line, "touch" moves the time stamp only;
    // "poll" must start no save, "save" must start one of that copy, "puts"
    // counts the objects' puts so far.
    void a_change_goes_up_once_it_settled_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("cloud");  // what each object ends as: its copy's edit, or "theirs"
        QTest::addColumn<bool>("silent");         // not one request reached the server
        QTest::addColumn<QString>("box");         // the message of the stop box, "" for none
        QTest::addColumn<bool>("panel");          // the progress panel showed an upload

        QTest::newRow("changed before each of three polls")
            << QStringList{"edit A", "poll", "edit A", "poll", "edit A", "poll", "save A", "poll"}
            << QStringList{"A:3", "B:0"} << false << "" << true;
        QTest::newRow("same bytes, new time")
            << QStringList{"touch A", "poll", "save A", "poll", "poll"} << QStringList{"A:0", "B:0"} << true << ""
            << false;
        QTest::newRow("5 GiB and one byte, sparse")
            << QStringList{"grow A", "poll", "save A", "edit A", "poll", "poll"} << QStringList{"A:0", "B:0"}
            << true << TOO_LARGE << false;
        QTest::newRow("less than 20 GiB to spare after the copy")
            << QStringList{"low space", "edit A", "poll", "save A", "poll", "poll"} << QStringList{"A:0", "B:0"}
            << true << NO_HEADROOM << false;
        QTest::newRow("control: exactly 20 GiB to spare")
            << QStringList{"just enough space", "edit A", "poll", "save A"} << QStringList{"A:1", "B:0"} << false
            << "" << true;
        QTest::newRow("during a named-cloud action")
            << QStringList{"edit A", "poll", "busy", "poll", "poll", "quiet", "save A", "poll"}
            << QStringList{"A:1", "B:0"} << false << "" << true;
        QTest::newRow("two copies, one per poll in the order opened")
            << QStringList{"edit B", "edit A", "poll", "save A", "save B", "poll"} << QStringList{"A:1", "B:1"}
            << false << "" << true;
        QTest::newRow("copy deleted")
            << QStringList{"edit A", "poll", "delete A", "poll", "poll", "poll"} << QStringList{"A:0", "B:0"} << true
            << "" << false;
        QTest::newRow("after a conflict, nothing more")
            << QStringList{"theirs A", "edit A", "poll", "save A", "edit A", "poll", "poll", "edit A", "poll", "poll"}
            << QStringList{"A:theirs", "B:0"} << false << CHANGED_SINCE_OPENED << true;
        QTest::newRow("a write as the snapshot is taken")
            << QStringList{"edit A", "poll", "edit A as its snapshot is taken", "save A", "puts 0", "poll", "save A",
                           "puts 1", "poll"}
            << QStringList{"A:2", "B:0"} << false << "" << true;
        QTest::newRow("a write during the upload")
            << QStringList{"edit A", "poll", "edit A at its put", "save A", "poll", "save A", "poll"}
            << QStringList{"A:2", "B:0"} << false << "" << true;
    }

    void a_change_goes_up_once_it_settled()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, cloud);
        QFETCH(bool, silent);
        QFETCH(QString, box);
        QFETCH(bool, panel);
        EditBench bench("s3");
        const QMap<QString, QString> copies{{"A", bench.open(NOTES, edited(NOTES, 0))},
                                            {"B", bench.open(TODO, edited(TODO, 0))}};
        const QMap<QString, QString> names{{"A", NOTES}, {"B", TODO}};
        const auto opened_etag = *bench.opening(copies["A"]).fingerprint.etag;
        QMap<QString, int> edits;
        const int generation = bench.panel().operation_generation();
        int saves = 0;

        for (const QString& step : steps) {
            const QString copy = step.section(u' ', 1, 1);
            const QString& local = copies.value(copy);
            if (step.startsWith("edit ") && step.endsWith(" as its snapshot is taken")) {
                // On the worker's thread, once it opened the copy and before it reads it.
                const QByteArray next = edited(names[copy], ++edits[copy]);
                auto once = std::make_shared<std::atomic_bool>(false);
                bench.on_free_space = [local, next, once] {
                    if (!once->exchange(true))
                        write_in_place(local, next);
                };
            } else if (step.startsWith("edit ") && step.endsWith(" at its put")) {
                const QByteArray next = edited(names[copy], ++edits[copy]);
                bench.server().before({.method = "PUT", .key = EditBench::key(names[copy])},
                                      [local, next] { write_in_place(local, next); });
            } else if (step.startsWith("edit ")) {
                QVERIFY(write_in_place(local, edited(names[copy], ++edits[copy])));
            } else if (step.startsWith("touch ")) {
                QVERIFY(cvn::test::touch_a_second_later(local));
            } else if (step.startsWith("grow ")) {
                QVERIFY(QFile::resize(local, FIVE_GIB + 1));
            } else if (step.startsWith("delete ")) {
                QVERIFY(QFile::remove(local));
            } else if (step.startsWith("theirs ")) {
                bench.server().put_object(cvn::test::EDIT_BUCKET, EditBench::key(names[copy]),
                                          THEIRS.toStdString());
            } else if (step == "low space") {
                bench.free_space = TWENTY_GIB;
            } else if (step == "just enough space") {
                bench.free_space = TWENTY_GIB + edited(NOTES, 1).size();
            } else if (step == "busy" || step == "quiet") {
                bench.busy = step == "busy";
            } else if (step.startsWith("puts ")) {
                QCOMPARE(int(bench.puts_of(NOTES).size() + bench.puts_of(TODO).size()), step.section(u' ', 1).toInt());
            } else if (step == "poll") {
                QVERIFY2(bench.poll().isEmpty(), qPrintable(step));
            } else if (step.startsWith("save ")) {
                QCOMPARE(bench.poll(), local);
                ++saves;
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }

        for (const QString& expected : cloud) {
            const QString copy = expected.section(u':', 0, 0);
            const QString state = expected.section(u':', 1);
            const QByteArray bytes = state == "theirs" ? THEIRS : edited(names[copy], state.toInt());
            QCOMPARE(QByteArray::fromStdString(bench.object(names[copy])->data), bytes);
        }
        // Every save started went into the window's one-at-a-time rule.
        QCOMPARE(bench.held.size(), saves);
        const auto puts = bench.puts_of(NOTES);
        if (!puts.empty())
            QCOMPARE(puts.front().header("if-match"), opened_etag);
        QCOMPARE(bench.requests().empty(), silent);
        if (box.isEmpty())
            QVERIFY(bench.prompts.records().isEmpty());
        else
            verify_stop_box(bench, box, copies["A"]);
        QCOMPARE(bench.panel().operation_generation() != generation, panel);
        // No put in these cases fails: each one relisted both panes.
        QCOMPARE(bench.refreshed, int(bench.puts_of(NOTES).size() + bench.puts_of(TODO).size()));
    }

    void a_save_keeps_the_object_and_its_history_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Amazon S3") << "s3";
        QTest::newRow("Cloudflare R2") << "r2";
    }

    void a_save_keeps_the_object_and_its_history()
    {
        QFETCH(QString, kind);
        EditBench bench(kind);
        const QString local = bench.open(NOTES, "first draft\n");
        const cvn::test::StoredObject original = *bench.object(NOTES);
        QVERIFY(write_in_place(local, "second draft, a little longer\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll([&] {
            QCOMPARE(bench.operation_label()->full_text(), QStringLiteral("Saving notes.txt back to cloud"));
        }),
                 local);
        QVERIFY(bench.last_save_ok());

        const cvn::test::StoredObject saved = *bench.object(NOTES);
        QCOMPARE(saved.data, std::string("second draft, a little longer\n"));
        QCOMPARE(saved.headers.at("content-type"), std::string("text/plain; charset=utf-8"));
        QCOMPARE(saved.headers.at("cache-control"), std::string("max-age=60"));
        QCOMPARE(saved.metadata, original.metadata);
        QCOMPARE(saved.tags, original.tags);
        QCOMPARE(saved.tags.empty(), kind == u"r2");
        for (const LoggedRequest& request : bench.requests())
            QVERIFY2(kind == u"s3" || !request.has_query_param("tagging"), request.query.c_str());
        const auto history = bench.history();
        QCOMPARE(history.size(), std::size_t(1));
        static const QRegularExpression history_key("^\\.wayfold-history/[0-9a-f]{32}/notes\\.txt$");
        QVERIFY2(history_key.match(QString::fromStdString(history.front())).hasMatch(), history.front().c_str());
        QCOMPARE(bench.server().object(cvn::test::EDIT_BUCKET, history.front())->data, std::string("first draft\n"));
        QCOMPARE(bench.statuses,
                 (QStringList{"Saving notes.txt back to cloud…", "Saved notes.txt to cloud"}));
        QCOMPARE(bench.operation_label()->full_text(), QStringLiteral("Saved to cloud"));
        QVERIFY(bench.cancel_button()->isHidden());
        QCOMPARE(bench.refreshed, 1);
        QVERIFY(bench.prompts.records().isEmpty());
        QVERIFY(bench.sessions().unsent_copies().isEmpty());

        // The next save is conditional on what this one left.
        QVERIFY(write_in_place(local, "third draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), local);
        QCOMPARE(bench.object(NOTES)->data, std::string("third draft\n"));
        QCOMPARE(bench.puts_of(NOTES).back().header("if-match"), saved.etag);
        QCOMPARE(bench.history().size(), std::size_t(2));
    }

    // The answer to an applied PUT is lost: the client reads the object and
    // finds our bytes, so the save stands, nothing is sent twice, and the
    // next save is not taken for a conflict.
    void a_lost_answer_to_an_applied_save_is_no_conflict()
    {
        EditBench bench("s3");
        const QString local = bench.open(NOTES, "first draft\n");
        bench.server().drop_connection({.method = "PUT", .key = EditBench::key(NOTES)});
        QVERIFY(write_in_place(local, "second draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), local);
        QVERIFY2(bench.last_save_ok(), bench.prompts.records().isEmpty()
                                           ? ""
                                           : qPrintable(bench.prompts.records().front().text));
        QCOMPARE(bench.puts_of(NOTES).size(), std::size_t(1));
        QCOMPARE(bench.puts_of(NOTES).front().status, 0);
        const std::string etag = bench.object(NOTES)->etag;

        QVERIFY(write_in_place(local, "third draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), local);
        QVERIFY(bench.last_save_ok());
        QCOMPARE(bench.object(NOTES)->data, std::string("third draft\n"));
        QCOMPARE(bench.puts_of(NOTES).size(), std::size_t(2));
        QCOMPARE(bench.puts_of(NOTES).back().header("if-match"), etag);
        QVERIFY(bench.prompts.records().isEmpty());
    }

    void a_stopped_save_pauses_the_copy_and_says_where_it_is_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("cloud");
        QTest::addColumn<int>("history");
        QTest::newRow("replaced after opening") << "theirs first" << CHANGED_SINCE_OPENED << THEIRS << 0;
        QTest::newRow("replaced between the history copy and the put")
            << "theirs at the put" << CHANGED_DURING_SAVE << THEIRS << 1;
        QTest::newRow("Cancel during a delayed put") << "cancel" << STOPPED << QByteArray("first draft\n") << 1;
        QTest::newRow("entry made read-only") << "read-only" << READ_ONLY << QByteArray("first draft\n") << 0;
    }

    void a_stopped_save_pauses_the_copy_and_says_where_it_is()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QByteArray, cloud);
        QFETCH(int, history);
        EditBench bench("s3");
        const QString local = bench.open(NOTES, "first draft\n");
        auto& server = bench.server();
        const std::string key = EditBench::key(NOTES);
        std::function<void()> while_uploading;
        if (fault == "theirs first") {
            server.put_object(cvn::test::EDIT_BUCKET, key, THEIRS.toStdString());
        } else if (fault == "theirs at the put") {
            server.before({.method = "PUT", .key = key},
                          [&server, key] { server.put_object(cvn::test::EDIT_BUCKET, key, THEIRS.toStdString()); });
        } else if (fault == "cancel") {
            // Long enough never to end by itself: the server's end cuts it short.
            server.delay({.method = "PUT", .key = key}, std::chrono::seconds(60));
            while_uploading = [&bench] {
                QVERIFY(QTest::qWaitFor([&bench] { return !bench.puts_of(NOTES).empty(); }, 20000));
                // The body went out before the answer was held back: the bar
                // shows all but the answer (at most 99.9 % until it comes).
                QVERIFY(QTest::qWaitFor([&bench] { return bench.progress_bar()->value() == 999; }, 5000));
                QTest::mouseClick(bench.cancel_button(), Qt::LeftButton);
            };
        } else {
            cvn::test::WritableConnection& connection = bench.connection();
            cvn::ConnectionEntry entry = *connection.store->entry(connection.id);
            entry.settings.set("access_mode", "read_only");
            connection.store->save(entry.settings, connection.store->secrets(connection.id), connection.id);
        }
        QVERIFY(write_in_place(local, "second draft\n"));
        QCOMPARE(bench.poll(), QString());

        QCOMPARE(bench.poll(while_uploading), local);

        QVERIFY(!bench.last_save_ok());
        verify_stop_box(bench, message, local);
        QCOMPARE(bench.statuses,
                 (QStringList{"Saving notes.txt back to cloud…", "Save-back stopped; edited local copy retained"}));
        QCOMPARE(bench.operation_label()->full_text(), QStringLiteral("Save-back stopped"));
        QCOMPARE(QByteArray::fromStdString(bench.object(NOTES)->data), cloud);
        const auto kept = bench.history();
        QCOMPARE(int(kept.size()), history);
        for (const std::string& entry : kept)
            QCOMPARE(server.object(cvn::test::EDIT_BUCKET, entry)->data, std::string("first draft\n"));
        QCOMPARE(file_bytes(local), QByteArray("second draft\n"));
        QCOMPARE(bench.refreshed, 0);
        // Paused: later saves of the copy send nothing.
        const std::size_t sent = bench.requests().size();
        QVERIFY(write_in_place(local, "third draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.requests().size(), sent);
        QVERIFY(bench.sessions().unsent_copies().isEmpty());
    }

    // The window's own timer: the first poll sees the change, the next
    // one, a whole interval later, saves it.
    void the_timer_saves_a_change_two_intervals_later()
    {
        EditBench bench("r2", true);
        const QString local = bench.open(NOTES, "first draft\n");
        QSignalSpy ended(&bench.sessions(), &cvn::CloudEditSessions::save_finished);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(write_in_place(local, "second draft\n"));

        QVERIFY(ended.wait(3 * cvn::CloudEditSessions::POLL_INTERVAL.count() + 5000));

        QVERIFY2(timer.elapsed() >= cvn::CloudEditSessions::POLL_INTERVAL.count(),
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(ended.first().at(0).toString(), local);
        QCOMPARE(bench.object(NOTES)->data, std::string("second draft\n"));
    }

    // Exit must not wait on a server that stopped answering.
    void stop_mid_upload_returns_within_a_second()
    {
        EditBench bench("r2");
        const QString local = bench.open(NOTES, "first draft\n");
        bench.server().delay({.method = "PUT", .key = EditBench::key(NOTES)}, std::chrono::seconds(60));
        QVERIFY(write_in_place(local, "second draft\n"));
        QCOMPARE(bench.poll(), QString());
        bench.sessions().poll();
        QThread* worker = bench.sessions().save_worker();
        QVERIFY(worker);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.puts_of(NOTES).empty(), 20000);
        QCOMPARE(bench.sessions().unsent_copies(), QStringList{local});

        QElapsedTimer timer;
        timer.start();
        bench.sessions().stop();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

        QVERIFY(worker->isFinished());
        QCoreApplication::processEvents();
        QVERIFY(bench.prompts.records().isEmpty());
        QCOMPARE(bench.object(NOTES)->data, std::string("first draft\n"));
        QVERIFY(write_in_place(local, "third draft\n"));
        bench.sessions().poll();
        bench.sessions().poll();
        QVERIFY(!bench.sessions().save_worker());
    }

    void a_link_in_the_copys_place_is_never_sent_data()
    {
        QTest::addColumn<bool>("as_the_save_starts");
        QTest::newRow("before the poll") << false;
        QTest::newRow("while the save examines the copy") << true;
    }

    void a_link_in_the_copys_place_is_never_sent()
    {
        QFETCH(bool, as_the_save_starts);
        EditBench bench("s3");
        const QString local = bench.open(NOTES, "first draft\n");
        QTemporaryDir home;
        const QString secret = home.filePath("id_ed25519");
        QVERIFY(write_in_place(secret, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n"));
        const auto replace_by_link = [local, secret] {
            return QFile::remove(local) && QFile::link(secret, local);
        };
        std::atomic_bool swapped = false;
        if (as_the_save_starts) {
            QVERIFY(write_in_place(local, "second draft\n"));
            // On the worker's thread, once it opened the copy.
            bench.on_free_space = [&] {
                if (!swapped.exchange(true))
                    replace_by_link();
            };
        } else {
            QVERIFY(replace_by_link());
        }

        for (int poll = 0; poll < 4; ++poll)
            bench.poll();

        QCOMPARE(swapped.load(), as_the_save_starts);
        QCOMPARE(QFileInfo(local).isSymLink(), true);
        QVERIFY(bench.requests().empty());
        QCOMPARE(bench.object(NOTES)->data, std::string("first draft\n"));
        QVERIFY(bench.prompts.records().isEmpty());
        QVERIFY(bench.sessions().unsent_copies().isEmpty());
        // Control: the same copy as a plain file again goes up.
        QVERIFY(QFile::remove(local));
        QVERIFY(write_in_place(local, "third draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), local);
        QCOMPARE(bench.object(NOTES)->data, std::string("third draft\n"));
    }

    // The session is replaced, and the table grows past its room, while its
    // save runs: the save goes on with its own data, and its result does not
    // land on the session that replaced it.
    void a_session_replaced_during_its_save_is_safe()
    {
        EditBench bench("s3");
        const QString local = bench.open(NOTES, "first draft\n");
        const cvn::EditOpening first = bench.opening(local);
        bench.server().delay({.method = "PUT", .key = EditBench::key(NOTES)}, std::chrono::milliseconds(300));
        QVERIFY(write_in_place(local, "second draft\n"));
        QCOMPARE(bench.poll(), QString());

        auto built_again = std::make_shared<std::atomic_int>(0);
        cvn::EditOpening again = first;
        again.factory = [base = first.factory, built_again] {
            ++*built_again;
            return base();
        };
        // A version the cloud never had: a save through this session can only stop.
        again.fingerprint.etag = "\"0123456789abcdef0123456789abcdef\"";
        again.hash = QString(64, u'0');
        const QString saved = bench.poll([&] {
            bench.sessions().add(again);
            for (int i = 0; i < 64; ++i) {
                const QString other = QFileInfo(local).absolutePath() + "/other-" + QString::number(i) + ".txt";
                QVERIFY(write_in_place(other, "other"));
                bench.sessions().add({other, "other.txt", again.factory, again.fingerprint, again.hash});
            }
        });

        QCOMPARE(saved, local);
        QVERIFY(bench.last_save_ok());
        QCOMPARE(bench.providers_built(local), 1);
        QCOMPARE(built_again->load(), 0);
        QCOMPARE(bench.puts_of(NOTES).size(), std::size_t(1));
        QCOMPARE(bench.puts_of(NOTES).front().header("if-match"), *first.fingerprint.etag);
        QCOMPARE(bench.object(NOTES)->data, std::string("second draft\n"));
        QVERIFY(bench.prompts.records().isEmpty());

        // Had the result landed on the new session, this save would go up;
        // with the new session's own fingerprint it stops before any put.
        QVERIFY(write_in_place(local, "third draft\n"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), local);
        QCOMPARE(built_again->load(), 1);
        verify_stop_box(bench, CHANGED_SINCE_OPENED, local);
        QCOMPARE(bench.puts_of(NOTES).size(), std::size_t(1));
    }

    // What the exit question names: a change not yet looked at, one seen
    // but not settled, the one being saved; not a saved, paused or deleted copy.
    void unsent_copies_are_the_changes_not_yet_in_the_cloud()
    {
        EditBench bench("r2");
        const QString saved = bench.open("saved.txt", "a");
        const QString unseen = bench.open("unseen.txt", "b");
        const QString waiting = bench.open("waiting.txt", "c");
        const QString paused = bench.open("paused.txt", "d");
        const QString deleted = bench.open("deleted.txt", "e");
        QVERIFY(bench.sessions().unsent_copies().isEmpty());
        bench.server().put_object(cvn::test::EDIT_BUCKET, EditBench::key("paused.txt"), "theirs");
        for (const QString& copy : {saved, paused, deleted})
            QVERIFY(write_in_place(copy, "changed"));
        QCOMPARE(bench.poll(), QString());
        QCOMPARE(bench.poll(), saved);
        QCOMPARE(bench.poll(), paused);
        QVERIFY(!bench.last_save_ok());
        QVERIFY(QFile::remove(deleted));
        QVERIFY(write_in_place(waiting, "changed"));
        QCOMPARE(bench.poll(), QString());
        QVERIFY(write_in_place(unseen, "changed"));

        QCOMPARE(bench.sessions().unsent_copies(), (QStringList{unseen, waiting}));

        bench.server().delay({.method = "PUT", .key = EditBench::key("waiting.txt")}, std::chrono::seconds(60));
        bench.sessions().poll();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.puts_of("waiting.txt").empty(), 20000);
        QCOMPARE(bench.sessions().unsent_copies(), (QStringList{unseen, waiting}));
    }
};

CVN_TEST_MAIN(TestCloudEditSessions)
#include "tst_cloud_edit_sessions.moc"
