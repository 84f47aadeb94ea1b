// The desktop's default browser, through xdg-open.
#pragma once

#include <QString>

#include <chrono>

namespace cvn {

inline constexpr char BROWSER_UNAVAILABLE[] = "Could not open your browser. Configure a default browser and retry.";

// xdg-open waits for some browsers to end; still running after this long, it
// has found one and the sign-in goes on.
inline constexpr std::chrono::milliseconds BROWSER_START_GRACE{3000};

// Runs xdg-open with `url` as its one argument, no shell. Throws
// ConnectionError with BROWSER_UNAVAILABLE when it cannot be started or
// ends with a failure within BROWSER_START_GRACE. One still running then is
// left to end by itself, and reaped by a thread of its own when it does.
void open_in_system_browser(const QString& url);

}  // namespace cvn
