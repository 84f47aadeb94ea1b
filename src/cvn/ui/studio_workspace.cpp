/*
 * Builds a parentless widget whose margin-free column starts with the heading; the caller must
 * give it a parent or delete it, layout included.
 */
#include "cvn/ui/studio_workspace.h"

#include "cvn/ui/tool_heading.h"

#include <QVBoxLayout>
#include <QWidget>

namespace cvn::ui {

StudioWorkspace studio_workspace(const QString& title, const QString& subtitle)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("StudioWorkspace"));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tool_heading(title, subtitle));
    return {widget, layout};
}

}  // namespace cvn::ui
