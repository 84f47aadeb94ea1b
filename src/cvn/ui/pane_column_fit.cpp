/*
 * Computes pane column widths in steps: spare room to the first column if asked, then its
 * shrinking, then a common scale, then single pixels, and the remainder to the last column.
 */
#include "cvn/ui/pane_column_fit.h"

#include <algorithm>
#include <numeric>

namespace cvn::ui {
namespace {

constexpr int FITTED_COLUMNS = PANE_COLUMN_COUNT - 1;
constexpr int NAME = 0;
constexpr int LOCATION = PANE_COLUMN_COUNT - 1;

}  // namespace

QList<int> fit_pane_columns(const QList<int>& preferred, int viewport_width, int minimum,
                            const PaneColumnNeeds& needs)
{
    // `preferred` needs at least five entries, and a sixth when name_takes_spare is set.
    QList<int> widths = preferred.first(FITTED_COLUMNS);
    const auto total = [&widths] { return std::accumulate(widths.begin(), widths.end(), qint64{0}); };
    if (needs.name_takes_spare) {
        const qint64 others = total() - widths[NAME] + preferred[LOCATION];
        widths[NAME] = static_cast<int>(std::max<qint64>(widths[NAME], viewport_width - others));
    }
    const int location_floor = std::max(minimum, needs.location_floor);
    const qint64 most = std::max<qint64>(qint64{FITTED_COLUMNS} * minimum, qint64{viewport_width} - location_floor);
    if (needs.name_floor > 0 && total() > most) {
        const qint64 name_gives = std::min<qint64>(total() - most, std::max(0, widths[NAME] - needs.name_floor));
        widths[NAME] -= static_cast<int>(name_gives);
    }
    const qint64 wanted = total();
    if (wanted > most && wanted > 0) {
        for (int& width : widths)
            width = std::max<qint64>(minimum, width * most / wanted);
        // Raising columns to the minimum can overshoot. With 300, 40, 40, 40, 40, a minimum of 35
        // and `most` at 300, scaling gives 195 and four times 35, 335 in all; the first then drops
        // to 160.
        while (total() > most) {
            const auto widest = std::max_element(widths.begin(), widths.end());
            if (*widest <= minimum)
                break;
            --*widest;
        }
    }
    widths.append(static_cast<int>(std::max<qint64>(minimum, viewport_width - total())));
    return widths;
}

}  // namespace cvn::ui
