// The few user texts that name the platform. Each keeps the original wording
// except for the words that would be untrue on Linux, so the Windows wording
// can come back in this one place.
#pragma once

namespace cvn::platform {

// "Local (C:)": the local drive in selectors and dialogs.
inline constexpr char LOCAL_DRIVE_TEXT[] = "Local (/)";

// Auto Launch caption and switch ("… when you sign into Windows …").
inline constexpr char AUTO_LAUNCH_CAPTION_TOOLTIP[] =
    "Automatically open Corvane when you log in, including after a restart. Turn off to launch the "
    "app manually.";
inline constexpr char AUTO_LAUNCH_SWITCH_TOOLTIP[] =
    "Open Corvane automatically when you log in, including after a restart";

}  // namespace cvn::platform
