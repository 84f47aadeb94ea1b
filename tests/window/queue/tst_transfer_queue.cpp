// The transfer queue on its own, between two local folders: its refusals, the
// one conflict question and its answers, one job at a time with one panel
// finish per run, a cancel that ends a job but not the queue, and its stop.
// Every hook is a recording stub; boxes go to the prompts fake.
#include "window/queue/transfer_queue.h"

#include "cvn/cloud/account_settings.h"
#include "cvn/ui/elided_path_label.h"
#include "storage/provider_factory.h"
#include "support/fakes/fake_prompts.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "transfers/transfer_worker.h"
#include "window/progress/operation_progress_panel.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QWidget>

using namespace cvn;
using cvn::test::FakePrompts;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
const QString CONFLICT_TITLE = QStringLiteral("Duplicate Item(s) Detected");
// Marks a cancelled box in the `answer` column. The other answers are button positions counted
// from 0, so -1 cannot be mistaken for one.
constexpr int CANCEL = -1;

struct Said {
    QString text;
    ui::StatusKind kind;
};

// An item without a source path is looked up by name in the source folder. Search results carry a
// path of their own, since they can come from another folder than the one submitted.
TransferItem item(const QString& name, const QString& source_path = {})
{
    TransferItem made;
    made.name = name;
    made.source_path = source_path;
    return made;
}

QList<TransferItem> items(const QStringList& names)
{
    QList<TransferItem> made;
    for (const QString& name : names)
        made.append(item(name));
    return made;
}

// "name:content" for every file of `folder`, by name.
QStringList contents(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    // Hidden files are listed too, so a leftover dot file breaks a comparison. Subfolders are not
    // listed. The expected lists in the tests have to follow this name order.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(dir.filePath(name));
        // An unreadable file replaces the whole result, so the comparison fails and shows the name
        // of the file.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable ") + name};
        found.append(name + ':' + QString::fromUtf8(file.readAll()));
    }
    return found;
}

// Two local folders "from" and "to", the queue over them and its panel on
// widgets of its own.
struct QueueFixture {
    // Builds the panel and the queue, which reach each other through hooks. The hooks capture
    // `this` and look up `queue` or `panel` when called, so the panel can be made first. A hook
    // that ran before its target was made would dereference a null pointer.
    QueueFixture()
    {
        tree.make_folder("from");
        tree.make_folder("to");
        auto* row = new QHBoxLayout(&box);
        for (QWidget* widget : std::initializer_list<QWidget*>{label, eta, bar, cancel})
            row->addWidget(widget);
        panel = std::make_unique<OperationProgressPanel>(
            OperationProgressWidgets{label, eta, bar, cancel},
            OperationProgressHooks{.set_processing = [](bool) {},
                                   .show_status = [](const QString&, ui::StatusKind) {},
                                   .transfer_active = [this] { return queue->active() != nullptr; },
                                   .cloud_open_cancel = [] { return CancelFunction(); }},
            nullptr, steady_seconds,
            // The reset after a finish never runs: the tests read the final texts.
            [](int, std::function<void()>) {});
        // Each hook only records its call or returns a member of the fixture, so the tests can
        // read afterwards what the queue said, relisted, kept and handed over, in the order of the
        // calls.
        queue = std::make_unique<TransferQueue>(
            providers,
            TransferQueueHooks{.prompts = [this]() -> ui::Prompts& { return prompts; },
                               .show_status = [this](const QString& text,
                                                     ui::StatusKind kind) { said.append({text, kind}); },
                               .panel = [this]() -> OperationProgressPanel& { return *panel; },
                               .relist = [this](PaneId pane) { relisted.append(pane); },
                               .keep_outcome_shown =
                                   [this](PaneId pane, const QString& text, ui::StatusKind kind) {
                                       kept.append({pane, {text, kind}});
                                   },
                               .hand_over_named =
                                   [this](PaneId pane, const FolderSnapshot& source, const FolderSnapshot& target,
                                          const QList<TransferItem>& items, TransferOperation operation) {
                                       handed.append({pane, source, target, items, operation});
                                   }});
    }

