// Starting Corvane when the user logs in. The window drives one backend from
// its Auto Launch switch: the desktop's autostart entry (WindowsStartup), or a
// test's fake.
#pragma once

#include "cvn/errors.h"

namespace cvn::platform {

// A failure of the system while reading or writing the autostart entry; what()
// is shown to the user.
class AutoLaunchError : public OperationError {
    using OperationError::OperationError;
};

// GUI thread only.
class AutoLaunchBackend {
public:
    AutoLaunchBackend() = default;
    AutoLaunchBackend(const AutoLaunchBackend&) = delete;
    AutoLaunchBackend& operator=(const AutoLaunchBackend&) = delete;
    virtual ~AutoLaunchBackend() = default;

    // Whether this build can register itself at all. When false, `enabled` is
    // false and `set_enabled` refuses.
    virtual bool supported() const = 0;

    // Whether the program is registered to start at login. Throws
    // AutoLaunchError when the entry exists but cannot be read.
    virtual bool enabled() const = 0;

    // Registers (true) or unregisters (false) the program. Unregistering what
    // is not registered is no error. Throws AutoLaunchError and leaves the
    // previous registration in place on failure.
    virtual void set_enabled(bool on) = 0;
};

}  // namespace cvn::platform
