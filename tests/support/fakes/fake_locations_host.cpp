/*
 * Turns each operation on locations into a line in calls through record(), which then throws a
 * failure queued by fail() or runs after_call. Apart from add_manual_location(), the operations
 * change no state of their own: the remove operations, for instance, leave the catalogue as it
 * was. ordered_locations() and location_status() answer from what add_location() stored, and a
 * test can also edit statuses directly.
 */
#include "support/fakes/fake_locations_host.h"

#include "cvn/location_ids.h"

namespace cvn::test {

FakeLocationsHost::FakeLocationsHost(const QString& preferences_path)
    : prefs(preferences_path)
    , registry_(QStringLiteral("Yarrow58"))
{
}

void FakeLocationsHost::add_location(const cvn::Location& location, const QString& status)
{
    registry_.update_metadata(location);
    // An id added twice is listed twice, while statuses keeps only the later status.
    catalogue_.append(location);
    statuses.insert(location.id(), status);
}

void FakeLocationsHost::fail(const QString& operation, std::function<void()> thrower)
{
    failures_.insert(operation, std::move(thrower));
}

void FakeLocationsHost::record(const QString& operation, const QString& line)
{
    calls.append(line.isEmpty() ? operation : operation + QLatin1Char(' ') + line);
    // The line is logged before this, so a failing call still shows in calls. take() removes the
    // entry, which makes the failure happen once; with no entry it returns an empty function and
    // nothing is thrown. A throw skips after_call.
    if (const std::function<void()> thrower = failures_.take(operation))
        thrower();
    if (after_call)
        after_call();
}

void FakeLocationsHost::complete_onboarding()
{
    record(QStringLiteral("complete_onboarding"), {});
}

void FakeLocationsHost::show_locations()
{
    record(QStringLiteral("show_locations"), {});
}

void FakeLocationsHost::rescan_locations()
{
    record(QStringLiteral("rescan_locations"), {});
}

void FakeLocationsHost::switch_location(cvn::PaneId pane, const QString& location_id)
{
    record(QStringLiteral("switch_location"), cvn::pane_name(pane) + QLatin1Char(' ') + location_id);
}

void FakeLocationsHost::toggle_location_hidden(const QString& location_id)
{
    record(QStringLiteral("toggle_location_hidden"), location_id);
}

void FakeLocationsHost::choose_offline_backup()
{
    record(QStringLiteral("choose_offline_backup"), {});
}

CloudConnectionDialog* FakeLocationsHost::configure_cloud(const std::optional<QString>& connection_id,
                                                          bool reconnect)
{
    // A missing id is logged as "(new)"; id "c1" with reconnect gives "configure_cloud c1
    // reconnect".
    record(QStringLiteral("configure_cloud"), connection_id.value_or(QStringLiteral("(new)"))
                                                  + (reconnect ? QStringLiteral(" reconnect") : QString()));
    return nullptr;
}

cvn::Location FakeLocationsHost::add_manual_location(const QString& path, const QString& name)
{
    // Recorded first, so a queued failure leaves the registry and catalogue without the location.
    // after_call also runs before the location is added.
    record(QStringLiteral("add_manual_location"), path + QStringLiteral(" | ") + name);
    const cvn::Location added(cvn::manual_location_id(path), name + QStringLiteral(" (local/mounted)"),
                              QLatin1String(cvn::LOCAL_BACKEND), path, QStringLiteral("Mounted/synced"),
                              QStringLiteral("User-added local or network folder"));
    add_location(added, QStringLiteral("Available"));
    return added;
}

void FakeLocationsHost::remove_manual_location(const QString& location_id)
{
    record(QStringLiteral("remove_manual_location"), location_id);
}

void FakeLocationsHost::remove_location_entry(const QString& location_id)
{
    record(QStringLiteral("remove_location_entry"), location_id);
}

void FakeLocationsHost::remove_saved_location(const QString& saved_id)
{
    record(QStringLiteral("remove_saved_location"), saved_id);
}

void FakeLocationsHost::remove_cloud_connection(const QString& connection_id)
{
    record(QStringLiteral("remove_cloud_connection"), connection_id);
}

void FakeLocationsHost::disconnect_cloud_connection(const QString& connection_id)
{
    record(QStringLiteral("disconnect_cloud_connection"), connection_id);
}

QList<cvn::Location> FakeLocationsHost::ordered_locations() const
{
    return catalogue_;
}

QString FakeLocationsHost::location_status(const cvn::Location& location) const
{
    return statuses.value(location.id());
}

}  // namespace cvn::test