    // A running worker is never destroyed.
    ~QueueFixture()
    {
        // Comes before the cancels: otherwise the end of a cancelled job could start the next one
        // in the queue while this loop is waiting.
        queue->stop();
        for (TransferWorker* worker : queue->workers()) {
            // The cancel is what keeps the wait short. wait() blocks until the thread has ended,
            // which without it would take as long as the rest of the copy.
            worker->cancel();
            worker->wait();
        }
    }

    // `path` is relative to the temp tree, whose root `local` carries, so "from" means the folder
    // made in the constructor.
    FolderSnapshot folder(const QString& path) const { return {local, path}; }

    // Returns as soon as the job is submitted. Jobs end only when the event loop turns, so a test
    // can look at the queue in between and has to wait for idle() before it reads the target
    // folder.
    void copy(const QStringList& names, const QString& into = QStringLiteral("to"))
    {
        queue->submit(LEFT, RIGHT, folder("from"), folder(into), items(names), TransferOperation::copy);
    }

    // Every job ended and every worker's thread gone.
    bool idle()
    {
        // Both conditions are needed, as a job can leave the list before its worker's thread is
        // gone. The wait runs the event loop for up to 60 s and returns false after that. It
        // cannot succeed on a stopped queue that still holds waiting jobs, because these never
        // leave the list.
        return QTest::qWaitFor([this] { return queue->jobs().empty() && queue->workers().isEmpty(); }, 60000);
    }

    QString problems() const { return prompts.problems().join(QStringLiteral("; ")); }

    // The order of the members matters. `tree` precedes `local`, which takes its path. Destruction
    // runs backwards: the queue goes first, then the panel, then `box` with the widgets, while the
    // lists, prompts and providers the queue uses outlive it.
    TempTree tree;
    const Location local{QStringLiteral("manual:queue"), QStringLiteral("Queue"), QStringLiteral("local"), tree.path()};
    const ProviderFactory providers{cloud::AccountSettings()};
    FakePrompts prompts;
    QList<Said> said;
    QList<PaneId> relisted;
    QList<std::pair<PaneId, Said>> kept;
    // Keeps copies of the arguments, so the record stays valid after submit() has returned and the
    // test's own snapshots are gone.
    struct HandedOver {
        PaneId target_pane;
        FolderSnapshot source;
        FolderSnapshot target;
        QList<TransferItem> items;
        TransferOperation operation;
    };
    QList<HandedOver> handed;
    QWidget box;
    // The four widgets are children of `box`, which deletes them, so the raw pointers need no
    // cleanup.
    ui::ElidedPathLabel* label = new ui::ElidedPathLabel(&box);
    QLabel* eta = new QLabel(&box);
    QProgressBar* bar = new QProgressBar(&box);
    QPushButton* cancel = new QPushButton(&box);
    std::unique_ptr<OperationProgressPanel> panel;
    std::unique_ptr<TransferQueue> queue;
};

}  // namespace

