// The window's two panes, and the names they go by where a text is needed:
// the session's pane records and the drag payload. A plain record here, so
// that the pane tables below the window take it too.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace cvn {

enum class PaneId { Left, Right };

inline constexpr std::array<PaneId, 2> BOTH_PANES{PaneId::Left, PaneId::Right};

// "left" or "right".
QString pane_name(PaneId pane);
// The pane of a name `pane_name` gave; none for any other text.
std::optional<PaneId> pane_from_name(const QString& name);

}  // namespace cvn
