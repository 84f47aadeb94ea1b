// The system's descriptive name for a file extension ("PDF document"), found
// by the extension alone: no real path is ever looked at.
#pragma once

#include <QString>

namespace cvn::platform {

// `extension` includes its dot (".pdf"). Empty when the extension is empty,
// longer than 255 characters, holds a NUL, or is unknown to the MIME database.
// Safe on any thread; empty once the application object is being destroyed.
QString shell_type_name(const QString& extension);

}  // namespace cvn::platform
