// Folivo's "Next step" box, which buttons may be pressed now, and the
// height its controls need.
#include "studios/pdf_edit/pdf_edit_studio.h"

#include "cvn/ui/studio_instruction_box.h"
#include "studios/pdf_edit/studio_mode_row.h"

#include <QHash>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace cvn::studios {
namespace {

QString placement_verb(const QString& kind)
{
    return kind == QLatin1String("image") ? QStringLiteral("place") : QStringLiteral("add");
}

QString placement_item(const QString& kind)
{
    static const QHash<QString, QString> items{
        {QStringLiteral("text"), QStringLiteral("text")},
        {QStringLiteral("date"), QStringLiteral("the date")},
        {QStringLiteral("check"), QStringLiteral("the check mark")},
        {QStringLiteral("initials"), QStringLiteral("the initials")},
        {QStringLiteral("image"), QStringLiteral("the signature")},
    };
    return items.value(kind, kind);
}

}  // namespace

void PdfEditStudio::update_guidance()
{
    const bool busy = importing() || saving();
    btn_clear->setEnabled(!busy);
    btn_erase->setEnabled(!busy && !session_.pages.isEmpty() && !session_.prototype_redacted);
    instructions->set_instruction(guidance());
}

QString PdfEditStudio::guidance() const
{
    // The first that applies, in this order.
    if (importing())
        return QStringLiteral("Please wait while the selected document is loaded.");
    if (saving())
        return QStringLiteral("Please wait while the new PDF is saved.");
    if (save_completed_flag_)
        return QStringLiteral("PDF saved. Find it in the selected output folder.");
    if (session_.pages.isEmpty())
        return QStringLiteral(
            "In the left pane, select a PDF or supported Office file, then press Add selected files.");
    const std::optional<QString> armed = pending_placement_kind();
    if (armed == QLatin1String("erase"))
        return QStringLiteral("Drag a rectangle around the wording or signature to erase. Esc cancels. Save as New "
                              "PDF creates image pages; searchable text and editable forms are lost.");
    if (armed)
        return QStringLiteral("Click the position on the page where you want to %1 %2. Press Esc to cancel.")
            .arg(placement_verb(*armed), placement_item(*armed));
    if (document_edited_)
        return output_selection_ ? QStringLiteral("Check the filename, then click Save as New PDF.")
                                 : QStringLiteral("Display the output folder in the left pane, then click Use Left "
                                                  "Folder.");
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
