// What the start found wrong with the user's files (.env lines, the
// preferences file, leftovers of an earlier run), told once in the window.
#pragma once

#include <QStringList>

namespace cvn {

class Preferences;
class Wayfold;

namespace cloud {
struct DotenvMerge;
}

// The notices of the configuration read at start, in the order they arose.
QStringList startup_notices(const cloud::DotenvMerge& dotenv, const Preferences& preferences);

// Shows the notices in the window's status line, one after the other in one
// text; nothing when there are none.
void show_startup_notices(Wayfold& window, const QStringList& notices);

}  // namespace cvn
