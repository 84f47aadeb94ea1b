/*
 * Returns the host's prompts or, without a host, new message boxes that live only as long as
 * `own`.
 */
#include "studios/studio_prompts.h"

#include "cvn/ui/message_box_prompts.h"
#include "window/studio_host/studio_host.h"

namespace cvn {

ui::Prompts* studio_prompts(StudioHost* host, QWidget* owner, std::unique_ptr<ui::Prompts>& own)
{
    if (host)
        return &host->prompts();
    own = std::make_unique<ui::MessageBoxPrompts>(owner);
    return own.get();
}

}  // namespace cvn
