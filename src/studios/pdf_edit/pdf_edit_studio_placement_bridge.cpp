// What the save and the guidance read of an armed Fill & Sign placement,
// until the placements themselves are in: only an erase drag can be armed.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "studios/pdf_edit/page_view.h"

namespace cvn::studios {

std::optional<QString> PdfEditStudio::pending_placement_kind() const
{
    if (view->erase_area())
        return QStringLiteral("erase");
    return std::nullopt;
}

void PdfEditStudio::cancel_placement()
{
    view->set_erase_area(false);
    view->forget_erase_drag();
}

}  // namespace cvn::studios
