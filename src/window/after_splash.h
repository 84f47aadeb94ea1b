// Waiting for the start-up splash: a window job that must not appear under the
// splash (the first-run welcome) is held until the splash has gone.
#pragma once

#include <functional>

class QObject;

namespace cvn {

// Application property that is true from before the splash is shown until its
// countdown ends.
inline constexpr char SPLASH_ACTIVE_PROPERTY[] = "cvnSplashActive";

// How often a held job looks again whether the splash has gone.
inline constexpr int SPLASH_RECHECK_MS = 200;

// Runs `action` on the GUI thread once SPLASH_ACTIVE_PROPERTY is not true:
// at once when it is not, else on the first check after it turned false.
// Nothing runs once `context` is destroyed.
void run_after_splash(QObject* context, std::function<void()> action);

}  // namespace cvn
