// The save-back of edited cloud copies through the window's sessions, on our
// S3 test server dressed as Amazon S3 (versioned) and Cloudflare R2:
// - another client replaces the object at a seeded point of a save (between
//   the poll that saw the edit and the one that saves, at the save's
//   fingerprint, its tag read, its history copy, as its put arrives, while
//   its put waits at the server, or before the open's second fingerprint):
//   no version of theirs may be lost;
// - the connection is cut at each request of a save, the answer lost after a
//   write was applied or the request cut before it was: no false conflict,
//   nothing sent twice that could replace another's change;
// - the process running a save is killed as a seeded request arrives: the
//   object is the old or the new bytes, the copy intact, and the next
//   start's cleanup removes the snapshot folder the kill left.
#include "campaign_table.h"
#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/platform/staging_folder_name.h"
#include "support/fixtures/child_process.h"
#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/preview_copies.h"
#include "window/open/open_cloud_file_worker.h"
#include "window/save_back/save_back_worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <csignal>

using namespace std::chrono_literals;

namespace cvn::reliability {
namespace {

constexpr int RACE_CASES = 100;
constexpr int KILL_CASES = 12;
const QString CHANGED_SINCE_OPENED = QStringLiteral(
    "The cloud file changed since it was opened. Save-back stopped; your edited local copy is retained.");
const QString CHANGED_DURING_SAVE =
    QStringLiteral("The cloud file changed during saving. Your edited local copy and the backup are retained.");

enum class Point { none, open, between_polls, fingerprint, tags, history_copy, put_arrives, put_waits };
constexpr std::array POINTS{Point::none,        Point::open,         Point::between_polls, Point::fingerprint,
                            Point::tags,        Point::history_copy, Point::put_arrives,   Point::put_waits};

const char* name_of(Point point)
{
    switch (point) {
    case Point::none: return "no other writer";
    case Point::open: return "replaced before the open's second fingerprint";
    case Point::between_polls: return "replaced between the polls";
    case Point::fingerprint: return "replaced at the save's fingerprint";
    case Point::tags: return "replaced at the tag read";
    case Point::history_copy: return "replaced at the history copy";
    case Point::put_arrives: return "replaced as the put arrives";
    case Point::put_waits: return "replaced while the put waits";
    }
    return "?";
}

// One kind's server and sessions, shared by its cases; each case edits a file of its own.
struct Stage {
    explicit Stage(const QString& kind) : kind(kind), bench(kind) {}
    QString kind;
    test::EditBench bench;
    int files = 0;
};

std::string key_of(const QString& name)
{
    return test::EditBench::key(name);
}

// The save's requests of `name`'s object, by what the selectors can tell:
// the history copy is the first PUT of the save, to a key of its own.
test::RequestSelector put_of(const QString& name)
{
    return {.method = "PUT", .key = key_of(name)};
}

struct Edit {
    QString name;
    QString copy;
    QByteArray base;
    QByteArray edited;
    std::string base_etag;
};

Edit open_edit(Stage& stage, const QString& what)
{
    Edit edit;
    edit.name = QStringLiteral("%1-%2.txt").arg(what).arg(++stage.files);
    edit.base = "base of " + edit.name.toUtf8() + "\n";
    edit.edited = edit.base + "the user's edit\n";
    edit.copy = stage.bench.open(edit.name, edit.base);
    edit.base_etag = stage.bench.object(edit.name)->etag;
    return edit;
}

// The save's last box, "" when none opened.
QString last_box(const test::EditBench& bench, qsizetype before)
{
    const auto& records = bench.prompts.records();
    return records.size() > before ? records.last().text : QString();
}

// Every put of the object the save sent carried the base's If-Match.
void check_puts(test::EditBench& bench, const Edit& edit, Findings& found)
{
    for (const test::LoggedRequest& put : bench.puts_of(edit.name)) {
        if (put.header("if-match") != edit.base_etag)
            found.fail(QStringLiteral("a put without the base's If-Match: %1")
                           .arg(QString::fromStdString(put.header("if-match"))));
    }
}

// Each history copy of this file holds the base's bytes exactly.
int check_history(test::EditBench& bench, const Edit& edit, Findings& found)
{
    int copies = 0;
    for (const std::string& key : bench.history()) {
        if (!QString::fromStdString(key).endsWith(u'/' + edit.name))
            continue;
        ++copies;
        if (bench.server().object(test::EDIT_BUCKET, key)->data != edit.base.toStdString())
            found.fail(QStringLiteral("a history copy is not the base: %1").arg(QString::fromStdString(key)));
    }
    return copies;
}

// After a refusal the copy is paused: a new edit uploads nothing.
void check_paused(test::EditBench& bench, const Edit& edit, Findings& found)
{
    if (test::file_bytes(edit.copy) != edit.edited)
        found.fail(QStringLiteral("the refused copy changed"));
    const std::size_t puts = bench.puts_of(edit.name).size();
    test::write_in_place(edit.copy, edit.edited + "more\n");
    bench.poll();
    bench.poll();
    if (bench.puts_of(edit.name).size() != puts)
        found.fail(QStringLiteral("a paused copy was saved again"));
}

// An open for editing whose object is replaced while its bytes come: no copy
// may stay that a save could take for the new version's base.
void open_race_once(Stage& stage, Findings& found)
{
    test::EditBench& bench = stage.bench;
    test::S3TestServer& server = bench.server();
    const QString name = QStringLiteral("open-%1.txt").arg(++stage.files);
    const std::string key = key_of(name);
    const std::string theirs = "their version of " + name.toStdString();
    server.put_object(test::EDIT_BUCKET, key, "base of " + name.toStdString());
    // The first HEAD binds the copy to the base, the second checks it.
    server.before({.nth = 2, .method = "HEAD", .key = key},
                  [&server, key, theirs] { server.put_object(test::EDIT_BUCKET, key, theirs); });
    QTemporaryDir root;
    const QString edit_root = root.filePath(QStringLiteral("cloud-edit-copies"));
    OpenCloudFileWorker worker(name, name, bench.connection().location(), bench.connection().providers(),
                               [](const QString&) { return qint64(1) << 40; }, edit_root);
    QString result;
    bool ok = false;
    QObject::connect(
        &worker, &OpenCloudFileWorker::ended, &worker,
        [&](const JobEnd& end) {
            ok = end.succeeded();
            result = worker.result_text(end);
        },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    server.clear_faults();
    if (ok || result != QString::fromLatin1(OpenCloudFileWorker::CHANGED_MESSAGE))
        found.fail(QStringLiteral("the open ended as: %1").arg(result));
    if (bench.object(name)->data != theirs) {
        ++found.files_lost;
        found.fail(QStringLiteral("their version is lost"));
    }
    QDirIterator left(edit_root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    if (left.hasNext()) {
        ++found.part_files;
        found.fail(QStringLiteral("a file stayed: %1").arg(left.next()));
    }
    found.figure = ok ? QStringLiteral("opened") : QStringLiteral("refused");
}

void race_once(Stage& stage, Point point, int wait_ms, Findings& found)
{
    if (point == Point::open) {
        open_race_once(stage, found);
        return;
    }
    test::EditBench& bench = stage.bench;
    test::S3TestServer& server = bench.server();
    const Edit edit = open_edit(stage, QStringLiteral("race"));
    if (edit.copy.isEmpty()) {
        found.fail(QStringLiteral("the copy could not be opened"));
        return;
    }
    const std::string theirs = "their version of " + edit.name.toStdString();
    const std::string key = key_of(edit.name);
    auto replace = [&server, key, theirs] { server.put_object(test::EDIT_BUCKET, key, theirs); };
    std::thread writer;
    switch (point) {
    case Point::none:
    case Point::open:
    case Point::between_polls: break;
    case Point::fingerprint: server.before({.method = "HEAD", .key = key}, replace); break;
    case Point::tags: server.before({.method = "GET", .query_param = "tagging", .key = key}, replace); break;
    case Point::history_copy: server.before({.method = "PUT"}, replace); break;
    case Point::put_arrives: server.before(put_of(edit.name), replace); break;
    case Point::put_waits:
        server.delay(put_of(edit.name), 400ms);
        server.before(put_of(edit.name), [&writer, replace, wait_ms] {
            writer = std::thread([replace, wait_ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
                replace();
            });
        });
        break;
    }
    const qsizetype boxes = bench.prompts.records().size();
    test::write_in_place(edit.copy, edit.edited);
    if (!bench.poll().isEmpty())
        found.fail(QStringLiteral("a save started before the copy settled"));
    if (point == Point::between_polls)
        replace();
    const QString saved = bench.poll();
    if (writer.joinable())
        writer.join();
    server.clear_faults();
    // Amazon S3 reads the tags; R2 has none to read, so no one replaces it there.
    const bool replaced = point != Point::none && !(point == Point::tags && stage.kind == u"r2");

    const std::optional<test::StoredObject> now = bench.object(edit.name);
    const bool ok = saved == edit.copy && bench.last_save_ok();
    if (saved != edit.copy)
        found.fail(QStringLiteral("no save ended: %1").arg(saved));
    check_puts(bench, edit, found);
    const int history = check_history(bench, edit, found);
    if (replaced && (!now || now->data != theirs)) {
        ++found.files_lost;
        found.fail(QStringLiteral("their version is lost"));
    }
    if (!replaced && (!ok || !now || now->data != edit.edited.toStdString())) {
        ++found.half_written;
        found.fail(QStringLiteral("an undisturbed save did not land: %1").arg(last_box(bench, boxes)));
    }
    if (replaced && ok)
        found.fail(QStringLiteral("a save over their version reported success"));
    if (replaced && !ok) {
        const QString box = last_box(bench, boxes);
        if (!box.startsWith(CHANGED_SINCE_OPENED) && !box.startsWith(CHANGED_DURING_SAVE))
            found.fail(QStringLiteral("a conflict told as: %1").arg(box));
        check_paused(bench, edit, found);
    }
    found.figure = QStringLiteral("%1, %2 history copy").arg(ok ? "saved" : replaced ? "conflict" : "failed").arg(history);
}

enum class Cut { answer_lost, request_cut };

void drop_once(Stage& stage, const test::RequestSelector& which, Cut cut, bool always, Findings& found)
{
    test::EditBench& bench = stage.bench;
    test::S3TestServer& server = bench.server();
    const Edit edit = open_edit(stage, QStringLiteral("drop"));
    test::RequestSelector selector = which;
    if (selector.key == "*")
        selector.key = key_of(edit.name);
    selector.count = always ? 100 : 1;
    if (cut == Cut::answer_lost)
        server.drop_connection(selector);
    else
        server.cut_request(selector);
    const qsizetype boxes = bench.prompts.records().size();
    test::write_in_place(edit.copy, edit.edited);
    bench.poll();
    const QString saved = bench.poll();
    server.clear_faults();
    const bool ok = saved == edit.copy && bench.last_save_ok();
    const std::optional<test::StoredObject> now = bench.object(edit.name);
    check_puts(bench, edit, found);
    check_history(bench, edit, found);
    if (!now || (now->data != edit.base.toStdString() && now->data != edit.edited.toStdString())) {
        ++found.half_written;
        found.fail(QStringLiteral("the object is neither the base nor the edit"));
    }
    if (ok && now && now->data != edit.edited.toStdString())
        found.fail(QStringLiteral("a success without the edit in the cloud"));
    const QString box = last_box(bench, boxes);
    if (!ok && (box.startsWith(CHANGED_SINCE_OPENED) || box.startsWith(CHANGED_DURING_SAVE)))
        found.fail(QStringLiteral("a false conflict: %1").arg(box));
    if (!always && !ok)
        found.fail(QStringLiteral("one cut was not recovered: %1").arg(box));
    if (!ok)
        check_paused(bench, edit, found);
    if (bench.puts_of(edit.name).size() > std::size_t(always ? 100 : 2))
        found.fail(QStringLiteral("the put was sent again and again"));
}

// "cvn-save-" folders beside the copy (the stage's copies share one folder).
int snapshot_folders(const QString& copy)
{
    return int(QDir(QFileInfo(copy).path())
                   .entryList({QString::fromLatin1(platform::SNAPSHOT_FOLDER_PREFIX) + u'*'},
                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                   .size());
}

void kill_once(Stage& stage, const test::RequestSelector& which, Findings& found)
{
    test::EditBench& bench = stage.bench;
    test::S3TestServer& server = bench.server();
    const Edit edit = open_edit(stage, QStringLiteral("kill"));
    test::write_in_place(edit.copy, edit.edited);
    test::RequestSelector selector = which;
    if (selector.key == "*")
        selector.key = key_of(edit.name);
    std::atomic<pid_t> child{0};
    server.before(selector, [&child] {
        if (const pid_t pid = child.load())
            ::kill(pid, SIGKILL);
    });
    const EditOpening opening = bench.opening(edit.copy);
    const int snapshots_before = snapshot_folders(edit.copy);
    const bool killed = test::killed_while(child, [&] {
        SaveBackWorker worker({edit.copy, opening.remote, opening.factory, opening.fingerprint, opening.hash,
                               [](const QString&) { return qint64(1) << 40; }});
        worker.start();
        worker.wait();
    });
    server.clear_faults();
    const std::optional<test::StoredObject> now = bench.object(edit.name);
    if (!now || (now->data != edit.base.toStdString() && now->data != edit.edited.toStdString())) {
        ++found.half_written;
        found.fail(QStringLiteral("the object is neither the base nor the edit"));
    }
    if (test::file_bytes(edit.copy) != edit.edited) {
        ++found.files_lost;
        found.fail(QStringLiteral("the copy changed"));
    }
    check_puts(bench, edit, found);
    check_history(bench, edit, found);
    const int left = snapshot_folders(edit.copy) - snapshots_before;
    // The next start removes what the killed save left beside the copy.
    const std::atomic<bool> never{false};
    cloud::clean_up_leftovers({}, never);
    if (snapshot_folders(edit.copy) != snapshots_before) {
        ++found.part_files;
        found.fail(QStringLiteral("a snapshot folder outlived the start's cleanup"));
    }
    found.figure = QStringLiteral("%1, %2 snapshot folder(s) left, then cleaned")
                       .arg(killed ? "killed" : "ended first")
                       .arg(left);
}

struct Step {
    const char* name;
    test::RequestSelector which;  // key "*": the edited object's
    bool s3_only = false;
};

// Each request a save sends, in order.
const std::array<Step, 4> SAVE_STEPS{{{"fingerprint", {.method = "HEAD", .key = "*"}},
                                      {"tag read", {.method = "GET", .query_param = "tagging", .key = "*"}, true},
                                      {"history copy", {.method = "PUT"}},
                                      {"put", {.method = "PUT", .key = "*"}}}};

}  // namespace

Campaign save_back_campaign()
{
    return {QStringLiteral("save_back"), QStringLiteral("save-back sessions"), [](QRandomGenerator& random) {
                auto s3 = std::make_shared<Stage>(QStringLiteral("s3"));
                auto r2 = std::make_shared<Stage>(QStringLiteral("r2"));
                std::vector<Case> cases;
                for (int index = 0; index < RACE_CASES; ++index) {
                    auto stage = index % 2 == 0 ? s3 : r2;
                    const Point point = POINTS[std::size_t(random.bounded(int(POINTS.size())))];
                    const int wait_ms = random.bounded(300);
                    cases.push_back({QStringLiteral("%1 save, %2").arg(stage->kind, name_of(point)),
                                     [stage, point, wait_ms](Findings& found) {
                                         race_once(*stage, point, wait_ms, found);
                                     }});
                }
                for (const auto& stage : {s3, r2}) {
                    for (const Step& step : SAVE_STEPS) {
                        if (step.s3_only && stage->kind != u"s3")
                            continue;
                        for (const Cut cut : {Cut::answer_lost, Cut::request_cut}) {
                            for (const bool always : {false, true}) {
                                const QString name = QStringLiteral("%1 %2 %3 %4")
                                                         .arg(stage->kind, QLatin1String(step.name),
                                                              cut == Cut::answer_lost ? "answer lost" : "cut",
                                                              always ? "every time" : "once");
                                cases.push_back({name, [stage, step, cut, always](Findings& found) {
                                                     drop_once(*stage, step.which, cut, always, found);
                                                 }});
                            }
                        }
                    }
                }
                for (int index = 0; index < KILL_CASES; ++index) {
                    auto stage = index % 2 == 0 ? s3 : r2;
                    const Step& step = SAVE_STEPS[std::size_t(random.bounded(int(SAVE_STEPS.size())))];
                    if (step.s3_only && stage->kind != u"s3")
                        continue;
                    cases.push_back({QStringLiteral("%1 killed at the %2").arg(stage->kind, QLatin1String(step.name)),
                                     [stage, step](Findings& found) { kill_once(*stage, step.which, found); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
