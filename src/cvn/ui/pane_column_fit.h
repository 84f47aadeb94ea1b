// How the six columns of a pane table share the pane's width: the first five
// keep the user's widths while they fit and shrink together when they do not;
// "Location" takes what is left, so the columns always end at the right edge.
#pragma once

#include <QList>

namespace cvn::ui {

inline constexpr int PANE_COLUMN_COUNT = 6;
inline constexpr int MINIMUM_COLUMN_WIDTH = 35;

// The six column widths for a viewport `viewport_width` px wide, given the
// preferred widths of the columns (the first five are used). When the first
// five would leave less than one minimum width for "Location", they are scaled
// down together (rounded down, never below `minimum`), then the widest of them
// (the leftmost of equals) gives up 1 px at a time until they fit or all are at
// `minimum`. "Location" gets the rest, at least `minimum`.
QList<int> fit_pane_columns(const QList<int>& preferred, int viewport_width,
                            int minimum = MINIMUM_COLUMN_WIDTH);

}  // namespace cvn::ui
