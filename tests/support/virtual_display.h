// Runs one test function of the current test executable again on a virtual
// X display (xvfb-run), for pictures that must come from a real screen.
#pragma once

#include <QString>

namespace cvn::test {

// Whether this process draws on an X display (xcb), as under xvfb-run.
bool on_x_display();

struct ChildRun {
    bool ok = false;    // started, ended normally with exit code 0
    QString output;     // everything the child printed
};

// Runs `test_function` of this executable under `xvfb-run -a` with a
// 1920×1080 screen and the xcb platform; waits at most `timeout_ms`.
ChildRun run_under_virtual_display(const QString& test_function, int timeout_ms = 120000);

}  // namespace cvn::test
