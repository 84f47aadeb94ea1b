// Where a Studio's boxes go: through the hosting window's prompts, so that
// they show (and tests answer them) wherever the panel is, or through message
// boxes of its own when it stands alone.
#pragma once

#include <memory>

class QWidget;

namespace cvn {

class StudioHost;

namespace ui {
class Prompts;
}

// `host`'s prompts, or new message boxes parented to `owner`, kept in `own`.
ui::Prompts* studio_prompts(StudioHost* host, QWidget* owner, std::unique_ptr<ui::Prompts>& own);

}  // namespace cvn