// Submits transfers to a real TransferQueue over files in a temp tree and compares what ends up on
// disk with what the hooks recorded. A submit is refused, handed over, put to the user as a
// conflict question or queued, and the tests follow it in that order. What submit() decides is
// visible when it returns, while the end of a job needs the event loop, so checks on the waiting
// queue come before idle() and checks on the results after it. Every test builds its own
// QueueFixture.
class TestTransferQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_queue_nothing_data()
    {
        // A folder is written as its place, a colon and the path, so "cloud:" with nothing behind
        // it is the cloud's top level. A target starting with "right:" is shown in the other pane.
        // An empty `status` or `box` means that no message or no box may appear.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("source_path");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        QTest::newRow("into the cloud's top level")
            << "local:from" << "cloud:" << false << "" << "Open a cloud bucket before transferring files into it" << "";
        QTest::newRow("buckets out of the cloud's top level")
            << "cloud:" << "local:to" << true << "" << "Buckets cannot be moved from the cloud pane" << "";
        QTest::newRow("into the folder it came from")
            << "local:from" << "local:from" << false << "" << "" << "Transfer Error";
        // Refused before any conflict question: each would replace itself.
        QTest::newRow("search results into their own folder")
            << "local:from" << "local:from" << false << "from/a.txt" << "" << "Transfer Error";
        // The refusal goes by the folder and not by the pane: source and target panes differ here,
        // yet both show "from".
        QTest::newRow("into the same folder shown in the other pane")
            << "local:from" << "right:local:from" << false << "" << "" << "Transfer Error";
        // Control: a search result from elsewhere meets the conflict question, which is cancelled.
        QTest::newRow("a search result into a folder holding its name")
            << "local:to" << "local:from" << false << "to/a.txt" << "" << CONFLICT_TITLE;
    }

    void refusals_queue_nothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, move);
        QFETCH(QString, source_path);
        QFETCH(QString, status);
        QFETCH(QString, box);
        QueueFixture fixture;
        fixture.tree.make_file("from/a.txt", "a");
        const Location cloud_drive(QStringLiteral("cloud"), QStringLiteral("Halvorn"), QStringLiteral("cloud"),
                                   cloud::AccountSettings().username);
        const Location connection(QStringLiteral("connection:1234"), QStringLiteral("Backups"),
                                  QStringLiteral("cloud"), QStringLiteral("connection:1234"));
        const auto snapshot = [&](const QString& text) {
            // Everything after the first colon: "local:from" gives "from" and "cloud:" gives an
            // empty path.
            const QString path = text.section(':', 1);
            if (text.startsWith(QLatin1String("local:")))
                return fixture.folder(path);
            return FolderSnapshot(text.startsWith(QLatin1String("cloud:")) ? cloud_drive : connection, path);
        };
        // Only the control row asks a question and needs an answer. The "Transfer Error" box is a
        // warning, and no reply is scripted for it.
        if (box == CONFLICT_TITLE)
            fixture.prompts.script(PromptReply::cancel());

        // For "right:local:from" the six characters of "right:" are cut off below and "local:from"
        // goes on to `snapshot`. Without the prefix both panes are LEFT.
        const bool other_pane = target.startsWith(QLatin1String("right:"));
        fixture.queue->submit(LEFT, other_pane ? RIGHT : LEFT, snapshot(source),
                              snapshot(other_pane ? target.mid(6) : target), {item("a.txt", source_path)},
                              move ? TransferOperation::cut : TransferOperation::copy);

        // No wait is needed: a transfer that was accepted would already be in the list when
        // submit() returns.
        QVERIFY(fixture.queue->jobs().empty());
        QVERIFY(!fixture.queue->worker());
        // A refusal speaks either in the status line or in a box, so rows with an empty status
        // demand complete silence there.
        if (status.isEmpty()) {
            QVERIFY(fixture.said.isEmpty());
        } else {
            QCOMPARE(fixture.said.size(), 1);
            QCOMPARE(fixture.said.at(0).text, status);
            QCOMPARE(fixture.said.at(0).kind, ui::StatusKind::failure);
        }
        QCOMPARE(fixture.prompts.records().size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(fixture.prompts.records().at(0).title, box);
        if (box == QLatin1String("Transfer Error")) {
            QCOMPARE(fixture.prompts.records().at(0).kind, PromptRecord::Kind::Warning);
            QCOMPARE(fixture.prompts.records().at(0).text,
                     QStringLiteral("The source and destination folders are the same."));
        }
        QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems()));
        // The refused move must leave its source file in place as well as the refused copies.
        QCOMPARE(contents(fixture.tree.path("from")), QStringList{"a.txt:a"});
    }

    // With a named connection on either side nothing is queued or asked
    // here: the job goes on with its repeated names already told apart.
    void a_named_connection_transfer_is_handed_over_data()
    {
        QTest::addColumn<bool>("to_connection");
        QTest::addColumn<bool>("move");
        QTest::newRow("a copy to a connection") << true << false;
        QTest::newRow("a move out of a connection") << false << true;
    }

    void a_named_connection_transfer_is_handed_over()
    {
        QFETCH(bool, to_connection);
        QFETCH(bool, move);
        QueueFixture fixture;
        // In the move row "to" is the target, so a.txt really is in the way there, and still no
        // question may come up. In the copy row the same folder is the source.
        fixture.tree.make_file("to/a.txt", "already there");
        const Location connection(QStringLiteral("connection:1234"), QStringLiteral("Backups"),
                                  QStringLiteral("cloud"), QStringLiteral("connection:1234"));
        const FolderSnapshot local = fixture.folder("to");
        const FolderSnapshot remote(connection, QStringLiteral("bucket"));
        const FolderSnapshot& source = to_connection ? local : remote;
        const FolderSnapshot& target = to_connection ? remote : local;
        const TransferOperation operation = move ? TransferOperation::cut : TransferOperation::copy;

        // The two names differ only in case and come from different folders. They count as the
        // same name, so the second one needs another destination.
        fixture.queue->submit(LEFT, RIGHT, source, target, {item("a.txt", "one/a.txt"), item("A.txt", "two/A.txt")},
                              operation);

        QVERIFY(fixture.queue->jobs().empty());
        QVERIFY(fixture.said.isEmpty());
        QVERIFY(fixture.prompts.records().isEmpty());
        QCOMPARE(fixture.handed.size(), 1);
        const auto& handed = fixture.handed.first();
        QCOMPARE(handed.target_pane, RIGHT);
        QVERIFY(handed.source == source);
        QVERIFY(handed.target == target);
        QVERIFY(handed.operation == operation);
        QCOMPARE(handed.items.size(), 2);
        // The first item keeps its name. Only the later one is renamed, so the order of the items
        // decides which.
        QCOMPARE(handed.items.at(0).destination(), QStringLiteral("a.txt"));
        // The new name keeps the case and the extension of the original and puts eight lower-case
        // hex digits between them, as in "A (copy 0123abcd).txt". The digits are not fixed, so a
        // pattern is matched instead of a text.
        QVERIFY2(QRegularExpression("^A \\(copy [0-9a-f]{8}\\)\\.txt$").match(handed.items.at(1).destination()).hasMatch(),
                 qPrintable(handed.items.at(1).destination()));
    }

    void the_conflict_question_and_its_answers_data()
    {
        QTest::addColumn<QStringList>("names");
        // The position of the button in the list checked below: 0 is "Replace / Merge", 1 "Keep
        // Both" and 2 "Skip".
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("replace / merge")
            << QStringList{"a.txt", "b.txt"} << 0 << true << QStringList{"a.txt:new a", "b.txt:new b"};
        // The arriving file gets the new name and the old a.txt stays untouched. "a (copy).txt" is
        // listed first because a space sorts before a dot.
        QTest::newRow("keep both") << QStringList{"a.txt", "b.txt"} << 1 << true
                                   << QStringList{"a (copy).txt:new a", "a.txt:old a", "b.txt:new b"};
        QTest::newRow("skip drops the conflicts")
            << QStringList{"a.txt", "b.txt"} << 2 << true << QStringList{"a.txt:old a", "b.txt:new b"};
        // With its only item skipped the transfer is empty, so no job is made and no pane is
        // relisted.
        QTest::newRow("skip of every item queues nothing")
            << QStringList{"a.txt"} << 2 << false << QStringList{"a.txt:old a"};
        QTest::newRow("cancel queues nothing")
            << QStringList{"a.txt", "b.txt"} << CANCEL << false << QStringList{"a.txt:old a"};
    }

    void the_conflict_question_and_its_answers()
    {
        QFETCH(QStringList, names);
        QFETCH(int, answer);
        QFETCH(bool, queued);
        QFETCH(QStringList, written);
        QueueFixture fixture;
        fixture.tree.make_file("from/a.txt", "new a");
        fixture.tree.make_file("from/b.txt", "new b");
        fixture.tree.make_file("to/a.txt", "old a");
        // Scripted before the copy, because the question is asked and answered inside submit().
        fixture.prompts.script(answer == CANCEL ? PromptReply::cancel() : PromptReply::choice(answer));

        fixture.copy(names);
        // Read before the event loop turns, as a queued job would be gone from the list after
        // idle(). Where nothing was queued, idle() returns at once.
        QCOMPARE(!fixture.queue->jobs().empty(), queued);
        QVERIFY(fixture.idle());

        QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems()));
        QCOMPARE(fixture.prompts.records().size(), 1);
        const PromptRecord& asked = fixture.prompts.records().at(0);
        QCOMPARE(asked.kind, PromptRecord::Kind::Choice);
        QCOMPARE(asked.title, CONFLICT_TITLE);
        // b.txt is part of most of these transfers but is missing from "to", so the question must
        // not name it.
        QCOMPARE(asked.text, QStringLiteral("These item(s) already exist:\n\n• a.txt"));
        QCOMPARE(asked.informative_text, QStringLiteral("Choose how Corvane should handle all conflicts in this transfer."));
        // The four buttons in the order that the `answer` numbers rely on. Moving one would change
        // what the rows above choose.
        QCOMPARE(asked.buttons, (QStringList{"Replace / Merge", "Keep Both", "Skip", "Cancel"}));
        QCOMPARE(contents(fixture.tree.path("to")), written);
        // Only a job that ran relists its panes.
        QCOMPARE(fixture.relisted, queued ? (QList<PaneId>{LEFT, RIGHT}) : QList<PaneId>{});
    }

    // A listed "." or ".." (a cloud key "a/../") tests as the target folder or
    // its parent: it is never asked about, and the job copies the rest and
    // names it.
    void a_dot_name_is_left_out_and_named_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent step") << "..";
        QTest::newRow("current step") << ".";
    }

    void a_dot_name_is_left_out_and_named()
    {
        QFETCH(QString, name);
        QueueFixture fixture;
        fixture.tree.make_file("from/b.txt", "new b");

        // The dot name comes first, so b.txt arrives only if the job goes on after leaving an item
        // out.
        fixture.copy({name, "b.txt"});
        QVERIFY(fixture.idle());

        QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems()));
        QVERIFY(fixture.prompts.records().isEmpty());
        QCOMPARE(contents(fixture.tree.path("to")), QStringList{"b.txt:new b"});
        QVERIFY(!fixture.said.isEmpty());
        // One item left out makes the whole outcome a failure, although b.txt was copied.
        QCOMPARE(fixture.said.last().kind, ui::StatusKind::failure);
        const QString named = QStringLiteral("Skipped 1 item that could not be copied: “") + name
            + QStringLiteral("” (name with an empty, “.” or “..” part). Everything else was copied.");
        // Only the sentence about the skipped item is compared, so the status may hold more text
        // around it.
        QVERIFY2(fixture.said.last().text.contains(named), qPrintable(fixture.said.last().text));
    }

    // Submitted in one turn of the event loop, so no job can end before the
    // last is queued: they run in order, each beginning the panel anew, and
    // only the last finishes it and keeps the outcome on the relisted panes.
    void jobs_run_one_at_a_time_and_only_the_last_finishes_the_panel()
    {
        QueueFixture fixture;
        for (const QString name : {"a.txt", "b.txt", "c.txt"}) {
            // Each file holds its own name, so a mixed-up copy would show in the contents.
            fixture.tree.make_file("from/" + name, name.toUtf8());
            fixture.copy({name});
        }
        // A reference to the live list, which empties as jobs end. The checks on it therefore
        // stand before idle().
        const std::list<TransferJob>& jobs = fixture.queue->jobs();
        QCOMPARE(jobs.size(), size_t(3));
        QCOMPARE(jobs.front().status, TransferStatus::running);
        QCOMPARE(fixture.queue->active(), &jobs.front());
        // The running job and the queue point to the same worker. Waiting jobs have none, since a
        // worker is made only when its job starts.
        QVERIFY(jobs.front().worker && jobs.front().worker == fixture.queue->worker());
        for (auto job = std::next(jobs.begin()); job != jobs.end(); ++job) {
            QCOMPARE(job->status, TransferStatus::queued);
            QVERIFY(!job->worker);
        }
        QCOMPARE(fixture.queue->workers().size(), 1);
        // The generation counts how often the panel was begun: 1 while the first job runs,
        // although three are queued, and 3 once each has had its turn.
        QCOMPARE(fixture.panel->operation_generation(), 1);
        // isHidden() tells the button's own state. `box` is never shown, so isVisible() would be
        // false whatever the panel did.
        QVERIFY(!fixture.cancel->isHidden());

        QVERIFY(fixture.idle());
        QCOMPARE(contents(fixture.tree.path("to")), (QStringList{"a.txt:a.txt", "b.txt:b.txt", "c.txt:c.txt"}));
        QCOMPARE(fixture.panel->operation_generation(), 3);
        QCOMPARE(fixture.eta->text(), QStringLiteral("Complete"));
        QCOMPARE(fixture.label->full_text(), QStringLiteral("Transfer complete"));
        // Source pane and then target pane, once for each of the three jobs.
        QCOMPARE(fixture.relisted, (QList<PaneId>{LEFT, RIGHT, LEFT, RIGHT, LEFT, RIGHT}));
        // The outcome names only the last job, not the two before it.
        const QString outcome = QStringLiteral("Copied: c.txt — completed.");
        QVERIFY(!fixture.said.isEmpty());
        QCOMPARE(fixture.said.last().text, outcome);
        QCOMPARE(fixture.said.last().kind, ui::StatusKind::success);
        // One entry for each pane and not six: an outcome kept after every job would be replaced
        // by the next one.
        QCOMPARE(fixture.kept.size(), 2);
        QCOMPARE(fixture.kept.at(0).first, LEFT);
        QCOMPARE(fixture.kept.at(1).first, RIGHT);
        QCOMPARE(fixture.kept.at(1).second.text, outcome);
        QVERIFY(!fixture.queue->active());
        QVERIFY(!fixture.queue->worker());
    }

    // The panel's Cancel reaches the running job; the job queued behind it
    // still runs, and the run's outcome does not hide the cancel.
    void a_cancel_ends_the_running_job_but_not_the_queue()
    {
        QueueFixture fixture;
        // 32 MiB, so that the copy is still under way on its thread when the cancel arrives. With
        // a few bytes the file could be complete by then and the job would not end as cancelled.
        fixture.tree.make_file("from/big.bin", QByteArray(32 * 1024 * 1024, 'b'));
        fixture.tree.make_file("from/later.txt", "later");
        fixture.copy({"big.bin"});
        fixture.copy({"later.txt"});
        fixture.panel->cancel_active_process();
        // The button is disabled at once, while the job is still ending, so the same job cannot be
        // cancelled twice from it.
        QVERIFY(!fixture.cancel->isEnabled());

        QVERIFY(fixture.idle());
        QCOMPARE(contents(fixture.tree.path("to")), QStringList{"later.txt:later"});
        // Lists folders as well, which contents() leaves out: nothing of the cancelled big.bin may
        // remain under any name.
        QCOMPARE(QDir(fixture.tree.path("to")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"later.txt"});
        QVERIFY(!fixture.said.isEmpty());
        QCOMPARE(fixture.said.last().text,
                 QStringLiteral("Copied: later.txt — completed. An earlier transfer was cancelled."));
        // The last job succeeded, but the cancel before it turns the outcome from success into a
        // warning and the panel's final text from "Complete" into "Stopped".
        QCOMPARE(fixture.said.last().kind, ui::StatusKind::warning);
        QCOMPARE(fixture.eta->text(), QStringLiteral("Stopped"));
        QVERIFY(fixture.cancel->isHidden());
    }

    // A job whose provider cannot be made fails with the factory's message,
    // alone or between two jobs that still run.
    void a_job_without_a_provider_fails_and_the_queue_goes_on_data()
    {
        QTest::addColumn<QStringList>("jobs");  // "gone" names the job without a provider
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("panel");
        const QString refusal = QStringLiteral("No storage provider serves location: cloud:elsewhere");
        // With no later job the refusal itself is the outcome, and status line and panel show the
        // same text.
        QTest::newRow("the only job") << QStringList{"gone"} << QStringList{} << refusal << refusal;
        const QString note = QStringLiteral("An earlier transfer failed: ") + refusal;
        // The status puts the last job's own outcome before the note, while the panel shows the
        // note alone.
        QTest::newRow("between two jobs") << QStringList{"a.txt", "gone", "c.txt"}
                                          << QStringList{"a.txt:a", "c.txt:c"}
                                          << QStringLiteral("Copied: c.txt — completed. ") + note << note;
    }

    void a_job_without_a_provider_fails_and_the_queue_goes_on()
    {
        QFETCH(QStringList, jobs);
        QFETCH(QStringList, written);
        QFETCH(QString, status);
        QFETCH(QString, panel);
        QueueFixture fixture;
        fixture.tree.make_file("from/a.txt", "a");
        fixture.tree.make_file("from/c.txt", "c");
        // A cloud location that the fixture's factory, made from default account settings, has no
        // provider for. The message in the rows names it by its first field, "cloud:elsewhere".
        const Location elsewhere(QStringLiteral("cloud:elsewhere"), QStringLiteral("Elsewhere"),
                                 QStringLiteral("cloud"), QStringLiteral("someone-else"));
        for (const QString& name : jobs) {
            // This job is accepted like the others and fails only when its turn comes, so it keeps
            // its place between a.txt and c.txt.
            if (name == u"gone")
                fixture.queue->submit(LEFT, RIGHT, FolderSnapshot(elsewhere, "bucket"), fixture.folder("to"),
                                      items({"x.txt"}), TransferOperation::copy);
            else
                fixture.copy({name});
        }

        QVERIFY(fixture.idle());
        QCOMPARE(contents(fixture.tree.path("to")), written);
        QVERIFY(!fixture.said.isEmpty());
        QCOMPARE(fixture.said.last().text, status);
        // A failure anywhere in the run decides the kind, even when the last job was copied
        // without trouble.
        QCOMPARE(fixture.said.last().kind, ui::StatusKind::failure);
        QCOMPARE(fixture.label->full_text(), panel);
        QCOMPARE(fixture.eta->text(), QStringLiteral("Stopped"));
        // Every job relists both panes, the failed one too.
        QCOMPARE(fixture.relisted.size(), 2 * jobs.size());
        QVERIFY(!fixture.queue->active());
        QVERIFY(!fixture.queue->worker());
        QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems()));
    }

    // Leaving the window: the running job ends, what waits never starts, and
    // nothing submitted later starts either.
    void a_stopped_queue_starts_no_job()
    {
        QueueFixture fixture;
        fixture.tree.make_file("from/a.txt", "a");
        fixture.tree.make_file("from/b.txt", "b");
        fixture.tree.make_file("from/c.txt", "c");
        fixture.copy({"a.txt"});
        fixture.copy({"b.txt"});
        // No event loop has turned since the first copy, so a.txt is the running job and b.txt is
        // still waiting.
        fixture.queue->stop();
        // The stopped queue still takes the job into its list but never gives it a worker.
        fixture.copy({"c.txt"});

        // idle() would run into its timeout here, as the two waiting jobs stay in the list. Only
        // the running job and its thread are waited for.
        QVERIFY(QTest::qWaitFor([&] { return !fixture.queue->active() && fixture.queue->workers().isEmpty(); }, 60000));
        // stop() lets the running job finish and does not cancel it, so a.txt arrives complete.
        QCOMPARE(contents(fixture.tree.path("to")), QStringList{"a.txt:a"});
        // b.txt, queued before the stop, and c.txt, submitted after it.
        QCOMPARE(fixture.queue->jobs().size(), size_t(2));
        for (const TransferJob& job : fixture.queue->jobs()) {
            QCOMPARE(job.status, TransferStatus::queued);
            QVERIFY(!job.worker);
        }
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included below. Qt
// Test finds the test functions through the meta-object defined there.
CVN_TEST_MAIN(TestTransferQueue)
#include "tst_transfer_queue.moc"
