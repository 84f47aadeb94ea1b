// One pane of the window (offscreen) searched as a user does: the query typed,
// the search started, the event loop run until the end's status shows.
#pragma once

#include "stall_watch.h"
#include "cvn/pane_id.h"
#include "support/fixtures/test_window.h"

#include <QString>

namespace cvn::ui {
class DraggableTableWidget;
}

namespace cvn::bench {

// One search, timed from start_drive_search.
struct WindowRun {
    double seconds = 0;       // to its end: the last row in the table and the end's status
    double first_row_ms = 0;  // to the first row in the table
    double longest_stall_ms = 0;
    long added_kib = 0;  // peak resident memory above what was resident before it
    int rows = 0;
    QString status;
};

class SearchWindow {
public:
    // The window of `setup`, its `pane` showing `location_id` once listed.
    SearchWindow(const test::WindowSetup& setup, PaneId pane, const QString& location_id);

    WindowRun search(const QString& query);
    ui::DraggableTableWidget* table() const;

private:
    bool ended() const;

    const PaneId pane_;
    test::TestWindow window_;
    StallWatch watch_;
};

}  // namespace cvn::bench
