// The one mapping of any failure on a named connection to a fixed user
// message and a status word: raw service texts, which may hold addresses,
// headers or keys, never reach the screen.
#pragma once

#include "storage/connections/connection_error.h"

#include <QString>

#include <exception>

namespace cvn {

struct SafeError {
    QString message;
    QString status;
    ServiceFault fault = ServiceFault::other;
};

// A ConnectionError keeps its own message, status and fault; every other
// failure gets one of the fixed texts, and a service error its fault.
SafeError safe_error(const std::exception& error);
// The same for a caught failure of any type (in a catch (...) block).
SafeError safe_error(const std::exception_ptr& error);

}  // namespace cvn
