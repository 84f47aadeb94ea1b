// Writing a transfer's item onto the local disk without ever replacing what is
// there, and the messages of a local destination's failures.
#pragma once

#include <QString>

#include <functional>

namespace cvn {

inline constexpr char DESTINATION_ALREADY_EXISTS[] = "Destination already exists. Rename it or choose another folder.";

// The message for a local destination's errno: read-only (EROFS); not
// writable (EACCES, EPERM, ETXTBSY); full (ENOSPC, EDQUOT); already there
// (EEXIST); else the general one.
QString local_target_failure_message(int error_number);

// Creates the folder `target` (absolute) and its missing parents; refuses
// one that exists. Throws CloudWriteError.
void create_local_folder(const QString& target);

// Puts the finished file `staged` at `target` (absolute), never in place of
// anything there: renamed when both are on one file system, else copied into
// a private part file beside the target first. Until then nothing is under
// the target's name; a failure or a cancel (`check_cancel` throws, between
// chunks) leaves no part file. The target gets the mode a new file gets.
// Throws CloudWriteError, or what `check_cancel` throws.
void publish_local_file(const QString& staged, const QString& target, const std::function<void()>& check_cancel);

}  // namespace cvn
