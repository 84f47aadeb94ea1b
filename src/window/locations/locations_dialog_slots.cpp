// What each button of the Locations dialog does: its check, the host's
// operation, and the box a failure opens. None asks for confirmation.
#include "window/locations/locations_dialog.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/preferences.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/prompts.h"

#include <QListWidget>

#include <exception>

namespace cvn {
namespace {

// Marks the location id of a named connection. The host's connection operations take the id
// without this prefix, so the row "connection:work" is passed on as "work".
const QString CONNECTION_PREFIX = QStringLiteral("connection:");
// Marks a folder the user added. Unlike the connection prefix it stays on: remove_manual_location
// receives the whole location id.
const QString USER_ADDED_ID_PREFIX = QStringLiteral("manual:");
// Said for a failure that carries no text of its own.
const QString UNEXPLAINED_FAILURE = QStringLiteral("The action could not be completed.");

// Where the saved entry of a saved id is; none once the entry is gone.
std::optional<QString> saved_path(const Preferences& preferences, const QString& id)
{
    // An entry's id is computed by saved_id on each pass, so the search is linear and the first
    // match wins.
    for (const SavedEntry& entry : preferences.saved_locations) {
        if (saved_id(entry) == id)
            return saved_place(entry);
    }
    return std::nullopt;
}

}  // namespace

// Runs the action synchronously, before returning, which is why the slots below may let their
// lambdas capture locals by reference. It is also where the slots' host operations have their
// exceptions stopped before they could reach Qt's event loop.
bool LocationsDialog::attempt(const QString& title, const std::function<void()>& action,
                              const QString& failure_text)
{
    // Filled inside the handlers but shown after them, so the text is already copied out of the
    // exception when the box opens.
    QString shown;
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        shown = failure_text.isEmpty() ? QString::fromUtf8(error.what()) : failure_text;
    } catch (...) {
        // Something thrown that is not a std::exception has no what() to read.
        shown = failure_text.isEmpty() ? UNEXPLAINED_FAILURE : failure_text;
    }
    // The second emptiness test covers an exception whose what() is an empty string; the box would
    // otherwise open blank.
    explorer_.prompts().warning(title, shown.isEmpty() ? UNEXPLAINED_FAILURE : shown);
    return false;
}

// Cuts the 11 characters of the prefix, so "connection:work" yields "work". No current row and a
// row of another kind are refused alike, with the caller's wording.
std::optional<QString> LocationsDialog::selected_connection(const QString& title, const QString& refusal)
{
    const std::optional<QString> id = selected_id();
    if (!id || !id->startsWith(CONNECTION_PREFIX)) {
        explorer_.prompts().information(title, refusal);
        return std::nullopt;
    }
    return id->mid(CONNECTION_PREFIX.size());
}

void LocationsDialog::manage()
{
    // Closes this dialog before the host opens the settings form; in the welcome form this also
    // completes the onboarding. The next line still uses this object, so finishing must not
    // destroy it at once.
    accept();
    attempt(QStringLiteral("Cloud Locations"), [this] { explorer_.show_locations(); });
}

void LocationsDialog::show_in(PaneId pane)
{
    const std::optional<QString> id = selected_id();
    // With no current row the click does nothing, without a box; toggle_hidden does the same.
    if (!id)
        return;
    const QString title = pane == PaneId::Left ? QStringLiteral("Show in left") : QStringLiteral("Show in right");
    attempt(title, [this, pane, &id] { explorer_.switch_location(pane, *id); });
}

void LocationsDialog::toggle_hidden()
{
    const std::optional<QString> id = selected_id();
    if (!id)
        return;
    attempt(QStringLiteral("Hide / Re-enable"), [this, &id] { explorer_.toggle_location_hidden(*id); });
}

