// What the user reads of a failure on a named connection: a CloudWriteError's
// own text, anything else as safe_error words it.
#pragma once

#include <QString>

#include <exception>

namespace cvn {

QString cloud_failure_text(const std::exception_ptr& failure);

}  // namespace cvn
