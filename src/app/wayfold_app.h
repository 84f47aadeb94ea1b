// The program's start: the start-up profile, the built-in account's
// configuration, the application object, the splash and the main window, then
// the event loop.
#pragma once

class QApplication;

namespace cvn {

// The look every run shares: the Fusion style, the shipped interface font as
// the application font, and the window icon when the artwork is present.
void prepare_application(QApplication& app);

// Runs Corvane; returns the process exit code. Needs a display. A start-up
// profile that cannot be applied ends it with 1 after a box saying why.
int run_corvane(int argc, char** argv);

}  // namespace cvn
