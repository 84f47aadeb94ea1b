/*
 * Maps each pane to a fixed lower-case name and back; matching is exact, so "Left" or an empty
 * text gives no pane.
 */
#include "cvn/pane_id.h"

namespace cvn {
namespace {

const QString LEFT_NAME = QStringLiteral("left");
const QString RIGHT_NAME = QStringLiteral("right");

}  // namespace

QString pane_name(PaneId pane)
{
    return pane == PaneId::Left ? LEFT_NAME : RIGHT_NAME;
}

std::optional<PaneId> pane_from_name(const QString& name)
{
    if (name == LEFT_NAME)
        return PaneId::Left;
    if (name == RIGHT_NAME)
        return PaneId::Right;
    return std::nullopt;
}

}  // namespace cvn
