// The message of a download that failed on the local disk: the connection
// itself is fine, the destination is not.
#pragma once

#include <QString>

#include <optional>

namespace cvn {

inline constexpr char LOCAL_DESTINATION_READ_ONLY[] =
    "The local destination drive is read-only. Choose a writable folder and try again.";
inline constexpr char LOCAL_DESTINATION_FULL[] =
    "The local destination drive is full. Free some space or choose another folder and try again.";

// The message for this errno, or nullopt when the failure is not one of the
// destination's (it then goes through safe_error).
std::optional<QString> local_write_failure_message(int error_number);

}  // namespace cvn
