// The drop-down list at the top of a pane that switches the pane to another
// location: saved folders first, then the local drive, the other local folders
// and the cloud locations, each group set off by a separator.
#pragma once

#include "cvn/locations.h"

#include <QComboBox>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

namespace cvn::ui {

// A saved folder as the selector offers it.
struct SavedLocationOption {
    QString id;  // "saved:<20 hex>"
    QString label;
    QString tooltip;
};

class LocationSelector : public QComboBox {
    Q_OBJECT

public:
    // Starts with the local drive ("local") and the built-in cloud ("cloud")
    // and selects `default_id`.
    explicit LocationSelector(const QString& default_id = QStringLiteral("local"),
                              QWidget* parent = nullptr);

    // Selects the row of `id` when there is one; the selector's tool tip
    // follows the current row either way. Never emits locationChanged.
    void set_location(const QString& id);

    // Rebuilds the rows: a "Saved locations" header with the saved options,
    // then `locations` in the given order, marking the unavailable ones, then
    // selects `current_id`. Never emits locationChanged. While the pop-up list
    // is open the set is held back and applied once it closes; a newer set
    // replaces one still held.
    void set_locations(const QList<Location>& locations, const QString& current_id,
                       const QSet<QString>& unavailable_ids,
                       const QList<SavedLocationOption>& saved_options);

    // The location or saved id of the current row; empty for none.
    QString current_id() const;

    // The current row's text as the closed selector draws it: elided at the
    // right to fit its field; the tool tip keeps the whole text.
    QString shown_text() const;

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    // The user picked a row from the list, the current one included.
    void locationChanged(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct EntrySet {
        QList<Location> locations;
        QString current_id;
        QSet<QString> unavailable_ids;
        QList<SavedLocationOption> saved_options;
    };

    void rebuild(const EntrySet& entries);
    void add_row(const QString& text, const QString& id, const QString& tooltip);
    int first_selectable_row() const;
    void refresh_tool_tip();
    void apply_pending();

    bool popup_open_ = false;
    std::optional<EntrySet> pending_;
    QTimer popup_refresh_;
};

}  // namespace cvn::ui
