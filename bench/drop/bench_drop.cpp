// Measures the start of a pane drag of 20,000 local rows: the payload built
// and the first drop answer given (which checks that every row still exists),
// against `ls -l` of the same folder; then the answers of later drag moves,
// which reuse what the first one read.
//
//   bench_drop <empty work folder> [rounds]
#include "bench_tools.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/test_environment.h"
#include "support/fixtures/test_window.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using cvn::bench::compare;
using cvn::bench::fail;
using cvn::bench::report;
using cvn::bench::seconds_of;

namespace {

constexpr int ROWS = 20000;
constexpr int MOVES = 200;
constexpr double START_GOAL = 1.5;
constexpr double MOVE_GOAL_MS = 2.0;

void make_files(const QString& folder)
{
    if (!QDir().mkpath(folder))
        fail("cannot make " + folder);
    for (int index = 0; index < ROWS; ++index) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/Report-%1.txt").arg(index, 6, 10, QChar('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0)
            fail("cannot make " + QString::fromLocal8Bit(path));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's preferences and home go to a private folder, as in the
    // tests, never into the folder the bench was started from.
    cvn::test::isolate_environment();
    QApplication app(argc, argv);
    const auto [work, rounds] = cvn::bench::work_arguments(argc, argv);
    ::setenv("LC_ALL", "C", 1);
    const QString rows = work + QStringLiteral("/rows");
    const QString target = work + QStringLiteral("/target");
    make_files(rows);
    QDir().mkpath(target);

    // What the drag does while it runs: the first answer, or the later moves.
    std::function<void(QDrag&)> during;
    cvn::test::WindowSetup setup;
    setup.manual_locations = {{"Rows", rows}, {"Target", target}};
    setup.run_drag = [&during](QDrag& drag) { during(drag); };
    cvn::test::TestWindow window(setup);
    window->switch_location(cvn::PaneId::Left, cvn::test::manual_id({"Rows", rows}));
    window->switch_location(cvn::PaneId::Right, cvn::test::manual_id({"Target", target}));
    if (!window.settle(120000) || window->table(cvn::PaneId::Left)->rowCount() != ROWS)
        fail("the rows were not listed");
    window->table(cvn::PaneId::Left)->selectAll();

    bool accepted = false;
    const auto first_answer = [&](QDrag& drag) {
        accepted = window->can_accept_pane_drop(cvn::PaneId::Right, *drag.mimeData(), drag.source(), std::nullopt);
    };
    std::vector<double> move_ms;
    const auto later_moves = [&](QDrag& drag) {
        first_answer(drag);
        for (int move = 0; move < MOVES; ++move)
            move_ms.push_back(1000 * seconds_of([&] { first_answer(drag); }));
    };

    const QByteArray listed = QFile::encodeName(rows);
    const cvn::bench::Comparison start = compare(
        rounds,
        [&] {
            during = first_answer;
            window->start_custom_drag(*window->table(cvn::PaneId::Left));
        },
        [&] { cvn::bench::run_tool({"ls", "-l", listed.constData()}); });
    if (!accepted)
        fail("the drop was refused: " + window->status_label->text());
    during = later_moves;
    window->start_custom_drag(*window->table(cvn::PaneId::Left));

    report("drag of 20,000 rows", "payload + first answer", "ls -l", start, START_GOAL);
    const double move = cvn::bench::median(move_ms);
    const double slowest = *std::max_element(move_ms.begin(), move_ms.end());
    std::printf("%-28s median %.3f ms, slowest %.3f ms  (goal < %.0f ms: %s)\n", "later drag move", move, slowest,
                MOVE_GOAL_MS, slowest < MOVE_GOAL_MS ? "met" : "MISSED");
    return 0;
}
