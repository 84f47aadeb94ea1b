// The window's transfer queue and internal clipboard: copy names, the
// same-folder box, the one conflict question, refusals, one job at a time
// with one panel finish per run, the built-in cloud both ways, the keys and
// the shut-down of a running job.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "transfers/transfer_worker.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

using cvn::test::FakePrompts;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::entries;
using cvn::test::idle;
using cvn::test::open_folder;
using cvn::test::select;
using cvn::test::show_search_results;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString CONFLICT_TITLE = QStringLiteral("Duplicate Item(s) Detected");
// The values are positions in the button list of the conflict question: "Replace / Merge", "Keep
// Both", "Skip". PromptReply::choice(1) thus presses "Keep Both". Cancel has no number here, as it
// is scripted through PromptReply::cancel(). A change in the order of the buttons has to be
// matched here.
enum { REPLACE = 0, KEEP_BOTH = 1, SKIP = 2 };

// An empty result means the fake recorded no problem. Callers check for that and print the same
// string when the check fails, which shows the cause in the log.
QString problems(const FakePrompts& prompts)
{
    return prompts.problems().join(QStringLiteral("; "));
}

// The panel's end is read from its time label, which holds one of these two words once a run is
// over. "Ready", the state after a reset, does not count as finished.
bool panel_finished(const cvn::Wayfold& window)
{
    const QString state = window.operation_eta_label->text();
    return state == QLatin1String("Complete") || state == QLatin1String("Stopped");
}

}  // namespace

