/*
 * A new text and a resize both end in elide(), which cuts the display from the stored full text
 * and not from what is shown, so a label that grows back regains the characters a narrower width
 * had dropped.
 */
#include "cvn/ui/elided_path_label.h"

#include "cvn/ui/plain_tool_tip.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace cvn::ui {
namespace {

// Room kept free beside the text so the elision never touches the label's edge.
constexpr int ELISION_MARGIN_PX = 8;

}  // namespace

ElidedPathLabel::ElidedPathLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout give the label whatever width is left over; the height still follows
    // the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

void ElidedPathLabel::setText(const QString& text)
{
    full_text_ = text;
    setToolTip(plain_tool_tip(text));
    elide();
}

QSize ElidedPathLabel::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

QSize ElidedPathLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedPathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedPathLabel::elide()
{
    const int room = std::max(0, width() - ELISION_MARGIN_PX);
    QLabel::setText(fontMetrics().elidedText(full_text_, mode_, room));
}

}  // namespace cvn::ui
