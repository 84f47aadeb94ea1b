// Names the calling thread as the system shows it (ps, top, debuggers).
#pragma once

#include <QString>

namespace cvn::platform {

// Linux keeps at most 15 bytes of a thread name; longer names are cut there.
void name_current_thread(const QString& name);

}  // namespace cvn::platform
