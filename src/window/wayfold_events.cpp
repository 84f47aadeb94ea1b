// The window's wiring: widget signals to operations, and the active pane.
#include "window/wayfold.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/toggle_switch.h"
#include "window/open_source_notice_dialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

namespace cvn {

void Wayfold::bind_events()
{
    for (const PaneId pane : BOTH_PANES) {
        const PaneWidgets& widgets = this->pane(pane).widgets();
        // The user starts something in this pane (its list may be a popup,
        // whose presses the window never sees): a held message ends, and the
        // pane becomes the active one, whose listing the status line follows.
        const auto start_in_pane = [this, pane] {
            release_held_status();
            set_active_pane(pane);
        };
        connect(widgets.selector, &ui::LocationSelector::locationChanged, this,
                [this, pane, start_in_pane](const QString& id) {
                    start_in_pane();
                    switch_location(pane, id);
                });
        connect(widgets.refresh, &QPushButton::clicked, this, [this, pane, start_in_pane] {
            start_in_pane();
            refresh_or_search(pane);
        });
        connect(widgets.search, &QLineEdit::textChanged, this, [this, pane, start_in_pane](const QString& text) {
            start_in_pane();
            search_text_changed(pane, text);
        });
        connect(widgets.up, &QPushButton::clicked, this, [this, pane, start_in_pane] {
            start_in_pane();
            navigate_up(pane);
        });
        ui::DraggableTableWidget* pane_table = widgets.table;
        pane_table->set_host(this);
        widgets.frame->set_drag_state(this);
        connect(pane_table, &QWidget::customContextMenuRequested, this,
                [this, pane](const QPoint& position) { context_menu(pane, position); });
        connect(pane_table, &QTableWidget::itemDoubleClicked, this,
                [this, pane](QTableWidgetItem* item) { open_item(pane, item); });
        connect(pane_table, &ui::DraggableTableWidget::activePaneChanged, this,
                [this](PaneId active) { set_active_pane(active); });
        // A selection the user makes moves the active pane; one made by code
        // in a table without focus does not.
        connect(pane_table, &QTableWidget::itemSelectionChanged, this, [this, pane, pane_table] {
            if (pane_table->hasFocus() && !pane_table->selectedItems().isEmpty())
                set_active_pane(pane);
        });
        connect(widgets.copy_path, &QPushButton::clicked, this, [this, pane] { copy_path(pane); });
        connect(widgets.save_location, &QPushButton::clicked, this, [this, pane] { save_location_from_button(pane); });
        connect(widgets.remove_location, &QPushButton::clicked, this,
                [this, pane] { remove_current_saved_location(pane); });
    }
    connect(action_settings, &QAction::triggered, this, &Wayfold::show_locations);
    connect(action_open_source, &QAction::triggered, this, &Wayfold::show_open_source_notice);
    connect(action_restart, &QAction::triggered, this, &Wayfold::restart_application);
    connect(action_exit, &QAction::triggered, this, &Wayfold::on_exit_button);
    connect(action_restore_trash, &QAction::triggered, this, &Wayfold::restore_all_cloud_trash);
    connect(action_delete_trash, &QAction::triggered, this, &Wayfold::delete_all_cloud_trash);
    connect(btn_retry_cloud, &QPushButton::clicked, this, &Wayfold::retry_live_cloud);
    connect(btn_cancel_process, &QPushButton::clicked, this, &Wayfold::cancel_active_process);
    connect(btn_darkmode, &QCheckBox::toggled, this, &Wayfold::toggle_dark_mode);
}

void Wayfold::toggle_dark_mode(bool dark)
{
    dark_mode = dark;
    set_branding_dark_mode(dark_mode);
    apply_stylesheet();
    // Hidden ones too, so a dialog shown later is in the new theme.
    for (LocationsDialog* dialog : location_dialogs_.existing())
        dialog->refresh_button_colours();
    preferences_.dark_mode = dark_mode;
    // The theme stays for this run whether or not it could be stored.
    static_cast<void>(preferences_.save());
}

void Wayfold::store_color_preset(const QString& name)
{
    preferences_.color_preset = name;
    static_cast<void>(preferences_.save());
}

// The batch Trash actions and the open-source notice come with their own
// parts of the window; until then their menu entries show but cannot be used.
void Wayfold::show_open_source_notice()
{
    // A new dialog each time, modal to the window without a nested event loop.
    auto* dialog = new OpenSourceNoticeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void Wayfold::set_active_pane(PaneId pane)
{
    const bool switched = pane != active_pane_;
    active_pane_ = pane;
    for (const PaneId other : BOTH_PANES)
        this->pane(other).frame()->set_feedback("paneActive", other == pane);
    // The line speaks of the active pane, unless a held message is in it.
    if (switched && !status_held_)
        show_active_listing_status();
}

void Wayfold::copy_path(PaneId pane)
{
    const PaneState& state = this->pane(pane).state();
    const QString relative = _join({state.path});
    QString text;
    if (state.provider == QLatin1String(CLOUD_BACKEND)) {
        text = QLatin1Char('/') + relative;
    } else {
        text = local_root(pane).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!relative.isEmpty()) {
            while (text.endsWith(QLatin1Char('/')))
                text.chop(1);
            text += QLatin1Char('/') + relative;
        }
    }
    QGuiApplication::clipboard()->setText(text);
    show_status(QStringLiteral("Copied path: %1").arg(text));
}

}  // namespace cvn
