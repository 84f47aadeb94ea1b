// Drags from the panes and drops onto them: where a drop lands, each rule that
// refuses one, the transfer it becomes (copy, or move with Ctrl), the drop that
// waits for the drag to end, and payloads or URL lists that must not pass.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_table_host.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"

#include <QDirIterator>
#include <QDrag>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <functional>
#include <memory>

using cvn::test::PromptReply;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString MIME = QString::fromLatin1(cvn::ui::PANE_ITEMS_MIME);
const QString NO_SOURCES = QString::fromUtf8(cvn::DROP_NO_SOURCES);
const QString UNREADABLE = QString::fromUtf8(cvn::DROP_UNREADABLE);

// Stands in for the system's drag loop: the test says what happens while the
// drag runs, with the drag's own data and its source table.
class ScriptedDrag {
public:
    using Step = std::function<void(const QMimeData& mime, QObject* source)>;

    WindowSetup setup(WindowSetup setup = {}) const
    {
        setup.run_drag = [step = step_](QDrag& drag) {
            if (*step)
                (*step)(*drag.mimeData(), drag.source());
        };
        return setup;
    }
    void during(Step step) const { *step_ = std::move(step); }

private:
    std::shared_ptr<Step> step_ = std::make_shared<Step>();
};

// A window on two folders whose drags run the scripted step.
class DropPanes {
public:
    explicit DropPanes(WindowSetup setup = {}) : panes(drag.setup(std::move(setup))) {}

    // Selects `names` in the pane and drags them; `step` runs while the drag
    // does. Returns once what the drop deferred has started.
    bool drag_rows(cvn::PaneId pane, const QStringList& names, const ScriptedDrag::Step& step)
    {
        if (cvn::test::select(*window(), pane, names) != names.size())
            return false;
        drag.during(step);
        window()->start_custom_drag(*window()->table(pane));
        drag.during({});
        QCoreApplication::processEvents();
        return true;
    }
    TestWindow& window() { return panes.window(); }
    const QString status() { return window()->status_label->text(); }

    ScriptedDrag drag;
    TwoFolders panes;
};

// Data as a drop from another program brings it: the bytes as they came.
// (QMimeData's own store would parse a URL list when it is set.)
class DroppedData : public QMimeData {
public:
    DroppedData(const QString& format, const QByteArray& bytes) : format_(format), bytes_(bytes) {}
    QStringList formats() const override { return {format_}; }
    bool hasFormat(const QString& format) const override { return format == format_; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        return format == format_ ? QVariant(bytes_) : QVariant();
    }

private:
    QString format_;
    QByteArray bytes_;
};

std::unique_ptr<QMimeData> mime_with(const QString& format, const QByteArray& data)
{
    return std::make_unique<DroppedData>(format, data);
}

