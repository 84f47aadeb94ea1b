// The running program and its folder, known before the application object exists.
#pragma once

#include <QString>

namespace cvn::platform {

// Absolute path of the executable, links resolved; empty when the system does not tell.
QString executable_path();

// Absolute folder of the executable; empty when the system does not tell.
QString executable_folder();

}  // namespace cvn::platform
