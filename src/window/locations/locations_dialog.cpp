// The dialog's two forms, its button styling and how it fills itself from the
// host; the slots live in locations_dialog_slots.cpp.
#include "window/locations/locations_dialog.h"

#include "cvn/platform/platform_texts.h"
#include "cvn/preferences.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/version.h"
#include "window/locations/settings_button_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace cvn {
namespace {

constexpr int START_WIDTH = 680;
constexpr int START_HEIGHT = 530;
constexpr int SAVED_LIST_MAX_HEIGHT = 115;
// Room for about seven rows, so the buttons never squeeze the list shut.
constexpr int LOCATION_LIST_MIN_HEIGHT = 140;
const QString USER_ADDED_PREFIX = QStringLiteral("manual:");
const QString ROW_SEPARATOR = QStringLiteral("  —  ");
// The sync clients whose folders discovery looks for, in the order the
// sync-folder line names them.
const std::array<QString, 4> SYNC_CLIENTS{QStringLiteral("OneDrive"), QStringLiteral("Google Drive"),
                                          QStringLiteral("Dropbox"), QStringLiteral("iCloud Drive")};

// One list row before it becomes an item. The id is stored under Qt::UserRole, where refill_rows
// and selected_id read it back.
struct ListRow {
    QString text;
    QString id;
    QString tooltip;
};

// Replaces the rows of `list`; the row of the id that was current stays current.
void refill_rows(QListWidget* list, const QList<ListRow>& rows)
{
    // Read before clear(), which deletes the items. If B was current among A, B, C and the new
    // rows are C, B, then B is made current at its new place; if B is gone, no row is chosen here.
    const QString kept = list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
    list->clear();
    for (const ListRow& row : rows) {
        // Passing the list to the constructor both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(row.text, list);
        item->setData(Qt::UserRole, row.id);
        item->setToolTip(ui::plain_tool_tip(row.tooltip));
        // Without the test for empty, a row with an empty id would be selected when nothing had
        // been current.
        if (!kept.isEmpty() && row.id == kept)
            list->setCurrentItem(item);
    }
}

// The two built-in locations get fixed names whatever their label says; the others show their own
// label.
QString location_name(const Location& location)
{
    if (location.id() == QLatin1String(LOCAL_ID))
        return QLatin1String(platform::LOCAL_DRIVE_TEXT);
    if (location.id() == QLatin1String(CLOUD_ID))
        return QLatin1String(CLOUD_SERVICE_NAME);
    return location.label();
}

// Cloud is tested first and the "manual:" prefix second, so a provider name is shown only for the
// remaining local folders.
QString location_kind(const Location& location)
{
    if (location.is_cloud())
        return QStringLiteral("%1 (remote API)").arg(QLatin1String(CLOUD_SERVICE_NAME));
    if (location.id().startsWith(USER_ADDED_PREFIX))
        return QStringLiteral("User-added local or network folder");
    return location.provider_name().isEmpty() ? QStringLiteral("Local drive") : location.provider_name();
}

QString backup_text(const QString& root)
{
    if (root.isEmpty())
        return QStringLiteral("%1 offline backup: not configured. Choose the local folder that mirrors the %1 "
                              "user root.")
            .arg(QLatin1String(CLOUD_SERVICE_NAME));
    // Both values go into one arg() call, which replaces them in a single pass; a root that itself
    // contains "%1" or "%2" is therefore shown unchanged.
    return QStringLiteral("%1 offline backup root: %2\nThis is a local copy and may be incomplete.")
        .arg(QLatin1String(CLOUD_SERVICE_NAME), root);
}

QString sync_folder_text(const LocationsHost& explorer)
{
    // Empty while a check runs, because clients not yet found would be named as missing.
    if (explorer.is_discovery_running())
        return {};
    QSet<QString> detected;
    // A client counts as detected when an available location has exactly its name as provider
    // name. With only OneDrive and Dropbox available, the line ends in "Google Drive, iCloud
    // Drive".
    for (const Location& location : explorer.locations().values()) {
        if (!explorer.unavailable_locations().contains(location.id()))
            detected.insert(location.provider_name());
    }
    QStringList missing;
    for (const QString& client : SYNC_CLIENTS) {
        if (!detected.contains(client))
            missing.append(client);
    }
    if (missing.isEmpty())
        return QStringLiteral("Known local sync folders detected. Remote access still requires a direct account "
                              "connection.");
    return QStringLiteral("Local sync folders not detected: ") + missing.join(QStringLiteral(", "));
}

QLabel* wrapping_label(const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(object_name);
    label->setWordWrap(true);
    // Paths and names from outside are shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Puts the group on the layout itself, so that button() can give it to each button added to the
// row without a group of its own.
QHBoxLayout* button_row(QBoxLayout* parent, const char* group = nullptr)
{
    auto* row = new QHBoxLayout;
    if (group)
        row->setProperty(SETTINGS_BUTTON_GROUP_PROPERTY, QLatin1String(group));
    parent->addLayout(row);
    return row;
}

}  // namespace

// Builds one of two forms, chosen once by `welcome`. The widgets are made top to bottom in the
// order they appear, and the first fill comes last because update_locations writes into them.
LocationsDialog::LocationsDialog(LocationsHost& explorer, bool welcome, QWidget* parent)
    : QDialog(parent)
    , explorer_(explorer)
    , welcome_(welcome)
{
    // Not modal, so the main window stays usable while the dialog is open.
    setModal(false);
    resize(START_WIDTH, START_HEIGHT);
    const QString app = QLatin1String(APP_NAME);
    setWindowTitle(welcome ? QStringLiteral("Welcome to %1").arg(app)
                           : QStringLiteral("%1 Settings — Locations / Cloud Accounts").arg(app));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(welcome ? QStringLiteral("Welcome to %1").arg(app)
                                     : QStringLiteral("Locations / Cloud Accounts"),
                             this);
    title->setStyleSheet(QStringLiteral("font-size: 21px; font-weight: 600;"));
    layout->addWidget(title);

    QLabel* description = wrapping_label(QStringLiteral("LocationsDescription"), this);
    description->setText(
        welcome ? QStringLiteral("%1 · Your files, ready in %2. You can start immediately.")
                      .arg(QLatin1String(VERSION_LABEL), QLatin1String(APP_SHORT_NAME))
                : QStringLiteral("%1 lists live remote contents. OneDrive, Google Drive, Dropbox and iCloud locations "
                                 "are local sync folders; their cloud-only files are not listed here.")
                      .arg(QLatin1String(CLOUD_SERVICE_NAME)));
    layout->addWidget(description);

    // The backup line and the saved list exist only in the settings form; update_locations tests
    // welcome_ before it uses them.
    if (!welcome) {
        backup_line_ = wrapping_label(QStringLiteral("OfflineBackupLine"), this);
        layout->addWidget(backup_line_);
    }
    status_line_ = wrapping_label(QStringLiteral("LocationStatusLine"), this);
    layout->addWidget(status_line_);
    location_list_ = new QListWidget(this);
    location_list_->setObjectName(QStringLiteral("LocationList"));
    location_list_->setMinimumHeight(LOCATION_LIST_MIN_HEIGHT);
    // The stretch of 1 gives this list the spare height when the dialog grows.
    layout->addWidget(location_list_, 1);

    if (!welcome) {
        layout->addWidget(new QLabel(QStringLiteral("Saved locations (up to 7, shared by both panes)"), this));
        saved_list_ = new QListWidget(this);
        saved_list_->setObjectName(QStringLiteral("SavedLocationList"));
        saved_list_->setMaximumHeight(SAVED_LIST_MAX_HEIGHT);
        layout->addWidget(saved_list_);
        // Placed straight into the main layout, which carries no group, so the group is passed
        // here.
        button(layout, QStringLiteral("Remove selected saved location (keeps files)"), [this] { remove_saved(); },
               QLatin1String(FOLDERS_GROUP));
    }
    sync_line_ = wrapping_label(QStringLiteral("SyncFolderLine"), this);
    layout->addWidget(sync_line_);

    if (welcome) {
        build_welcome_buttons(layout);
        // Every way out of the welcome ends in finished(), once.
        connect(this, &QDialog::finished, this, [this] {
            attempt(windowTitle(), [this] { explorer_.complete_onboarding(); });
        });
    } else {
        build_settings_buttons(layout);
    }
    // Has to follow the buttons too, since it also sets whether Rescan is enabled.
    update_locations();
}

// Start accepts and Skip rejects, but both reach finished() and so complete the onboarding alike.
void LocationsDialog::build_welcome_buttons(QBoxLayout* layout)
{
    QHBoxLayout* row = button_row(layout, LOCATIONS_GROUP);
    button(row, QStringLiteral("Start %1").arg(QLatin1String(APP_SHORT_NAME)), [this] { accept(); });
    button(row, QStringLiteral("Cloud Locations"), [this] { manage(); });
    button(row, QStringLiteral("Skip"), [this] { reject(); });
}

// Each row takes its colours from the group set on its layout. The buttons whose pointers are kept
// as members can be reached after the build, as update_locations does with Rescan.
void LocationsDialog::build_settings_buttons(QBoxLayout* layout)
{
    const QString cloud_name = QLatin1String(CLOUD_SERVICE_NAME);
    QHBoxLayout* locations = button_row(layout, LOCATIONS_GROUP);
    rescan = button(locations, QStringLiteral("Rescan"), [this] {
        attempt(QStringLiteral("Rescan"), [this] { explorer_.rescan_locations(); });
    });
    button(locations, QStringLiteral("Show in left"), [this] { show_in(PaneId::Left); });
    button(locations, QStringLiteral("Show in right"), [this] { show_in(PaneId::Right); });
    hide_button = button(locations, QStringLiteral("Hide / Re-enable"), [this] { toggle_hidden(); });
    // Close only hides: the window keeps the dialog and shows it again.
    button(locations, QStringLiteral("Close"), [this] { close(); }, QLatin1String(NEUTRAL_GROUP));

    QHBoxLayout* folders = button_row(layout, FOLDERS_GROUP);
    button(folders, QStringLiteral("Add local / network folder"), [this] { add_folder(); });
    button(folders, QStringLiteral("Remove selected folder"), [this] { remove_folder(); });
    const QString choose_backup = QStringLiteral("Choose %1 offline backup").arg(cloud_name);
    // The text is captured by value because the click comes long after this function has returned.
    button(folders, choose_backup, [this, choose_backup] {
        attempt(choose_backup, [this] { explorer_.choose_offline_backup(); });
    });
    button(layout, QStringLiteral("Remove location / backup (keeps files)"), [this] { remove_location(); },
           QLatin1String(FOLDERS_GROUP));

    QHBoxLayout* cloud = button_row(layout, CLOUD_GROUP);
    configure_cloud_button = button(cloud, QStringLiteral("Configure Cloud"), [this] {
        attempt(QStringLiteral("Configure Cloud"), [this] { explorer_.configure_cloud(std::nullopt, false); });
    });
    button(cloud, QStringLiteral("Reconnect cloud"), [this] { manage_connection(true); });
    button(cloud, QStringLiteral("Disconnect cloud"), [this] { disconnect_connection(); });
    button(cloud, QStringLiteral("Edit cloud"), [this] { manage_connection(false); });
    button(cloud, QStringLiteral("Remove cloud (keeps remote files)"), [this] { remove_connection(); });
}

// Creates, places and connects a button. The colour group is the one passed in, else the one on
// the layout, else neutral: Close names the neutral group and so differs from the rest of its row.
QPushButton* LocationsDialog::button(QBoxLayout* layout, const QString& text, const std::function<void()>& slot,
                                     const QString& group)
{
    auto* created = new QPushButton(text, this);
    layout->addWidget(created);
    connect(created, &QPushButton::clicked, this, slot);
    // Buttons of the welcome form get neither a group nor a style sheet, so refresh_button_colours
    // passes over them as well.
    if (welcome_)
        return created;
    QString chosen = group;
    if (chosen.isEmpty())
        chosen = layout->property(SETTINGS_BUTTON_GROUP_PROPERTY).toString();
    if (chosen.isEmpty())
        chosen = QLatin1String(NEUTRAL_GROUP);
    // Kept on the button so that refresh_button_colours can style it again without knowing which
    // row it came from.
    created->setProperty(SETTINGS_BUTTON_GROUP_PROPERTY, chosen);
    style_button(created, chosen);
    return created;
}

// The sheet is worked out for the mode in force at this moment and does not follow a later change
// by itself; refresh_button_colours has to be called for that.
void LocationsDialog::style_button(QPushButton* button, const QString& group)
{
    button->setStyleSheet(settings_button_sheet(group, explorer_.is_dark_mode()));
}

void LocationsDialog::refresh_button_colours()
{
    for (QPushButton* each : findChildren<QPushButton*>()) {
        const QVariant group = each->property(SETTINGS_BUTTON_GROUP_PROPERTY);
        if (group.isValid())
            style_button(each, group.toString());
    }
}

// Empty when no row is current, so callers have to deal with having no selection.
std::optional<QString> LocationsDialog::selected_id() const
{
    const QListWidgetItem* item = location_list_->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toString();
}

// An id that is not in the list leaves the current row as it was.
void LocationsDialog::select_location(const QString& location_id)
{
    for (int row = 0; row < location_list_->count(); ++row) {
        if (location_list_->item(row)->data(Qt::UserRole).toString() == location_id)
            location_list_->setCurrentRow(row);
    }
}

// Rebuilds all the text from the host each time and keeps no copy of the locations, so it can be
// called after any change. The current row survives through refill_rows.
void LocationsDialog::update_locations()
{
    const Preferences& preferences = explorer_.preferences();
    if (!welcome_) {
        backup_line_->setText(backup_text(preferences.offline_backup_root));
        QList<ListRow> saved_rows;
        for (const ui::SavedLocationOption& option : explorer_.saved_location_options())
            saved_rows.append({option.label, option.id, option.tooltip});
        refill_rows(saved_list_, saved_rows);
    }

    QList<ListRow> rows;
    for (const Location& location : explorer_.ordered_locations()) {
        // Hidden locations are still listed here, only marked, so that they can be selected and
        // shown again. A hidden folder named Docs reads "Docs  —  Available · Hidden".
        QString text = location_name(location) + ROW_SEPARATOR + explorer_.location_status(location);
        if (preferences.hidden.contains(location.id()))
            text += QStringLiteral(" · Hidden");
        const QString tooltip = QStringList{location.root(), location_kind(location), location.discovery_source()}
                                    .join(QLatin1Char('\n'));
        rows.append({text, location.id(), tooltip});
    }
    refill_rows(location_list_, rows);

    // Read once, so that the status line and the Rescan button agree.
    const bool running = explorer_.is_discovery_running();
    status_line_->setText(running ? QStringLiteral("Checking cloud locations… You can start now.")
                                  : QStringLiteral("Location check complete."));
    sync_line_->setText(sync_folder_text(explorer_));
    // The welcome form creates no Rescan button, hence the test. In settings it stays disabled
    // until the running check has ended.
    if (rescan)
        rescan->setEnabled(!running);
}

}  // namespace cvn
