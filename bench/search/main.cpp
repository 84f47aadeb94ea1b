// What a user sees of a search: a generated tree searched for "*.pdf"
// through the window (offscreen), from start_drive_search to the last row in
// the table, against find -name, find -iname (which folds case as we do)
// and fd; the first row against find's first line; a query that matches
// about half of the tree, with the peak resident memory it adds and the
// longest event-loop stall; and a bucket on s3rver against rclone lsf.
//
//   cvn_search_bench <empty work folder> <entries> <objects>
#include "bench_tools.h"
#include "cloud_search.h"
#include "generated_trees.h"
#include "search_window.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_window.h"
#include "window/panes/pane_rows.h"
#include "window/search/search_worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using cvn::bench::fail;
using cvn::bench::goal_at_most;
using cvn::bench::run_tool_measured;
using cvn::bench::SearchWindow;
using cvn::bench::ToolRun;
using cvn::bench::WindowRun;

namespace {

constexpr cvn::PaneId PANE = cvn::PaneId::Left;
constexpr int ROUNDS = 3;
constexpr double WHOLE_GOAL = 0.6;
constexpr double FIRST_ROW_GOAL_MS = 50;
constexpr double STALL_GOAL_MS = 100;

// A warm-up and ROUNDS rounds, the fastest kept.
template <typename Run, typename Seconds>
Run fastest(const std::function<Run()>& run, Seconds seconds)
{
    Run best = run();
    for (int round = 0; round < ROUNDS; ++round) {
        Run next = run();
        if (seconds(next) < seconds(best))
            best = next;
    }
    return best;
}

ToolRun fastest_tool(std::vector<const char*> arguments)
{
    return fastest<ToolRun>([&] { return run_tool_measured(arguments); }, [](const ToolRun& r) { return r.seconds; });
}

// Seconds from starting the command to the first line of its output; the
// command is stopped there.
double first_line_seconds(std::vector<const char*> arguments)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        fail("cannot make a pipe");
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int started =
        posix_spawnp(&pid, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (started != 0)
        fail(QStringLiteral("cannot start ") + QString::fromLocal8Bit(arguments[0]));
    char byte = 0;
    while (::read(pipe_ends[0], &byte, 1) == 1 && byte != '\n') {
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::kill(pid, SIGTERM);
    ::close(pipe_ends[0]);
    ::waitpid(pid, nullptr, 0);
    if (byte != '\n')
        fail(QString::fromLocal8Bit(arguments[0]) + QStringLiteral(" printed no line"));
    return seconds;
}

bool have(const char* program)
{
    const QByteArray test = QByteArray("command -v ") + program + " >/dev/null 2>&1";
    return std::system(test.constData()) == 0;
}

void whole_search(SearchWindow& window, const QByteArray& root, int entries)
{
    const int hits = cvn::bench::tree_pdf_hits(entries);
    std::printf("search a tree of %d entries for \"*.pdf\" (%d hits) through the window, offscreen\n", entries, hits);
    const WindowRun ours = fastest<WindowRun>([&] { return window.search(QStringLiteral("*.pdf")); },
                                              [](const WindowRun& r) { return r.seconds; });
    if (ours.rows != hits)
        fail(QStringLiteral("the window shows %1 of %2 hits (%3)").arg(ours.rows).arg(hits).arg(ours.status));
    const ToolRun find = fastest_tool({"find", root.constData(), "-name", "*.pdf"});
    const ToolRun ifind = fastest_tool({"find", root.constData(), "-iname", "*.pdf"});
    std::printf("  ours (to the last row)   %8.3f s   longest stall %6.1f ms\n", ours.seconds, ours.longest_stall_ms);
    std::printf("  find -name               %8.3f s   ratio %.2f\n", find.seconds, ours.seconds / find.seconds);
    std::printf("  find -iname              %8.3f s   ratio %.2f\n", ifind.seconds, ours.seconds / ifind.seconds);
    double fastest_other = find.seconds;
    if (have("fdfind")) {
        const ToolRun fd = fastest_tool({"fdfind", "-HI", "--glob", "*.pdf", root.constData()});
        std::printf("  fdfind -HI --glob        %8.3f s   ratio %.2f\n", fd.seconds, ours.seconds / fd.seconds);
        fastest_other = std::min(fastest_other, fd.seconds);
    } else {
        std::printf("  fdfind                   not installed (scripts/install-deps adds fd-find)\n");
    }
    const double ratio = ours.seconds / fastest_other;
    std::printf("  against the faster of find -name and fd: %.2f %s\n", ratio, goal_at_most(ratio, WHOLE_GOAL).constData());

    const double find_first = fastest<double>([&] { return first_line_seconds({"find", root.constData(), "-name", "*.pdf"}); },
                                              [](double s) { return s; });
    const double first_over = ours.first_row_ms - find_first * 1e3;
    std::printf("  first row %.1f ms, find's first line %.1f ms: %.1f ms later (goal <= %.0f: %s)\n", ours.first_row_ms,
                find_first * 1e3, first_over, FIRST_ROW_GOAL_MS, first_over <= FIRST_ROW_GOAL_MS ? "met" : "MISSED");
}

// "e" is in the names of the "Report-" and "notes " files and of the upper
// folders: about half of the tree.
void large_query(SearchWindow& window, int entries)
{
    std::printf("a query matching about %d names (\"e\") through the window\n", entries / 2);
    const WindowRun run = window.search(QStringLiteral("e"));
    std::printf("  %d rows in %.3f s (first after %.1f ms)  peak resident +%ld KiB  longest stall %.1f ms %s\n"
                "  status: %s\n",
                run.rows, run.seconds, run.first_row_ms, run.added_kib, run.longest_stall_ms,
                goal_at_most(run.longest_stall_ms, STALL_GOAL_MS).constData(), qPrintable(run.status));
    if (run.rows > cvn::SEARCH_HIT_CAP)
        fail("the window took in more rows than the search's cap");
    // The end's sort against the table widget's own, on the same rows turned
    // round: ours runs over several turns of the event loop, timed to its end.
    cvn::ui::DraggableTableWidget* table = window.table();
    const double ours_ms = cvn::bench::seconds_of([&] {
                               table->horizontalHeader()->setSortIndicator(cvn::NAME_COLUMN, Qt::DescendingOrder);
                               while (table->sorter().running())
                                   QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                           }) * 1e3;
    const double qt_ms = cvn::bench::seconds_of([&] { table->sortItems(cvn::NAME_COLUMN, Qt::AscendingOrder); }) * 1e3;
    std::printf("  a sort of these %d rows by name: ours %.1f ms in slices, the table widget's own %.1f ms at once\n",
                run.rows, ours_ms, qt_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 || arguments[2].toInt() <= 0 || arguments[3].toInt() <= 0)
        fail("usage: cvn_search_bench <empty work folder> <entries> <objects>");
    const int entries = arguments[2].toInt();
    const QByteArray root = arguments[1].toUtf8() + "/tree";
    ::setenv("LC_ALL", "C", 1);
    const double made = cvn::bench::seconds_of([&] { cvn::bench::generate_tree(root, entries); });
    std::printf("generated %d entries in %.1f s\n", entries, made);
    const QString tree = QString::fromUtf8(root);
    {
        SearchWindow window(cvn::test::fixture_setup(tree), PANE, cvn::test::fixture_id(tree));
        whole_search(window, root, entries);
        large_query(window, entries);
    }
    cvn::bench::cloud_search(arguments[1], arguments[3].toInt());
    return 0;
}