// Most slots take the same path: make files, relist, select rows, copy or cut, paste, wait with
// idle(), then look at the disk. Replies must be scripted before paste_into(), because the
// question is asked and answered inside that call. Checks placed between the paste and idle() look
// at the queue as the paste left it.
class TestWayfoldTransfers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repeated_names_of_one_paste_get_a_copy_mark()
    {
        TwoFolders panes;
        panes.left.make_file("one/a.txt", "first");
        panes.left.make_file("two/a.txt", "second");
        TestWindow& window = panes.window();
        // The rows are pairs of shown name and path below the pane's folder. Both show "a.txt", so
        // only the path tells the two sources apart, and select() by that one name picks two rows.
        show_search_results(*window, LEFT, {{"a.txt", "one/a.txt"}, {"a.txt", "two/a.txt"}});
        QCOMPARE(select(*window, LEFT, {"a.txt"}), 2);
        window->copy_selection(LEFT);
        QVERIFY(window->clipboard().entry());
        // The clipboard has to keep the path and not just the name, or both items would lead to
        // the same file.
        QCOMPARE(window->clipboard().entry()->items.at(0).source_path, QStringLiteral("one/a.txt"));

        window->paste_into(RIGHT);
        QVERIFY(idle(window));
        const QStringList written = entries(panes.right.path());
        QCOMPARE(written.size(), 2);
        QVERIFY2(written.contains("a.txt"), qPrintable(written.join(", ")));
        // Either order of the two names is accepted: whichever entry is not "a.txt" is taken as
        // the renamed one.
        const QString renamed = written.at(0) == "a.txt" ? written.at(1) : written.at(0);
        // The mark is eight lower-case hex digits before the extension, as in "a (copy
        // 0f3a9c21).txt". The digits are not predictable here, so the pattern is checked and the
        // content below proves which source got the mark.
        QVERIFY2(QRegularExpression("^a \\(copy [0-9a-f]{8}\\)\\.txt$").match(renamed).hasMatch(), qPrintable(renamed));
        QCOMPARE(panes.right.read("a.txt"), QByteArray("first"));
        QCOMPARE(panes.right.read(renamed), QByteArray("second"));
        QVERIFY(window->clipboard().entry());  // a copy stays for further pastes
        // Names repeated within one paste are settled without a question; that one is for names
        // already present in the target.
        QVERIFY(window.prompts().records().isEmpty());
    }

    void a_search_result_without_a_valid_path_stays_off_the_clipboard()
    {
        TwoFolders panes;
        panes.left.make_file("kept.txt");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"kept.txt"}), 1);
        window->copy_selection(LEFT);
        // A usable entry is put on the clipboard first. Without it, the empty clipboard at the end
        // would not show that the refused cut cleared anything.
        const std::optional<cvn::ClipboardEntry> before = window->clipboard().entry();
        QVERIFY(before);

        // The ".." step makes this path invalid as a source, although it would resolve to a plain
        // "a.txt" in the pane's folder.
        show_search_results(*window, LEFT, {{"a.txt", "one/../a.txt"}});
        QCOMPARE(select(*window, LEFT, {"a.txt"}), 1);
        window->cut_selection(LEFT);
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("This search result has no valid source path. Refresh the search and try again. "
                                "The clipboard is now empty."));
        QVERIFY(!window->clipboard().entry());

        // Pasting into a pane of search results has no folder to go to.
        window->paste_into(LEFT);
        QCOMPARE(window->status_label->text(), QStringLiteral("Clear search or open a folder before pasting"));
        QVERIFY(window->transfer_queue().jobs().empty());
    }

    // Two rows show as "a\uFFFD.txt": the one whose bytes are not text is
    // refused, the other is copied as itself.
    void a_row_whose_name_is_not_text_is_refused()
    {
        TwoFolders panes;
        QVERIFY(cvn::test::make_raw_file(panes.left.path(), cvn::test::NOT_TEXT_NAME, "raw"));
        QVERIFY(cvn::test::make_raw_file(panes.left.path(), cvn::test::REPLACEMENT_NAME, "valid"));
        QVERIFY(panes.left.make_folder(QString::fromUtf8("d\xef\xbf\xbd")).size() > 0);
        QVERIFY(::rename(QFile::encodeName(panes.left.path("d\uFFFD")).constData(),
                         (QFile::encodeName(panes.left.path()) + "/d\xff").constData()) == 0);
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        cvn::ui::DraggableTableWidget* table = window->table(LEFT);
        // Rows are found by their flags, since the shown names of the two files are identical. The
        // result is -1 when no row has both flags as asked.
        const auto row_of = [&](bool not_text, bool folder) {
            for (int row = 0; row < table->rowCount(); ++row) {
                const QTableWidgetItem* first = table->item(row, 0);
                if (first->data(cvn::NAME_NOT_TEXT_ROLE).toBool() == not_text && first->data(cvn::USER_ROLE).toBool() == folder)
                    return row;
            }
            return -1;
        };
        // Selection goes by row number for the same reason: a selection by name could not tell the
        // two files apart. The old selection is cleared first so that exactly one row is copied.
        const auto select_row = [&](int row) {
            table->clearSelection();
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        const QString refusal = QStringLiteral("“%1” cannot be used: its name is not valid text on this system. "
                                               "Rename it in another program.");

        QVERIFY(row_of(true, false) >= 0);
        select_row(row_of(true, false));
        window->copy_selection(LEFT);
        // The refusal names the file as it is shown, with the replacement character, and the
        // second sentence tells that nothing is left to paste.
        QCOMPARE(window->status_label->text(), refusal.arg(QString::fromUtf8(cvn::test::REPLACEMENT_NAME))
                                                   + QStringLiteral(" The clipboard is now empty."));
        QVERIFY(!window->clipboard().entry());

        // A folder so named is not opened: its shown name leads elsewhere.
        const QString before = window->pane(LEFT).state().path;
        window->open_item(LEFT, table->item(row_of(true, true), 0));
        QCOMPARE(window->status_label->text(), refusal.arg(QStringLiteral("d\uFFFD")));
        // The path is compared as well as the message, because a pane that had moved on could
        // still show the refusal.
        QCOMPARE(window->pane(LEFT).state().path, before);

        select_row(row_of(false, false));
        window->copy_selection(LEFT);
        QVERIFY(window->clipboard().entry());
        window->paste_into(RIGHT);
        QVERIFY(idle(window));
        // Raw bytes are compared, as decoded names would look the same for both files. One entry
        // with the content "valid" proves that the right one was copied.
        QCOMPARE(cvn::test::raw_entries(panes.right.path()), QList<QByteArray>{cvn::test::REPLACEMENT_NAME});
        QCOMPARE(cvn::test::read_raw(panes.right.path(), cvn::test::REPLACEMENT_NAME), QByteArray("valid"));
    }

    void pasting_into_the_folder_it_came_from_is_refused()
    {
        TwoFolders panes;
        panes.left.make_file("a.txt", "x");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"a.txt"}), 1);
        window->copy_selection(LEFT);
        window->paste_into(LEFT);

        // The box comes up during paste_into(), so the record can be read at once without waiting
        // for the queue.
        const QList<PromptRecord>& records = window.prompts().records();
        QCOMPARE(records.size(), 1);
        QVERIFY(records.at(0).kind == PromptRecord::Kind::Warning);
        QCOMPARE(records.at(0).title, QStringLiteral("Transfer Error"));
        QCOMPARE(records.at(0).text, QStringLiteral("The source and destination folders are the same."));
        // The refusal comes before any job is made: the queue is empty, no worker exists and the
        // folder holds no extra copy.
        QVERIFY(window->transfer_queue().jobs().empty());
        QVERIFY(!window->transfer_queue().worker());
        QCOMPARE(entries(panes.left.path()), QStringList{"a.txt"});
    }

    // The mark goes before the extension and counts on from 2 when it is taken: "report
    // (copy).pdf", then "report (copy 2).pdf". A folder gets it at the end. ".bashrc" starts with
    // its only dot, which does not count as the start of an extension, so the mark goes at the end
    // there too.
    void keep_both_names_the_copy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("is_dir");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << "report.pdf" << false << QStringList{} << "report (copy).pdf";
        QTest::newRow("file with its first copy taken")
            << "report.pdf" << false << QStringList{"report (copy).pdf"} << "report (copy 2).pdf";
        QTest::newRow("folder") << "data" << true << QStringList{} << "data (copy)";
        QTest::newRow("leading dot only") << ".bashrc" << false << QStringList{} << ".bashrc (copy)";
    }

    void keep_both_names_the_copy()
    {
        QFETCH(QString, name);
        QFETCH(bool, is_dir);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        TwoFolders panes;
        // A folder is made by way of a file inside it. For "data" this gives "data/inner.txt" on
        // both sides, so the folders are in conflict while the selected item is still "data".
        const QString inner = is_dir ? name + "/inner.txt" : name;
        panes.left.make_file(inner, "new");
        panes.right.make_file(inner, "old");
        for (const QString& other : taken)
            panes.right.make_file(other, "other");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {name}), 1);
        window->copy_selection(LEFT);
        window.prompts().script(PromptReply::choice(KEEP_BOTH));
        window->paste_into(RIGHT);
        QVERIFY(idle(window));

        // This comes before the records are read, so that a prompt that went wrong is reported by
        // name and not as a mismatch of texts further down.
        QVERIFY2(problems(window.prompts()).isEmpty(), qPrintable(problems(window.prompts())));
        const PromptRecord& question = window.prompts().records().at(0);
        QVERIFY(question.kind == PromptRecord::Kind::Choice);
        QCOMPARE(question.title, CONFLICT_TITLE);
        QCOMPARE(question.text, QStringLiteral("These item(s) already exist:\n\n• ") + name);
        QCOMPARE(question.informative_text,
                 QStringLiteral("Choose how Corvane should handle all conflicts in this transfer."));
        QCOMPARE(question.buttons, (QStringList{"Replace / Merge", "Keep Both", "Skip", "Cancel"}));
        // For the folder row this is "data (copy)/inner.txt" with "new", while "data/inner.txt"
        // must still hold "old". The pair of checks shows that the folder was copied beside the
        // other one and not merged into it.
        const QString copy_inner = is_dir ? expected + "/inner.txt" : expected;
        QCOMPARE(panes.right.read(copy_inner), QByteArray("new"));
        QCOMPARE(panes.right.read(inner), QByteArray("old"));
    }

    // Keep Both never gives two items of one job the same free name.
    void keep_both_avoids_names_the_job_writes()
    {
        // "a.txt" is in conflict and would become "a (copy).txt". That name is free in the target,
        // but the second selected item is about to write it, so the search has to go on to "a
        // (copy 2).txt". Looking only at the target folder would let one item overwrite the other.
        TwoFolders panes;
        panes.left.make_file("a.txt", "plain");
        panes.left.make_file("a (copy).txt", "own copy");
        panes.right.make_file("a.txt", "old");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"a.txt", "a (copy).txt"}), 2);
        window->copy_selection(LEFT);
        window.prompts().script(PromptReply::choice(KEEP_BOTH));
        window->paste_into(RIGHT);
        QVERIFY(idle(window));
        QCOMPARE(panes.right.read("a.txt"), QByteArray("old"));
        QCOMPARE(panes.right.read("a (copy).txt"), QByteArray("own copy"));
        QCOMPARE(panes.right.read("a (copy 2).txt"), QByteArray("plain"));
    }

    // Each row gives the answer, the names already in the target and the full content of the
    // target afterwards. "a.txt" and "b.txt" are always both selected, so "skip with some" copies
    // only "a.txt", and "cancel" leaves out even the item that had no conflict.
    void the_answer_to_the_conflict_question_data()
    {
        QTest::addColumn<int>("choice");  // -1: Cancel
        QTest::addColumn<QStringList>("present");  // "b.txt" exists in the target beforehand
        QTest::addColumn<QMap<QString, QString>>("after");
        QTest::newRow("replace / merge") << int(REPLACE) << QStringList{"a.txt", "b.txt"}
                                         << QMap<QString, QString>{{"a.txt", "new a"}, {"b.txt", "new b"}};
        QTest::newRow("skip with some in conflict") << int(SKIP) << QStringList{"b.txt"}
                                                   << QMap<QString, QString>{{"a.txt", "new a"}, {"b.txt", "old b"}};
        QTest::newRow("skip with all in conflict") << int(SKIP) << QStringList{"a.txt", "b.txt"}
                                                  << QMap<QString, QString>{{"a.txt", "old a"}, {"b.txt", "old b"}};
        QTest::newRow("cancel") << -1 << QStringList{"b.txt"}
                                << QMap<QString, QString>{{"b.txt", "old b"}};
    }

    void the_answer_to_the_conflict_question()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, present);
        using Contents = QMap<QString, QString>;
        // QFETCH is a macro, and the comma inside QMap<QString, QString> would split its argument.
        // The alias above avoids that.
        QFETCH(Contents, after);
        TwoFolders panes;
        panes.left.make_file("a.txt", "new a");
        panes.left.make_file("b.txt", "new b");
        for (const QString& name : present)
            panes.right.make_file(name, name == "a.txt" ? "old a" : "old b");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"a.txt", "b.txt"}), 2);
        window->copy_selection(LEFT);
        window.prompts().script(choice < 0 ? PromptReply::cancel() : PromptReply::choice(choice));
        window->paste_into(RIGHT);
        // The queue is looked at before idle() runs it down, since a job that has finished is no
        // longer listed.
        const bool queued = !window->transfer_queue().jobs().empty();
        QVERIFY(idle(window));

        QVERIFY2(problems(window.prompts()).isEmpty(), qPrintable(problems(window.prompts())));
        QStringList conflict_lines;
        for (const QString& name : present)
            conflict_lines.append("• " + name);
        // The question lists only the items in conflict, one to a line. An item that is free in
        // the target is not mentioned, although the answer may still decide whether it is copied.
        QCOMPARE(window.prompts().records().at(0).text, "These item(s) already exist:\n\n" + conflict_lines.join('\n'));
        // QMap::keys() is sorted, so the comparison covers both missing and surplus files as long
        // as entries() lists names in that order too.
        QCOMPARE(entries(panes.right.path()), after.keys());
        for (auto file = after.cbegin(); file != after.cend(); ++file)
            QCOMPARE(QString::fromUtf8(panes.right.read(file.key())), file.value());
        // A job is expected exactly when some new content should arrive. Skipping every item
        // leaves nothing to copy, so that answer must not queue an empty job any more than Cancel
        // does.
        const bool copies_something = after.values().contains("new a") || after.values().contains("new b");
        QCOMPARE(queued, copies_something);
    }

    void a_cancelled_cut_empties_the_clipboard_and_touches_nothing()
    {
        TwoFolders panes;
        panes.left.make_file("a.txt", "source");
        panes.right.make_file("a.txt", "target");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"a.txt"}), 1);
        window->cut_selection(LEFT);
        // The entry is checked before the paste, so that the empty clipboard afterwards is known
        // to come from the cancelled question.
        QVERIFY(window->clipboard().entry() && window->clipboard().entry()->operation == cvn::TransferOperation::cut);
        window.prompts().script(PromptReply::cancel());
        window->paste_into(RIGHT);

        // There is no wait here: after a cancel no job exists, and the clipboard is already empty
        // when paste_into() returns.
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().at(0).title, CONFLICT_TITLE);
        QVERIFY(!window->clipboard().entry());
        QVERIFY(window->transfer_queue().jobs().empty());
        QCOMPARE(panes.left.read("a.txt"), QByteArray("source"));
        QCOMPARE(panes.right.read("a.txt"), QByteArray("target"));
    }

    void three_quick_pastes_run_one_after_another()
    {
        TwoFolders panes;
        // Three megabytes a file give each job some length, so that the later pastes arrive while
        // the first is still in the queue.
        const QByteArray content(3 * 1024 * 1024, 'q');
        for (const QString name : {"f1.bin", "f2.bin", "f3.bin"})
            panes.left.make_file(name, content);
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        // The counter is read before the first paste; the check at the end expects it to grow by
        // one for each of the three jobs.
        const int generation = window->operation_panel().operation_generation();
        for (const QString name : {"f1.bin", "f2.bin", "f3.bin"}) {
            QCOMPARE(select(*window, LEFT, {name}), 1);
            window->copy_selection(LEFT);
            window->paste_into(RIGHT);
        }
        // This is a reference to the live list. Only the front job may have a worker; the others
        // wait without one until their turn.
        const std::list<cvn::TransferJob>& jobs = window->transfer_queue().jobs();
        QCOMPARE(jobs.size(), size_t(3));
        QVERIFY(jobs.front().status == cvn::TransferStatus::running);
        QVERIFY(jobs.front().worker);
        for (auto job = std::next(jobs.begin()); job != jobs.end(); ++job)
            QVERIFY(job->status == cvn::TransferStatus::queued && !job->worker);

        // Sampled between every two events until the queue has drained.
        int most_running = 0;
        // A finished panel while jobs are still listed would mean that the display ended between
        // two jobs of one run. The count must stay at zero.
        int finishes_while_queued = 0;
        bool byte_mode = false;
        QStringList started;
        QTimer sampler;
        // A zero interval makes the timer fire whenever the event loop has worked off its pending
        // events, so even short states between two jobs are seen.
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, this, [&] {
            int running = 0;
            // Workers are found as children of the window, which also catches one that the queue
            // itself no longer points to. isRunning() leaves out those that have finished but are
            // not yet deleted.
            for (const cvn::TransferWorker* transfer : window->findChildren<cvn::TransferWorker*>())
                running += transfer->isRunning() ? 1 : 0;
            most_running = std::max(most_running, running);
            if (!window->transfer_queue().jobs().empty() && panel_finished(*window))
                ++finishes_while_queued;
            if (window->transfer_queue().active()) {
                const QString name = window->transfer_queue().active()->items.at(0).name;
                // Many samples see the same job, so a name is added only when it differs from the
                // last one. The list ends up as the order in which the jobs were active.
                if (started.isEmpty() || started.last() != name)
                    started.append(name);
            }
        });
        // Local jobs show their measured bytes (a bar in tenths of a percent),
        // seen as the bar moves rather than sampled between events.
        connect(window->operation_progress, &QProgressBar::valueChanged, this, [&] {
            // Once true, the flag stays true, so a later change of the bar's range at the end of
            // the run cannot hide that bytes were shown.
            byte_mode = byte_mode || window->operation_progress->maximum() == cvn::OperationProgressPanel::BYTE_BAR_MAXIMUM;
        });
        sampler.start();
        QVERIFY(idle(window));
        sampler.stop();

        QCOMPARE(most_running, 1);
        QCOMPARE(finishes_while_queued, 0);
        QVERIFY(byte_mode);
        QCOMPARE(started, (QStringList{"f1.bin", "f2.bin", "f3.bin"}));
        QCOMPARE(window->operation_panel().operation_generation(), generation + 3);
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("Transfer complete"));
        QCOMPARE(window->operation_progress->format(), QStringLiteral("100%"));
        // The relisting keeps the run's outcome in the status line.
        QCOMPARE(window->status_label->text(), QStringLiteral("Copied: f3.bin — completed."));
        QCOMPARE(entries(panes.right.path()), (QStringList{"f1.bin", "f2.bin", "f3.bin"}));
    }

    void a_failed_job_stays_visible_after_a_later_success()
    {
        TwoFolders panes;
        panes.left.make_file("gone.txt", "soon gone");
        panes.left.make_file("other.txt", "other");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());

        // A file removed after it was copied: its job fails.
        QCOMPARE(select(*window, LEFT, {"gone.txt"}), 1);
        window->copy_selection(LEFT);
        // The clipboard still names the file, and the paste queues a job for it as usual. The
        // failure comes only from the job itself.
        QVERIFY(QFile::remove(panes.left.path("gone.txt")));
        window->paste_into(RIGHT);
        QCOMPARE(select(*window, LEFT, {"other.txt"}), 1);
        window->copy_selection(LEFT);
        // The second job is started directly so that its target can be given: the folder "sub"
        // below the left location, although RIGHT is named as the target pane. It is queued behind
        // the failing job, which makes the success come last.
        window->start_transfer(LEFT, RIGHT, window->clipboard().entry()->items, cvn::TransferOperation::copy,
                               std::nullopt,
                               cvn::FolderSnapshot(window->locations().get(cvn::test::manual_id({"Left", panes.left.path()})),
                                                   QStringLiteral("sub")));
        QCOMPARE(window->transfer_queue().jobs().size(), size_t(2));
        QVERIFY(idle(window));

        // The last job's success is told first and the earlier failure is added to it. Neither may
        // replace the other, or the user would miss that "gone.txt" was not copied.
        const QString status = window->status_label->text();
        QVERIFY2(status.startsWith(QStringLiteral("Copied: other.txt — completed. An earlier transfer failed: "))
                     && status.contains(QStringLiteral("gone.txt")),
                 qPrintable(status));
        // The panel sums up the whole run: one failed job makes it "Stopped", even though the last
        // job went through.
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        QVERIFY2(window->operation_label->full_text().startsWith(QStringLiteral("An earlier transfer failed: ")),
                 qPrintable(window->operation_label->full_text()));
        QCOMPARE(entries(panes.right.path()), QStringList{});
        QCOMPARE(panes.left.read("sub/other.txt"), QByteArray("other"));
    }

    void clipboard_keys_on_a_table_and_on_the_window()
    {
        TwoFolders panes;
        panes.left.make_file("k.txt", "key");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        // The text on the system clipboard is a marker. The window's clipboard is separate from
        // it, so Ctrl+C on a table must leave this text alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

        QCOMPARE(select(*window, LEFT, {"k.txt"}), 1);
        QTest::keyClick(window->pane(cvn::PaneId::Left).table(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(window->clipboard().entry() && window->clipboard().entry()->operation == cvn::TransferOperation::copy);
        QCOMPARE(window->clipboard().entry()->pane, cvn::pane_name(LEFT));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
        QTest::keyClick(window->pane(cvn::PaneId::Left).table(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(window->clipboard().entry() && window->clipboard().entry()->operation == cvn::TransferOperation::cut);
        // With Shift as well it is not the clipboard's key.
        QTest::keyClick(window->pane(cvn::PaneId::Left).table(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The entry is still the cut from before. Had Ctrl+Shift+C been taken as a copy, the
        // operation would have changed.
        QVERIFY(window->clipboard().entry()->operation == cvn::TransferOperation::cut);

        // Keys that reach the window act on the active pane.
        window->set_active_pane(RIGHT);
        // The key goes to the window and not to a table, so the target follows from
        // set_active_pane(). The cut entry is used up by the paste itself, which is why the
        // clipboard is checked before idle().
        QTest::keyClick(&*window, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!window->clipboard().entry());
        QVERIFY(idle(window));
        QCOMPARE(panes.right.read("k.txt"), QByteArray("key"));
        QVERIFY(!panes.left.exists("k.txt"));
    }

    void the_panel_cancel_stops_the_running_job()
    {
        TwoFolders panes;
        // The large file keeps the job running long enough for the click to reach it. Cut together
        // with Replace is the case with the most to lose, since both the source and the old target
        // could vanish.
        panes.left.make_file("big.bin", QByteArray(32 * 1024 * 1024, 'b'));
        panes.right.make_file("big.bin", "previous");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"big.bin"}), 1);
        window->cut_selection(LEFT);
        window.prompts().script(PromptReply::choice(REPLACE));
        window->paste_into(RIGHT);
        // isHidden() reads the button's own flag. isVisible() would also depend on whether the
        // window around it is shown.
        QVERIFY(!window->btn_cancel_process->isHidden());
        window->btn_cancel_process->click();
        QVERIFY(idle(window));

        QVERIFY2(window->status_label->text().startsWith(QStringLiteral("Cancelled")),
                 qPrintable(window->status_label->text()));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::warning);
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        QVERIFY(window->btn_cancel_process->isHidden());
        // A cancelled replacement must leave the old target whole, no partial file beside it and
        // the cut source at its full 33554432 bytes. The target may therefore be exchanged, and
        // the source removed, only after the copy is complete.
        QCOMPARE(panes.right.read("big.bin"), QByteArray("previous"));
        QCOMPARE(entries(panes.right.path()), QStringList{"big.bin"});
        QCOMPARE(panes.left.read("big.bin").size(), 32 * 1024 * 1024);
    }

    void cancel_stops_a_large_cloud_file_mid_file_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("upload") << true;
        QTest::newRow("download") << false;
    }

    // One large file in either direction shows its bytes and a time left, and
    // Cancel stops it mid-file: the server holds back the parts from the third
    // on for far longer than the cancel may take.
    void cancel_stops_a_large_cloud_file_mid_file()
    {
        QFETCH(bool, upload);
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        TempTree local;
        const QByteArray content(64 * 1024 * 1024, 'L');
        const QByteArray older("the copy from last week");
        if (upload)
            local.make_file("big.bin", content);
        else {
            server.put("alpha", "big.bin", content);
            local.make_file("big.bin", older);
        }
        // Upload parts are recognised as PUT requests with a partNumber, download parts as GET
        // requests for the key. With nth = 3 the first two matching requests pass, so the bar can
        // leave zero, and a count of 1000 covers the parts after them.
        const cvn::test::RequestSelector parts = upload
            ? cvn::test::RequestSelector{.nth = 3, .count = 1000, .method = "PUT", .query_param = "partNumber"}
            : cvn::test::RequestSelector{.nth = 3, .count = 1000, .method = "GET", .key = "big.bin"};
        // Six seconds of delay against the two seconds allowed for the cancel below: the job has
        // to break off a request that is still waiting and cannot pass by letting it finish.
        server.own()->delay(parts, std::chrono::seconds(6));
        WindowSetup setup;
        setup.account = server.settings();
        setup.manual_locations = {{"Local", local.path()}};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id({"Local", local.path()}));
        QVERIFY(open_folder(window, RIGHT, QStringLiteral("alpha")));

        const cvn::PaneId from = upload ? LEFT : RIGHT;
        QCOMPARE(select(*window, from, {"big.bin"}), 1);
        window->copy_selection(from);
        // Only the download meets an existing file, so only that direction is asked the question
        // and needs a scripted reply.
        if (!upload)
            window.prompts().script(PromptReply::choice(REPLACE));
        window->paste_into(upload ? RIGHT : LEFT);
        QVERIFY(window->transfer_queue().active());
        QProgressBar* bar = window->operation_progress;
        // Both conditions are needed: the maximum shows that the bar counts bytes, and a value
        // above zero shows that a part of this file has already gone through.
        QVERIFY(QTest::qWaitFor([&] { return bar->maximum() == cvn::OperationProgressPanel::BYTE_BAR_MAXIMUM && bar->value() > 0; },
                                30000));
        const QString direction = upload ? QStringLiteral("Uploading big.bin") : QStringLiteral("Downloading big.bin");
        QCOMPARE(window->operation_label->full_text(), direction);
        QVERIFY2(bar->format().endsWith('%'), qPrintable(bar->format()));
        QVERIFY(QTest::qWaitFor([&] { return window->operation_eta_label->text().contains(QStringLiteral("left")); },
                                5000));

        // The clock runs until no job is active. The wait allows 10 seconds, more than the 2 that
        // are accepted, so that a slow cancel is reported with its measured time and not just as a
        // timeout.
        QElapsedTimer cancelled;
        cancelled.start();
        window->btn_cancel_process->click();
        QVERIFY(QTest::qWaitFor([&] { return !window->transfer_queue().active(); }, 10000));
        QVERIFY2(cancelled.elapsed() < 2000, qPrintable(QString::number(cancelled.elapsed())));
        QVERIFY(idle(window));
        QCOMPARE(window->status_label->text(), QStringLiteral("Cancelled"));
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        if (upload) {
            // An S3 multipart upload becomes an object only when it is completed, so a missing key
            // alone does not prove that things were tidied up. Parts already sent stay in the
            // store until the upload is aborted, which the second check covers.
            QVERIFY(!server.keys("alpha").contains(QStringLiteral("big.bin")));
            QVERIFY(server.own()->unfinished_uploads().empty());
        } else {
            // The older local file survives although Replace was chosen, and no partly written
            // file is left beside it.
            QCOMPARE(local.read("big.bin"), older);
            QCOMPARE(entries(local.path()), QStringList{"big.bin"});
        }
    }

    // A connection the store does not hold cannot be written to: refused
    // before anything runs, queued or not.
    void a_transfer_to_an_unknown_connection_is_refused()
    {
        TwoFolders panes;
        panes.left.make_file("a.txt");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        QCOMPARE(select(*window, LEFT, {"a.txt"}), 1);
        window->copy_selection(LEFT);
        // The location is made by hand and never added to the window's connections, so its id
        // "connection:1234" leads to nothing there.
        const cvn::Location connection(QStringLiteral("connection:1234"), QStringLiteral("Backups"),
                                       QStringLiteral("cloud"), QStringLiteral("connection:1234"));
        // The target is given explicitly and takes the place of the folder shown in the right
        // pane, which would have been a valid one.
        window->paste_into(RIGHT, cvn::FolderSnapshot(connection, QStringLiteral("bucket")));
        QCOMPARE(window->status_label->text(), QString::fromUtf8(cvn::CONNECTION_WRITE_ACCESS_FIRST));
        QVERIFY(window->transfer_queue().jobs().empty());
        // The refusal shows in the status line alone: besides the empty queue, no cloud action has
        // begun and no box was opened.
        QVERIFY(!window->cloud_actions().busy());
        QVERIFY(window.prompts().records().isEmpty());
    }

    void the_shut_down_cancels_and_waits_for_the_running_job()
    {
        TwoFolders panes;
        panes.left.make_file("big.bin", QByteArray(32 * 1024 * 1024, 'b'));
        panes.left.make_file("later.txt", "later");
        TestWindow& window = panes.window();
        QVERIFY(panes.relist());
        for (const QString name : {"big.bin", "later.txt"}) {
            QCOMPARE(select(*window, LEFT, {name}), 1);
            window->copy_selection(LEFT);
            window->paste_into(RIGHT);
        }
        // The call returns only after the running worker has ended. The loop below checks that at
        // once, before any further events are handled.
        window->shutdown_background_work();
        for (const cvn::TransferWorker* transfer : window->findChildren<cvn::TransferWorker*>())
            QVERIFY(transfer->isFinished());
        // Signals from the worker's thread may still be waiting in the event loop. Handling events
        // for a while gives them the chance to start the next job, which must not happen after a
        // shut-down.
        QTest::qWait(200);
        QVERIFY(window.settle());
        // The cancelled copy left nothing behind, and the queued job never started.
        QCOMPARE(entries(panes.right.path()), QStringList());
        QVERIFY(!window->transfer_queue().worker());
        // The cancelled job has left the list and the one for "later.txt" remains, still marked as
        // queued.
        QCOMPARE(window->transfer_queue().jobs().size(), size_t(1));
        QVERIFY(window->transfer_queue().jobs().front().status == cvn::TransferStatus::queued);
    }

    void refusals_at_the_top_level_of_the_cloud()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"alpha"});
        server.put("alpha", "in/x.txt", "x");
        TempTree local;
        local.make_file("l.txt", "l");
        WindowSetup setup;
        setup.account = server.settings();
        setup.manual_locations = {{"Local", local.path()}};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id({"Local", local.path()}));
        QVERIFY(window.settle());
        // The right pane starts at the top level of the cloud, where the rows are buckets. The
        // refusals below rely on that, so it is checked first.
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("cloud"));

        QCOMPARE(select(*window, LEFT, {"l.txt"}), 1);
        window->copy_selection(LEFT);
        window->paste_into(RIGHT);
        QCOMPARE(window->status_label->text(), QStringLiteral("Open a cloud bucket before transferring files into it"));
        QVERIFY(window->transfer_queue().jobs().empty());

        QCOMPARE(select(*window, RIGHT, {"alpha"}), 1);
        // In a plain listing of buckets the cut itself is refused. The copy of "l.txt" that was on
        // the clipboard goes with it, as the message says.
        window->cut_selection(RIGHT);
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Buckets cannot be moved from the cloud pane. The clipboard is now empty."));
        QVERIFY(!window->clipboard().entry());

        // Search results of the top level: a file inside a bucket may move, a bucket may not.
        show_search_results(*window, RIGHT, {{"alpha", "alpha"}, {"x.txt", "alpha/in/x.txt"}});
        QCOMPARE(select(*window, RIGHT, {"alpha", "x.txt"}), 2);
        // With a file among the selected rows the cut is accepted, and the bucket is noticed only
        // at the paste. The whole paste is then refused: "x.txt" is not moved either, and the
        // clipboard is emptied.
        window->cut_selection(RIGHT);
        QVERIFY(window->clipboard().entry() && window->clipboard().entry()->operation == cvn::TransferOperation::cut);
        window->paste_into(LEFT);
        QCOMPARE(window->status_label->text(), QStringLiteral("Buckets cannot be moved from the cloud pane"));
        QVERIFY(!window->clipboard().entry());
        QVERIFY(window->transfer_queue().jobs().empty());
        QCOMPARE(server.keys("alpha"), QStringList{"in/x.txt"});

        // The same file selected without the bucket does move. Its key "in/x.txt" arrives as plain
        // "x.txt", because only the last part of the path is used as the name in the target.
        QCOMPARE(select(*window, RIGHT, {"x.txt"}), 1);
        window->cut_selection(RIGHT);
        window->paste_into(LEFT);
        QVERIFY(idle(window));
        QCOMPARE(local.read("x.txt"), QByteArray("x"));
        // The key is gone from the bucket after the move, while the refused attempt above had left
        // it in place.
        QCOMPARE(server.keys("alpha"), QStringList());
        QVERIFY(window.prompts().records().isEmpty());
    }

    // The upload fails, and so does the cloud's relisting, which moves the
    // pane to the local drive: the run's failure still holds the status line
    // and the panel, in the failure colours, until the user acts.
    void a_failed_upload_stays_said_until_the_user_acts()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        TempTree source;
        source.make_file("report.txt", "report");
        WindowSetup setup;
        setup.account = server.settings();
        setup.manual_locations = {{"Source", source.path()}};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id({"Source", source.path()}));
        QVERIFY(open_folder(window, RIGHT, QStringLiteral("alpha")));
        cvn::test::S3TestServer& own = *server.own();
        // The failing GET is set up only when the first PUT arrives. Set up earlier, it would also
        // have hit the listings needed to open "alpha"; this way the relisting after the upload is
        // the first to fail.
        own.before({.method = "PUT"}, [&own] { own.fail({.count = 1000, .method = "GET"}, 403, "AccessDenied"); });
        own.fail({.count = 1000, .method = "PUT"}, 403, "AccessDenied");

        QCOMPARE(select(*window, LEFT, {"report.txt"}), 1);
        window->copy_selection(LEFT);
        window->paste_into(RIGHT);
        QVERIFY(idle(window));
        const QString failure = window->status_label->text();
        QVERIFY2(!failure.contains("completed") && !failure.isEmpty(), qPrintable(failure));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::failure);
        // The failed relisting moved the pane; its own notice waits behind the failure.
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        // This waits past the panel's reset delay, so a reset by timer would show in the next
        // checks. A failure has to outlast it.
        QTest::qWait(cvn::OperationProgressPanel::RESET_DELAY_MS + 200);
        QCOMPARE(window->status_label->text(), failure);
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));

        // Mouse events of a table go to its viewport, so the click is sent there. It counts as the
        // user acting and takes the panel back to "Ready".
        QTest::mouseClick(window->pane(LEFT).table()->viewport(), Qt::LeftButton);
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Ready"));
        // Once the failure has been released, an ordinary refresh may write its own result into
        // the status line again, in the success colour.
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(window->status_label->text(), QStringLiteral("1 item in '%1/'").arg(source.path()));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::success);
    }

    void copies_and_moves_between_the_local_disk_and_the_cloud()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"alpha"});
        TempTree source;
        source.make_file("docs/readme.txt", "read me");
        source.make_file("top.txt", "top");
        TempTree back;
        WindowSetup setup;
        setup.account = server.settings();
        setup.manual_locations = {{"Source", source.path()}, {"Back", back.path()}};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id({"Source", source.path()}));
        QVERIFY(open_folder(window, RIGHT, QStringLiteral("alpha")));

        // Local to cloud.
        QCOMPARE(select(*window, LEFT, {"docs", "top.txt"}), 2);
        window->copy_selection(LEFT);
        window->paste_into(RIGHT);
        // The label is read before idle(), while the job still runs. With more than one item it
        // names the direction and not a single file.
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("Copying to Cloud"));
        QVERIFY(idle(window));
        QCOMPARE(window->status_label->text(), QStringLiteral("Copied: docs, top.txt — completed."));
        const QStringList keys = server.keys("alpha");
        // The folder becomes part of the key: "docs" with "readme.txt" in it is stored as
        // "docs/readme.txt".
        QVERIFY2(keys.contains("docs/readme.txt") && keys.contains("top.txt"), qPrintable(keys.join(", ")));
        QCOMPARE(server.get("alpha", "docs/readme.txt"), QByteArray("read me"));

        // Cloud to local, and a move that removes its source.
        window->switch_location(LEFT, cvn::test::manual_id({"Back", back.path()}));
        QVERIFY(window.settle());
        QCOMPARE(select(*window, RIGHT, {"docs"}), 1);
        window->copy_selection(RIGHT);
        window->paste_into(LEFT);
        QVERIFY(idle(window));
        QCOMPARE(back.read("docs/readme.txt"), QByteArray("read me"));

        QCOMPARE(select(*window, RIGHT, {"top.txt"}), 1);
        window->cut_selection(RIGHT);
        window->paste_into(LEFT);
        // A cut is used up as soon as it is pasted, before the move has finished. A second paste
        // could otherwise look for a source that is already gone.
        QVERIFY(!window->clipboard().entry());
        QVERIFY(idle(window));
        QCOMPARE(window->status_label->text(), QStringLiteral("Moved: top.txt — completed."));
        QCOMPARE(back.read("top.txt"), QByteArray("top"));
        // Only the moved key disappears. "docs/readme.txt" was copied and stays in the bucket, and
        // "top.txt" in the first local folder was the source of a copy, so it is still there too.
        QVERIFY(!server.keys("alpha").contains("top.txt"));
        QVERIFY(server.keys("alpha").contains("docs/readme.txt"));
        QCOMPARE(source.read("top.txt"), QByteArray("top"));
        QVERIFY(window.prompts().records().isEmpty());
    }
};

// As the Q_OBJECT class is defined in this source file, its generated code has to be included here
// at the end.
CVN_TEST_MAIN(TestWayfoldTransfers)
#include "tst_wayfold_transfers.moc"
