// The two location selectors, refilled from the catalogue, and a location
// the user chose in one of them.
#include "window/locations/location_catalogue.h"

#include "cvn/location_ids.h"
#include "cvn/ui/location_selector.h"
#include "window/locations/pane_restore.h"
#include "window/panes/explorer_pane.h"

namespace cvn {
namespace {

// Holds the ignore flag for one refill of the selectors and clears it however
// the refill ends, so a failed step never leaves the user's picks ignored.
class SelectorRefill {
public:
    explicit SelectorRefill(bool& ignoring) : ignoring_(ignoring) { ignoring_ = true; }
    ~SelectorRefill() { ignoring_ = false; }
    SelectorRefill(const SelectorRefill&) = delete;
    SelectorRefill& operator=(const SelectorRefill&) = delete;

private:
    bool& ignoring_;
};

}  // namespace

void LocationCatalogue::sync_selectors()
{
    const SelectorRefill refill(ignore_selector_change_);
    const QList<Location> catalogue = ordered_locations();
    const QList<ui::SavedLocationOption> saved_options = saved_location_options();
    const QSet<QString>& hidden = hooks_.preferences().hidden;
    // A failed built-in cloud stays, marked "(unavailable)", so that choosing
    // it tries again; only a cloud without configuration is left out.
    const bool offer_cloud = hooks_.cloud_configured();
    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = hooks_.pane(pane);
        PaneState& state = shown.state();
        state.selected_saved_id = current_saved_location_id(pane);
        const QString current = state.selected_saved_id.value_or(state.location.id());
        QList<Location> offered;
        for (const Location& location : catalogue) {
            if (hidden.contains(location.id()) && location.id() != state.location.id())
                continue;
            if (location.id() == CLOUD_ID && !offer_cloud)
                continue;
            offered.append(location);
        }
        shown.selector()->set_locations(offered, current, unavailable_locations_, saved_options);
    }
}

void LocationCatalogue::switch_location(PaneId pane, const QString& location_id)
{
    if (ignore_selector_change_)
        return;
    hooks_.pane_restore().drop_pending_restore(pane);
    if (location_id.startsWith(QLatin1String("saved:"))) {
        open_saved_location(pane, location_id);
        return;
    }
    const LocationRegistry& locations = hooks_.locations();
    if (!locations.contains(location_id))
        return;
    ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    if (state.location.id() == location_id && state.path.isEmpty() && !state.selected_saved_id)
        return;
    hooks_.set_location(pane, locations.get(location_id));
    shown.clear_search_box();
    hooks_.relist(pane);
}

}  // namespace cvn
