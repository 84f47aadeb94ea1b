// The folder of the running program, known before the application object exists.
#pragma once

#include <QString>

namespace cvn::platform {

// Absolute folder of the executable; empty when the system does not tell.
QString executable_folder();

}  // namespace cvn::platform
