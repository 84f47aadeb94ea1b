// The one mapping of any failure on a named connection to a fixed user
// message and a status word: raw service texts, which may hold addresses,
// headers or keys, never reach the screen. Failures of this machine (a bad
// local name, a staging folder, a local file or disk) are no service's and
// keep their own text.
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

// True for a failure of a service or of reaching it (a ConnectionError, the
// S3 client's service and transport errors) and for one of no known kind:
// only these are worded by safe_error. False for the program's own failures
// about this machine, whose text is already the user's.
bool is_service_failure(const std::exception& error);

}  // namespace cvn