QByteArray url_list(const QStringList& urls)
{
    return urls.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString file_url(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Every path and content below `folder`: unchanged exactly when nothing was written.
QStringList tree(const QString& folder)
{
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        QFile file(path);
        found.append(path + QLatin1Char('=') + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }
    found.sort();
    return found;
}

// A valid pane payload of the left pane for `names` at its root, to be forged.
QJsonObject left_payload(cvn::Wayfold& window, const QStringList& names)
{
    QJsonArray items;
    for (const QString& name : names)
        items.append(QJsonObject{{"name", name}, {"is_dir", false}, {"path", name}});
    return {{"pane", "left"},
            {"items", items},
            {"location", QJsonObject::fromVariantMap(window.pane(LEFT).state().location.to_dict())},
            {"path", ""},
            {"search_results", false}};
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestWayfoldDrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_drop_lands_in_the_folder_row_under_it_or_in_the_pane_folder()
    {
        DropPanes drop;
        drop.panes.left.make_file("a.txt", "a");
        drop.panes.left.make_file("b.txt", "b");
        drop.panes.right.make_folder("inbox");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        const QPoint inbox = cvn::test::row_centre(*window, RIGHT, "inbox");
        QVERIFY(drop.drag_rows(LEFT, {"a.txt", "b.txt"}, [&](const QMimeData& mime, QObject* source) {
            // The drag carries nothing that other programs would take.
            QCOMPARE(mime.formats(), QStringList{MIME});
            QVERIFY(window->pane_drag_in_progress());
            QVERIFY(window->can_accept_pane_drop(RIGHT, mime, source, inbox));
            QCOMPARE(window->pane_drop_hint(RIGHT, mime, source, inbox), QStringLiteral("DROP"));
            window->handle_pane_drop(RIGHT, mime, source, inbox);
            // Nothing starts inside the drag.
            QVERIFY(window->pane_drag_drop().has_pending_pane_drop());
            QVERIFY(window->transfer_queue().jobs().empty());
        }));
        QVERIFY(!window->pane_drag_in_progress());
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(cvn::test::entries(drop.panes.right.path("inbox")), (QStringList{"a.txt", "b.txt"}));

        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt);
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(cvn::test::entries(drop.panes.right.path()), (QStringList{"a.txt", "inbox"}));
        QCOMPARE(drop.panes.left.read("a.txt"), QByteArray("a"));
    }

    void each_rule_refuses_with_its_message_in_the_status_line()
    {
        DropPanes drop;
        drop.panes.left.make_file("a.txt");
        drop.panes.left.make_file("one/a.txt");
        drop.panes.left.make_file("tree/inner/x.txt");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        const auto refused = [&](const QMimeData& mime, QObject* source, cvn::PaneId pane,
                                 std::optional<QPoint> at, const char* message) {
            if (window->can_accept_pane_drop(pane, mime, source, at))
                return false;
            return drop.status() == QString::fromUtf8(message)
                   && window->status_label->toolTip().contains(QString::fromUtf8(message));
        };

        // Within one pane: only onto another folder row.
        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(refused(mime, source, LEFT, std::nullopt, cvn::DROP_OWN_FOLDER));
            const QPoint one = cvn::test::row_centre(*window, LEFT, "one");
            QVERIFY(window->can_accept_pane_drop(LEFT, mime, source, one));
            QCOMPARE(window->pane_drop_hint(LEFT, mime, source, one), QStringLiteral("DROP in the one folder"));
        }));

        // The other pane showing the same folders.
        window->switch_location(RIGHT, window->pane(LEFT).state().location.id());
        QVERIFY(cvn::test::open_folder(window, RIGHT, "tree"));
        QVERIFY(drop.drag_rows(LEFT, {"tree"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(refused(mime, source, RIGHT, cvn::test::row_centre(*window, RIGHT, "inner"), cvn::DROP_INTO_ITSELF));
        }));
        QVERIFY(cvn::test::open_folder(window, RIGHT, ""));
        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(refused(mime, source, RIGHT, std::nullopt, cvn::DROP_SAME_ITEM));
        }));

        // Two search results of one name would land on each other.
        cvn::test::show_search_results(*window, LEFT, {{"a.txt", "a.txt"}, {"a.txt", "one/a.txt"}});
        QVERIFY(cvn::test::select(*window, LEFT, {"a.txt"}) == 2);
        drop.drag.during([&](const QMimeData& mime, QObject* source) {
            QVERIFY(refused(mime, source, RIGHT, cvn::test::row_centre(*window, RIGHT, "tree"), cvn::DROP_SAME_NAMES));
        });
        window->start_custom_drag(*window->table(LEFT));

        const auto garbage = mime_with(MIME, "{not json");
        QVERIFY(refused(*garbage, window->table(LEFT), RIGHT, std::nullopt, cvn::DROP_UNREADABLE));
        QVERIFY(window->transfer_queue().jobs().empty());
    }

    void the_cloud_top_level_takes_drops_only_on_a_bucket_row()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"alpha"});
        WindowSetup setup;
        setup.account = server.settings();
        DropPanes drop(setup);
        drop.panes.left.make_file("a.txt", "to the cloud");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        window->switch_location(RIGHT, QString::fromLatin1(cvn::CLOUD_ID));
        QVERIFY(window.settle());
        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(!window->can_accept_pane_drop(RIGHT, mime, source, std::nullopt));
            QCOMPARE(drop.status(), QString::fromUtf8(cvn::DROP_BUCKET_LIST));
            const QPoint alpha = cvn::test::row_centre(*window, RIGHT, "alpha");
            QVERIFY(window->can_accept_pane_drop(RIGHT, mime, source, alpha));
            window->handle_pane_drop(RIGHT, mime, source, alpha);
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(server.get("alpha", "a.txt"), QByteArray("to the cloud"));
    }

    void ctrl_moves_a_pane_drop_but_copies_files_from_other_programs()
    {
        DropPanes drop;
        drop.panes.left.make_file("moved.txt", "m");
        const QString outside = drop.panes.left.make_file("outside/kept.txt", "k");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        QVERIFY(drop.drag_rows(LEFT, {"moved.txt"}, [&](const QMimeData& mime, QObject* source) {
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt, Qt::ControlModifier);
        }));
        QVERIFY(cvn::test::idle(window));
        QVERIFY(!drop.panes.left.exists("moved.txt"));
        QCOMPARE(drop.panes.right.read("moved.txt"), QByteArray("m"));

        const auto urls = mime_with(QStringLiteral("text/uri-list"), url_list({file_url(outside)}));
        window->handle_pane_drop(RIGHT, *urls, nullptr, std::nullopt, Qt::ControlModifier);
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(drop.panes.right.read("kept.txt"), QByteArray("k"));
        QCOMPARE(drop.panes.left.read("outside/kept.txt"), QByteArray("k"));
    }

    void the_conflict_question_waits_for_the_drag_and_its_answer_governs_the_job()
    {
        DropPanes drop;
        drop.panes.left.make_file("a.txt", "new");
        drop.panes.right.make_file("a.txt", "old");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        window.prompts().script(PromptReply::choice(0));  // Replace
        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt);
            QVERIFY(window.prompts().records().isEmpty());
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().at(0).title, QStringLiteral("Duplicate Item(s) Detected"));
        QCOMPARE(drop.panes.right.read("a.txt"), QByteArray("new"));
    }

    void a_forged_payload_is_refused_and_its_files_stay()
    {
        DropPanes drop;
        drop.panes.left.make_file("victim.txt", "keep me");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        const auto forged = mime_with(MIME, json(left_payload(*window, {"victim.txt"})));
        // From another program; from the wrong table; from the right table outside its drag.
        for (QObject* source : std::initializer_list<QObject*>{nullptr, window->table(RIGHT), window->table(LEFT)}) {
            QVERIFY(!window->can_accept_pane_drop(RIGHT, *forged, source, std::nullopt));
            QCOMPARE(drop.status(), NO_SOURCES);
            window->handle_pane_drop(RIGHT, *forged, source, std::nullopt, Qt::ControlModifier);
        }
        QVERIFY(drop.drag_rows(LEFT, {"victim.txt"}, [&](const QMimeData&, QObject*) {
            window->handle_pane_drop(RIGHT, *forged, window->table(RIGHT), std::nullopt, Qt::ControlModifier);
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(drop.panes.left.read("victim.txt"), QByteArray("keep me"));
        QVERIFY(!drop.panes.right.exists("victim.txt"));
    }

    void malformed_payloads_are_refused_whole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        const QString none = NO_SOURCES;
        QTest::newRow("an unknown location id") << "id" << none;
        QTest::newRow("another root") << "root" << none;
        QTest::newRow("another backend") << "backend" << none;
        QTest::newRow("an extra location member") << "extra" << none;
        for (const char* name : {"..", ".", "a/b", "a\\b", ""})
            QTest::newRow(qPrintable(QStringLiteral("the name \"%1\"").arg(name))) << QStringLiteral("name:") + name << none;
        QTest::newRow("a name with U+0000") << QStringLiteral("name:a") + QChar(u'\0') << none;
        for (const char* path : {"/etc/x.txt", "C:/x.txt", "a/../x.txt", "dir/other.txt"})
            QTest::newRow(qPrintable(QStringLiteral("the search path %1").arg(path)))
                << QStringLiteral("search:") + path << none;
        QTest::newRow("one bad item of two") << "second" << none;
        QTest::newRow("is_dir as text") << "is_dir" << none;
        QTest::newRow("no items") << "items" << none;
        QTest::newRow("another pane") << "pane" << none;
        QTest::newRow("invalid UTF-8") << "utf8" << UNREADABLE;
        QTest::newRow("a top-level array") << "array" << UNREADABLE;
        QTest::newRow("nesting 10,000 deep") << "deep" << UNREADABLE;
    }

    void malformed_payloads_are_refused_whole()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        DropPanes drop;
        drop.panes.left.make_file("x.txt", "x");
        drop.panes.left.make_file("y.txt", "y");
        drop.panes.left.make_file("dir/other.txt", "o");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        QJsonObject payload = left_payload(*window, {"x.txt", "y.txt"});
        QJsonObject location = payload["location"].toObject();
        QJsonArray items = payload["items"].toArray();
        QJsonObject first = items.at(0).toObject();
        QByteArray bytes;
        if (change == "id" || change == "root" || change == "backend") {
            location[change] = change == "backend" ? "cloud" : change == "root" ? "/etc" : "nope";
        } else if (change == "extra") {
            location["extra"] = "x";
        } else if (change.startsWith("name:")) {
            first["name"] = change.mid(5);
        } else if (change.startsWith("search:")) {
            payload["search_results"] = true;
            first["path"] = change.mid(7);
        } else if (change == "second") {
            QJsonObject second = items.at(1).toObject();
            second["name"] = "..";
            items[1] = second;
        } else if (change == "is_dir") {
            first["is_dir"] = "false";
        } else if (change == "items") {
            payload.remove("items");
        } else if (change == "pane") {
            payload["pane"] = "middle";
        } else if (change == "utf8") {
            bytes = json(payload).replace("x.txt", "x\xff.txt");
        } else if (change == "array") {
            bytes = "[" + json(payload) + "]";
        } else if (change == "deep") {
            bytes = "{\"items\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}";
        }
        if (bytes.isEmpty()) {
            payload["location"] = location;
            if (change != "items") {
                items[0] = first;
                payload["items"] = items;
            }
            bytes = json(payload);
        }
        const QStringList before = tree(drop.panes.left.path()) + tree(drop.panes.right.path());
        const auto forged = mime_with(MIME, bytes);
        QVERIFY(drop.drag_rows(LEFT, {"x.txt"}, [&](const QMimeData&, QObject* source) {
            QVERIFY(!window->can_accept_pane_drop(RIGHT, *forged, source, std::nullopt));
            QCOMPARE(drop.status(), message);
            window->handle_pane_drop(RIGHT, *forged, source, std::nullopt, Qt::ControlModifier);
        }));
        QVERIFY(!window->pane_drag_drop().has_pending_pane_drop());
        QVERIFY(window->transfer_queue().jobs().empty());
        QCOMPARE(tree(drop.panes.left.path()) + tree(drop.panes.right.path()), before);
    }

    void huge_drag_data_is_refused_unread()
    {
        DropPanes drop;
        TestWindow& window = drop.window();
        const QByteArray huge(100 * 1024 * 1024, ' ');
        for (const QString& format : {MIME, QStringLiteral("text/uri-list")}) {
            const auto mime = mime_with(format, "{" + huge + "}");
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!window->can_accept_pane_drop(RIGHT, *mime, window->table(LEFT), std::nullopt));
            QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // No pane of ours is the source: the refusal names the item and why.
    void a_bad_url_refuses_the_whole_drop_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        const QString remote = QStringLiteral("Cannot drop “%1”: only files and folders on this computer can be dropped.");
        const QString special = QStringLiteral("Cannot drop “%1”: it is a pipe, socket or device, not a file or folder.");
        QTest::newRow("http") << "http://example.com/a.txt" << remote.arg("a.txt");
        QTest::newRow("sftp") << "sftp://host/a.txt" << remote.arg("a.txt");
        QTest::newRow("trash") << "trash:///a.txt" << remote.arg("a.txt");
        QTest::newRow("another host") << "file://otherhost/etc/hosts" << remote.arg("hosts");
        QTest::newRow("a missing file") << "{fixture}/missing.txt" << "Cannot drop “missing.txt”: it is no longer there.";
        QTest::newRow("the root") << "file:///" << "Cannot drop “/”: its path cannot be copied as it stands.";
        QTest::newRow("a device") << "file:///dev/zero" << special.arg("zero");
        QTest::newRow("a FIFO") << "{fixture}/pipe" << special.arg("pipe");
    }

    void a_bad_url_refuses_the_whole_drop()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        DropPanes drop;
        const QString good = drop.panes.left.make_file("good.txt", "g");
        QCOMPARE(::mkfifo(QFile::encodeName(drop.panes.left.path("pipe")).constData(), 0600), 0);
        TestWindow& window = drop.window();
        url.replace(QStringLiteral("{fixture}"), file_url(drop.panes.left.path()));
        const auto mime = mime_with(QStringLiteral("text/uri-list"), url_list({file_url(good), url}));
        QVERIFY(!window->can_accept_pane_drop(RIGHT, *mime, nullptr, std::nullopt));
        QCOMPARE(drop.status(), message);
        window->handle_pane_drop(RIGHT, *mime, nullptr, std::nullopt);
        QCOMPARE(drop.status(), message);
        QVERIFY(window->transfer_queue().jobs().empty());
        QCOMPARE(cvn::test::entries(drop.panes.right.path()), QStringList());
    }

    void blanks_at_the_end_of_a_name_are_kept()
    {
        DropPanes drop;
        drop.panes.left.make_file("notes.txt ", "with a blank");
        drop.panes.left.make_file("notes.txt", "without");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        QVERIFY(drop.drag_rows(LEFT, {"notes.txt "}, [&](const QMimeData& mime, QObject* source) {
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt);
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(cvn::test::entries(drop.panes.right.path()), QStringList{"notes.txt "});
        QCOMPARE(drop.panes.right.read("notes.txt "), QByteArray("with a blank"));
    }

    void a_folder_cannot_go_into_itself_through_another_location()
    {
        DropPanes drop;
        drop.panes.left.make_file("tree/inner/x.txt");
        drop.panes.left.make_file("a.txt");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        // The right pane shows the same disk from the local drive's root.
        window->switch_location(RIGHT, QString::fromLatin1(cvn::LOCAL_ID));
        QVERIFY(cvn::test::open_folder(window, RIGHT, drop.panes.left.path("tree").mid(1)));
        QVERIFY(drop.drag_rows(LEFT, {"tree", "a.txt"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(!window->can_accept_pane_drop(RIGHT, mime, source, cvn::test::row_centre(*window, RIGHT, "inner")));
            QCOMPARE(drop.status(), QString::fromUtf8(cvn::DROP_INTO_ITSELF));
            QVERIFY(!window->can_accept_pane_drop(RIGHT, mime, source, std::nullopt));
            QCOMPARE(drop.status(), QString::fromUtf8(cvn::DROP_INTO_ITSELF));
        }));
        // The same from another program, and a file dropped where it is.
        const auto folder = mime_with("text/uri-list", url_list({file_url(drop.panes.left.path("tree"))}));
        QVERIFY(!window->can_accept_pane_drop(RIGHT, *folder, nullptr, std::nullopt));
        QCOMPARE(drop.status(), QString::fromUtf8(cvn::DROP_INTO_ITSELF));
        const auto file = mime_with("text/uri-list", url_list({file_url(drop.panes.left.path("a.txt"))}));
        QVERIFY(!window->can_accept_pane_drop(LEFT, *file, nullptr, std::nullopt));
        QCOMPARE(drop.status(), QString::fromUtf8(cvn::DROP_SAME_ITEM));
        QVERIFY(window->transfer_queue().jobs().empty());
    }

    void a_relisting_source_changes_nothing_and_a_closed_window_runs_nothing()
    {
        DropPanes drop;
        drop.panes.left.make_file("a.txt", "a");
        QVERIFY(drop.panes.relist());
        TestWindow& window = drop.window();
        QVERIFY(drop.drag_rows(LEFT, {"a.txt"}, [&](const QMimeData& mime, QObject* source) {
            drop.panes.left.make_file("b.txt");
            window->refresh_pane(LEFT);
            QVERIFY(window.settle());
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt);
        }));
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(cvn::test::entries(drop.panes.right.path()), QStringList{"a.txt"});

        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        QVERIFY(drop.drag_rows(LEFT, {"b.txt"}, [&](const QMimeData& mime, QObject* source) {
            window->handle_pane_drop(RIGHT, mime, source, std::nullopt);
            window->close();
        }));
        QVERIFY(window->shutdown_sequence().complete());
        QTest::qWait(50);
        QVERIFY(window->transfer_queue().jobs().empty());
        QCOMPARE(cvn::test::entries(drop.panes.right.path()), QStringList{"a.txt"});
    }
};

CVN_TEST_MAIN(TestWayfoldDrop)
#include "tst_wayfold_drop.moc"
