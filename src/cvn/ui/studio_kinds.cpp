/*
 * Scans the constant tables for an exact, case-sensitive match: "Bundra" gives "zip" and "zip"
 * gives "Archive Tools", while "bundra" gives an empty string.
 */
#include "cvn/ui/studio_kinds.h"

namespace cvn::ui {

QString studio_kind_of_tool(const QString& tool)
{
    for (const StudioToolKind& entry : STUDIO_TOOL_KINDS) {
        if (tool == QLatin1String(entry.tool))
            return QLatin1String(entry.kind);
    }
    return {};
}

QString studio_subtitle(const QString& kind)
{
    for (const StudioSubtitle& entry : STUDIO_SUBTITLES) {
        if (kind == QLatin1String(entry.kind))
            return QLatin1String(entry.subtitle);
    }
    return {};
}

}  // namespace cvn::ui
