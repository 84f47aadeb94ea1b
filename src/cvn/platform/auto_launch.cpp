#include "cvn/platform/auto_launch.h"

#include "cvn/platform/platform_texts.h"

namespace cvn::platform {

// Throws for either value, so switching off is refused as well.
void UnsupportedAutoLaunch::set_enabled(bool /*on*/)
{
    throw AutoLaunchError(auto_launch_not_in_this_build());
}

}  // namespace cvn::platform