void LocationsDialog::add_folder()
{
    ui::Prompts& prompts = explorer_.prompts();
    const std::optional<QString> path = prompts.get_text(QStringLiteral("Add local / network folder"),
                                                         QLatin1String(platform::ADD_FOLDER_PATH_PROMPT));
    // Trimming serves this test only: a path of blanks counts as cancelled, while any other path
    // reaches the host exactly as typed.
    if (!path || path->trimmed().isEmpty())
        return;
    // An empty name goes on: the host refuses it with its own message.
    const std::optional<QString> name = prompts.get_text(QStringLiteral("Name this location"),
                                                         QStringLiteral("Display name:"));
    if (!name)
        return;
    // Optional because the location exists only once the host has returned it. It is dereferenced
    // below only after attempt reported success, when the lambda has certainly set it.
    std::optional<Location> added;
    if (!attempt(QStringLiteral("Cannot add location"),
                 [this, &added, &path, &name] { added = explorer_.add_manual_location(*path, *name); }))
        return;
    // The list must be refilled first, since the new row has to exist before it can be selected.
    update_locations();
    select_location(added->id());
}

void LocationsDialog::remove_folder()
{
    const std::optional<QString> id = selected_id();
    // The id's prefix decides, so a discovered location or a named connection is refused here and
    // never reaches remove_manual_location.
    if (!id || !id->startsWith(USER_ADDED_ID_PREFIX)) {
        explorer_.prompts().information(QStringLiteral("Remove location"),
                                        QStringLiteral("Select a user-added local or network folder."));
        return;
    }
    if (attempt(QStringLiteral("Cannot remove location"), [this, &id] { explorer_.remove_manual_location(*id); }))
        update_locations();
}

void LocationsDialog::remove_location()
{
    const std::optional<QString> id = selected_id();
    if (!id) {
        explorer_.prompts().information(QStringLiteral("Remove location"),
                                        QStringLiteral("Select a location or offline backup from the upper list "
                                                       "first."));
        return;
    }
    // Any kind of row is passed on, the offline backup included; telling the kinds apart is left
    // to the host.
    attempt(QStringLiteral("Cannot remove location"), [this, &id] { explorer_.remove_location_entry(*id); });
}

void LocationsDialog::remove_saved()
{
    const QString title = QStringLiteral("Remove saved location");
    const QListWidgetItem* item = saved_list_->currentItem();
    if (!item) {
        explorer_.prompts().information(title, QStringLiteral("Select a saved location first."));
        return;
    }
    // A copy, so it stays valid even if the removal refills the list and deletes the item.
    const QString id = item->data(Qt::UserRole).toString();
    // The entry may have gone since the list was filled (the other pane's Remove).
    const std::optional<QString> path = saved_path(explorer_.preferences(), id);
    // The path is looked up before the removal because the closing message names it, and
    // afterwards the entry is gone.
    if (!path) {
        explorer_.prompts().warning(title, QStringLiteral("Select a saved location to remove."));
        return;
    }
    if (!attempt(title, [this, &id] { explorer_.remove_saved_location(id); }))
        return;
    explorer_.prompts().information(title, QStringLiteral("The folder has been removed from Saved locations:\n\n%1"
                                                          "\n\nThe folder and its files were not deleted.")
                                               .arg(*path));
}

void LocationsDialog::manage_connection(bool reconnect)
{
    const std::optional<QString> connection =
        selected_connection(QStringLiteral("Cloud connection"), QStringLiteral("Select a named Live cloud connection first."));
    if (!connection)
        return;
    const QString title = reconnect ? QStringLiteral("Reconnect cloud") : QStringLiteral("Edit cloud");
    attempt(title, [this, &connection, reconnect] { explorer_.configure_cloud(*connection, reconnect); });
}

void LocationsDialog::remove_connection()
{
    const QString title = QStringLiteral("Remove cloud connection");
    const std::optional<QString> connection =
        selected_connection(title, QStringLiteral("Select a named Live cloud connection first."));
    if (!connection)
        return;
    // The fixed text replaces the error's own, so the user reads what to check and not a technical
    // message.
    attempt(title, [this, &connection] { explorer_.remove_cloud_connection(*connection); },
            QStringLiteral("Could not remove the saved connection. Check local profile permissions. Remote files "
                           "are unchanged."));
}

void LocationsDialog::disconnect_connection()
{
    const QString title = QStringLiteral("Disconnect cloud");
    const std::optional<QString> connection =
        selected_connection(title, QStringLiteral("Select a named cloud connection first."));
    if (!connection)
        return;
    attempt(title, [this, &connection] { explorer_.disconnect_cloud_connection(*connection); },
            QStringLiteral("Could not save the disconnected state. Check local profile permissions."));
}

}  // namespace cvn
