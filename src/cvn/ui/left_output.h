// A Studio's request for its output folder: the folder of the left pane, as
// the window's chooser finds it.
#pragma once

#include "cvn/ui/studio_output_host.h"

#include <optional>

namespace cvn::ui {

class Prompts;

// The chooser's answer, unchanged. Nothing after an information box
// "Output Folder" on `prompts` when there is no window (the tool runs outside
// the program) or when the chooser failed; a chooser that refuses has told
// the user itself.
std::optional<StudioOutputLocation> left_output(StudioOutputHost* window, Prompts& prompts,
                                                OutputChooser chooser = OutputChooser::document);

}  // namespace cvn::ui
