// What the user reads of a failure on a named connection: a service's as
// safe_error words it, the program's own (a refusal, a local failure) as it is.
#pragma once

#include <QString>

#include <exception>

namespace cvn {

QString cloud_failure_text(const std::exception_ptr& failure);

}  // namespace cvn
