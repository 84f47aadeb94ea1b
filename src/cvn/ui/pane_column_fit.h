// How the six columns of a pane table share the pane's width: the first five
// keep the user's widths while they fit and shrink together when they do not;
// "Location" takes what is left, so the columns always end at the right edge.
#pragma once

#include <QList>

namespace cvn::ui {

inline constexpr int PANE_COLUMN_COUNT = 6;
inline constexpr int MINIMUM_COLUMN_WIDTH = 35;

// What a table asks of the fitting beyond the preferred widths. The defaults
// leave every column to the plain rule.
struct PaneColumnNeeds {
    // The narrowest "Location" may become before the first five shrink, so
    // that its title stays whole.
    int location_floor = MINIMUM_COLUMN_WIDTH;
    // Room left over goes to "Name" (while the user has not sized it) instead
    // of to "Location", which is empty outside search results.
    bool name_takes_spare = false;
    // When the first five do not fit, "Name" alone gives way first, down to
    // this width, so that widening it never squeezes the dates; 0 for never.
    int name_floor = 0;
};

// The six column widths for a viewport `viewport_width` px wide, given the
// preferred widths of the columns. When the first five would leave less than
// `needs.location_floor` for "Location", "Name" gives way down to
// `needs.name_floor`, then the five are scaled down together (rounded down,
// never below `minimum`), then the widest of them (the leftmost of equals)
// gives up 1 px at a time until they fit or all are at `minimum`. "Location"
// gets the rest, at least `minimum`.
QList<int> fit_pane_columns(const QList<int>& preferred, int viewport_width,
                            int minimum = MINIMUM_COLUMN_WIDTH, const PaneColumnNeeds& needs = {});

}  // namespace cvn::ui
