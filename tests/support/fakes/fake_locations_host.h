// A LocationsHost without a window: it holds the state a test sets, answers
// boxes through FakePrompts, records every operation the dialog calls as a
// line ("remove_saved_location saved:…") and throws where a test asks it to.
#pragma once

#include "cvn/preferences.h"
#include "cvn/ui/location_selector.h"
#include "support/fakes/fake_prompts.h"
#include "window/locations/locations_host.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace cvn::test {

class FakeLocationsHost final : public cvn::LocationsHost {
public:
    // Preferences on `preferences_path` (never saved by the fake).
    explicit FakeLocationsHost(const QString& preferences_path);

    // Registers `location` and shows it in the catalogue with `status`.
    void add_location(const cvn::Location& location, const QString& status);
    // The next call of `operation` (its name, e.g. "remove_manual_location")
    // throws the error that `thrower` throws; once.
    void fail(const QString& operation, std::function<void()> thrower);
    // Runs after each recorded operation, as the window's own refresh would.
    std::function<void()> after_call;

    QStringList calls;
    FakePrompts fake_prompts;
    cvn::Preferences prefs;
    QList<cvn::ui::SavedLocationOption> saved_options;
    QMap<QString, QString> statuses;  // by location id
    bool dark = false;
    bool discovery_running = false;
    QSet<QString> unavailable;

    void complete_onboarding() override;
    void show_locations() override;
    void rescan_locations() override;
    void switch_location(cvn::PaneId pane, const QString& location_id) override;
    void toggle_location_hidden(const QString& location_id) override;
    void choose_offline_backup() override;
    CloudConnectionDialog* configure_cloud(const std::optional<QString>& connection_id, bool reconnect) override;
    cvn::Location add_manual_location(const QString& path, const QString& name) override;
    void remove_manual_location(const QString& location_id) override;
    void remove_location_entry(const QString& location_id) override;
    void remove_saved_location(const QString& saved_id) override;
    void remove_cloud_connection(const QString& connection_id) override;
    void disconnect_cloud_connection(const QString& connection_id) override;

    QList<cvn::Location> ordered_locations() const override;
    QString location_status(const cvn::Location& location) const override;
    QList<cvn::ui::SavedLocationOption> saved_location_options() const override { return saved_options; }
    const cvn::Preferences& preferences() const override { return prefs; }
    bool is_dark_mode() const override { return dark; }
    bool is_discovery_running() const override { return discovery_running; }
    const cvn::LocationRegistry& locations() const override { return registry_; }
    const QSet<QString>& unavailable_locations() const override { return unavailable; }
    cvn::ui::Prompts& prompts() const override { return const_cast<FakePrompts&>(fake_prompts); }

private:
    // Records `line` under `operation`, then throws when a failure is set.
    void record(const QString& operation, const QString& line);

    cvn::LocationRegistry registry_;
    QList<cvn::Location> catalogue_;
    QMap<QString, std::function<void()>> failures_;
};

}  // namespace cvn::test
