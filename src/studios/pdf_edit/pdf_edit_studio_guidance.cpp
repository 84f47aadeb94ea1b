// Folivo's "Next step" box, which buttons may be pressed now, and the
// height its controls need.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/ui/studio_instruction_box.h"
#include "studios/pdf_edit/studio_mode_row.h"

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace cvn::studios {

void PdfEditStudio::update_guidance()
{
    const bool busy = importing() || saving();
    enable_action(btn_clear, !busy);
    enable_action(btn_erase, !busy && !session_.pages.isEmpty() && !session_.prototype_redacted);
    instructions->set_instruction(guidance());
}

QString PdfEditStudio::guidance() const
{
    if (importing())
        return QStringLiteral("Please wait while the selected document is loaded.");
    if (saving())
        return QStringLiteral("Please wait while the new PDF is saved.");
    if (session_.pages.isEmpty())
        return QStringLiteral(
            "In the left pane, select a PDF or supported Office file, then press Add selected files.");
    if (mode_row->currentIndex() == PDF_PAGES)
        return QStringLiteral("Select page(s), then choose the required PDF Pages action.");
    return QStringLiteral("Choose a Fill & Sign action, or click a highlighted PDF form field.");
}

void PdfEditStudio::adjust_controls()
{
    // The mode row as high as its squares, and its scroll bar's height more
    // only while the row is wider than the panel.
    const bool row_scrolls = mode_row->minimumSizeHint().width() > mode_row_area_->width();
    const int bar = row_scrolls ? mode_row_area_->horizontalScrollBar()->sizeHint().height() : 0;
    mode_row_area_->setFixedHeight(mode_row->sizeHint().height() + bar);
    // The controls whole while the panel has room: the bottom area scrolls
    // only when the panel is too small for it.
    const QLayout* layout = controls_->layout();
    const int needed = layout->hasHeightForWidth()
                           ? layout->totalHeightForWidth(controls_scroll_->viewport()->width())
                           : controls_->sizeHint().height();
    controls_->setMinimumHeight(std::max(1, needed));
    // No taller either: the row's scroll area hints a narrow width, at which
    // the guidance would wrap and take height the page could use.
    controls_scroll_->setMaximumHeight(std::max(controls_scroll_->minimumHeight(), needed));
}

}  // namespace cvn::studios
