/*
 * Builds the heading as a frame with two stacked labels, which the frame owns as their parent; the
 * frame itself has no parent, so the caller must place or delete it.
 */
#include "cvn/ui/tool_heading.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace cvn::ui {

QWidget* tool_heading(const QString& title, const QString& subtitle)
{
    // A frame, so that the sheet can draw its border as well as its background.
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("StudioHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(6, 3, 6, 3);
    column->setSpacing(1);
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("StudioTitle"));
    // QLabel's default format guesses, and would render a title that looks like markup as rich
    // text.
    title_label->setTextFormat(Qt::PlainText);
    title_label->setAlignment(Qt::AlignCenter);
    title_label->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: 600;"));
    auto* subtitle_label = new QLabel(subtitle, header);
    subtitle_label->setTextFormat(Qt::PlainText);
    subtitle_label->setAlignment(Qt::AlignCenter);
    subtitle_label->setStyleSheet(QStringLiteral("font-size: 11px;"));
    column->addWidget(title_label);
    column->addWidget(subtitle_label);
    return header;
}

}  // namespace cvn::ui
