// The Locations dialog in its two forms: the welcome shown at start until the
// user has once finished it, and the settings dialog "Locations / Cloud
// Accounts", where the user inspects every location with its status and adds,
// hides and removes locations, the offline backup, saved folders and named
// connections. It only displays and forwards: each change is an operation of
// its LocationsHost, which then calls update_locations(). Modeless; built as a
// child of the window so the window's style sheet reaches it.
#pragma once

#include "window/locations/locations_host.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace cvn {

class LocationsDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form (`welcome` chooses which) and fills it. In the welcome
    // form, however the dialog finishes (a button, Esc, its close button), the
    // host's complete_onboarding runs once.
    LocationsDialog(LocationsHost& explorer, bool welcome, QWidget* parent);

    bool is_welcome() const { return welcome_; }

    // Refreshes both lists (keeping their selected ids), the backup, status and
    // sync-folder lines and the Rescan button from the host's state.
    void update_locations();
    // Restyles every grouped button for the host's current theme.
    void refresh_button_colours();
    // The location id of the current row of the location list, or nothing.
    std::optional<QString> selected_id() const;

    // Kept by name (settings form only; null in the welcome form).
    QPushButton* rescan = nullptr;
    QPushButton* hide_button = nullptr;
    QPushButton* configure_cloud_button = nullptr;

public Q_SLOTS:
    // Each slot works on the selected row of the location list unless said
    // otherwise, opens its refusals and failures as boxes through the host's
    // prompts, and lets no error escape.
    void manage();
    void show_in(cvn::PaneId pane);
    void toggle_hidden();
    void add_folder();
    void remove_folder();
    void remove_location();
    void remove_saved();
    void manage_connection(bool reconnect);
    void remove_connection();
    void disconnect_connection();

private:
    void build_welcome_buttons(QBoxLayout* layout);
    void build_settings_buttons(QBoxLayout* layout);
    // A button added to `layout` and connected to `slot`. Settings form only:
    // styled for `group`, else for the row's group, else as neutral.
    QPushButton* button(QBoxLayout* layout, const QString& text, const std::function<void()>& slot,
                        const QString& group = {});
    void style_button(QPushButton* button, const QString& group);

    // Runs `action`. A failure opens a warning titled `title` that shows
    // `failure_text`, or the error's own text when none is given. False then.
    bool attempt(const QString& title, const std::function<void()>& action, const QString& failure_text = {});
    // The id after "connection:" of the selected row; else the information
    // box (`title`, `refusal`) and nothing.
    std::optional<QString> selected_connection(const QString& title, const QString& refusal);
    void select_location(const QString& location_id);

    LocationsHost& explorer_;
    const bool welcome_;
    QListWidget* location_list_ = nullptr;
    QListWidget* saved_list_ = nullptr;
    QLabel* backup_line_ = nullptr;
    QLabel* status_line_ = nullptr;
    QLabel* sync_line_ = nullptr;
};

}  // namespace cvn
