/*
 * Turns text that Qt would take for markup into markup that displays literally.
 */
#include "cvn/ui/plain_tool_tip.h"

#include <QTextDocument>

namespace cvn::ui {

QString plain_tool_tip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace cvn::ui
