// What a Studio asks of the main window for its output folder. The window
// that hosts Studios implements it; the kit itself knows no window.
#pragma once

#include "cvn/ui/studio_output_location.h"

#include <optional>

namespace cvn::ui {

// Which of the window's two choosers a Studio asks.
enum class OutputChooser {
    // Also admits a named connection with write access.
    document,
    // The built-in cloud and local folders only.
    studio,
};

class StudioOutputHost {
public:
    StudioOutputHost() = default;
    StudioOutputHost(const StudioOutputHost&) = delete;
    StudioOutputHost& operator=(const StudioOutputHost&) = delete;
    virtual ~StudioOutputHost() = default;

    // GUI thread only. Each returns the left pane's folder, or nothing after
    // showing the user its own refusal; a failure it did not foresee is
    // thrown as an exception whose what() is the detail to show.
    virtual std::optional<StudioOutputLocation> document_output_location_from_left_pane() = 0;
    virtual std::optional<StudioOutputLocation> studio_output_location_from_left_pane(bool allow_named_cloud = false) = 0;
};

}  // namespace cvn::ui
