// How a Studio joins the window's theme: its kind, its title's shadow, its
// primary buttons and its progress bar's accent, and the placement border of
// Folivo's page views.
#pragma once

#include <QList>
#include <QString>

class QProgressBar;
class QPushButton;
class QWidget;

namespace cvn::ui {

// The application property holding the current colour preset.
inline constexpr char COLOR_PRESET_PROPERTY[] = "cvnColorPreset";

// Called once while the Studio builds its widgets, before they are shown:
// sets `studioKind` on the panel, applies the Studio font, shadows every
// StudioTitle label, marks `primary_buttons` with `studioPrimary`, and gives
// `progress_bar` (when given) the kind's accent in the current preset as
// `studioAccent`.
void apply_studio_accent(QWidget* panel, const QString& kind, const QList<QPushButton*>& primary_buttons = {},
                         QProgressBar* progress_bar = nullptr);

// Sets `studioPlacementActive` on every graphics view of the panel and
// re-polishes it, so that the placement border shows or goes at once.
void set_studio_active(QWidget* panel, bool active);

}  // namespace cvn::ui
