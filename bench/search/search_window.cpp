/*
 * Drives one pane of a test window through searches and measures each one. The constructor makes
 * the pane active, shows the location in it and waits for its listing; search can then be called
 * repeatedly on the same window. Within search, measure_ours wraps the stall watch, which wraps
 * the event loop, so one run yields memory, stalls and times, and ended decides when the loop
 * stops.
 */
#include "search_window.h"

#include "bench_tools.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "window/search/pane_search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalBlocker>

namespace cvn::bench {

SearchWindow::SearchWindow(const test::WindowSetup& setup, PaneId pane, const QString& location_id)
    : pane_(pane), window_(setup)
{
    // The status line speaks of the active pane.
    window_->set_active_pane(pane_);
    window_->switch_location(pane_, location_id);
    if (!window_.settle())
        fail("the searched location did not list");
}

WindowRun SearchWindow::search(const QString& query)
{
    {
        // Blocked signals keep setText from setting off handlers on the box, so the search starts
        // inside the timed part.
        const QSignalBlocker quiet(window_->search_box(pane_));
        window_->search_box(pane_)->setText(query);
    }
    const ui::DraggableTableWidget* shown = table();
    WindowRun run;
    QElapsedTimer clock;
    const ToolRun measured = measure_ours([&] {
        run.longest_stall_ms = watch_.longest_ms([&] {
            clock.start();
            window_->start_drive_search(pane_);
            while (!ended()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (run.first_row_ms == 0 && shown->rowCount() > 0)
                    run.first_row_ms = double(clock.nsecsElapsed()) / 1e6;
                if (clock.elapsed() > 600000)
                    fail(QStringLiteral("the search did not end within ten minutes; the status line says: ")
                         + window_->status_label->text());
            }
            run.seconds = double(clock.nsecsElapsed()) / 1e9;
        });
    });
    run.added_kib = measured.peak_kib;
    run.rows = shown->rowCount();
    run.status = window_->status_label->text();
    return run;
}

ui::DraggableTableWidget* SearchWindow::table() const
{
    return window_->table(pane_);
}

bool SearchWindow::ended() const
{
    const QString status = window_->status_label->text();
    // Both are needed: no worker left and an end status shown. The texts must match the window's
    // wording, or search runs into its ten-minute limit.
    return window_->search(pane_).workers().isEmpty()
        && (status.contains(QStringLiteral("result(s) across")) || status.contains(QStringLiteral("list was cut")));
}

}  // namespace cvn::bench
