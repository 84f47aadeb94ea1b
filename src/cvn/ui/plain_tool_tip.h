// Tool tips that show their text as it is. Qt renders a tool tip as markup when
// it looks like markup, and tool tips here hold names from outside (paths,
// labels), so such text is escaped first.
#pragma once

#include <QString>

namespace cvn::ui {

// `text` unchanged when Qt would show it as plain text anyway, else its escaped
// markup form (line breaks kept).
QString plain_tool_tip(const QString& text);

}  // namespace cvn::ui
