// The refusals that more than one file of the connection writes gives.
#pragma once

namespace cvn {

inline constexpr char DESTINATION_EXISTS[] = "Destination already exists. Existing files are not overwritten.";
inline constexpr char CHANGED_DURING_UPLOAD[] =
    "The local file changed during upload. The unfinished upload was stopped.";

}  // namespace cvn
