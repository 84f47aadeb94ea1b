// What the user reads when a ZIP job fails: a refusal in its own words, any
// other failure in the fixed words of safe_error, so a raw service text
// never reaches the screen.
#pragma once

#include <QString>

#include <exception>

namespace cvn {

// The own text of a CloudWriteError, an "already exists" error, a value
// error, a plain operation error or a local system failure (a full disk
// names its path); safe_error's user message for everything else.
QString zip_failure_text(const std::exception& error);

}  // namespace cvn
