/*
 * Draws the status line by rebuilding the label's style sheet from two stored values, the
 * processing flag and the kind of the last message. Each setter stores its value before it calls
 * apply_colours(), which reads both.
 */
#include "cvn/ui/process_status_label.h"

namespace cvn::ui {
namespace {

constexpr int STATUS_HEIGHT_PX = 38;

}  // namespace

ProcessStatusLabel::ProcessStatusLabel(QWidget* parent) : QLabel(QStringLiteral("Ready"), parent)
{
    // Messages carry file and location names.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Wrapped text cannot make the label taller, so a long message does not shift the layout
    // around it.
    setFixedHeight(STATUS_HEIGHT_PX);
    apply_colours();
}

void ProcessStatusLabel::set_processing(bool processing)
{
    processing_ = processing;
    apply_colours();
}

void ProcessStatusLabel::show_message(const QString& text, StatusKind kind)
{
    setText(text);
    kind_ = kind;
    apply_colours();
}

void ProcessStatusLabel::apply_colours()
{
    // The kind is kept while the flag hides it, so a message shown during processing gets its own
    // colours later.
    const StatusColours& colours = processing_ ? STATUS_PROCESSING_COLOURS : status_colours(kind_);
    setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 7px; padding: 3px 10px; "
                                 "background: %2; color: %3; }")
                      .arg(QLatin1String(colours.border), QLatin1String(colours.background),
                           QLatin1String(colours.text)));
}

}  // namespace cvn::ui
