/*
 * Marks widgets with dynamic properties that style sheet rules can select on, and adds the one
 * effect a sheet cannot give, a text shadow. The colour preset is read from the application object
 * when the accent is applied.
 */
#include "cvn/ui/studio_accent.h"

#include "cvn/ui/studio_font.h"
#include "cvn/ui/theme.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace cvn::ui {
namespace {

constexpr qreal TITLE_SHADOW_BLUR = 2;
constexpr int TITLE_SHADOW_ALPHA = 85;

// Gives "ocean" when there is no application object, or when the property is unset or empty.
QString current_preset()
{
    const QCoreApplication* application = QCoreApplication::instance();
    const QString preset = application ? application->property(COLOR_PRESET_PROPERTY).toString() : QString();
    return preset.isEmpty() ? QStringLiteral("ocean") : preset;
}

}  // namespace

void apply_studio_accent(QWidget* panel, const QString& kind, const QList<QPushButton*>& primary_buttons,
                         QProgressBar* progress_bar)
{
    panel->setProperty("studioKind", kind);
    apply_studio_font(panel);
    for (QLabel* title : panel->findChildren<QLabel*>(QStringLiteral("StudioTitle"))) {
        auto* shadow = new QGraphicsDropShadowEffect(title);
        shadow->setBlurRadius(TITLE_SHADOW_BLUR);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, TITLE_SHADOW_ALPHA));
        // The label takes ownership of the effect and deletes any effect it had before, so shadows
        // do not pile up.
        title->setGraphicsEffect(shadow);
    }
    for (QPushButton* button : primary_buttons)
        button->setProperty("studioPrimary", true);
    if (progress_bar)
        progress_bar->setProperty("studioAccent", studio_palette(kind, current_preset()).accent);
}

void set_studio_active(QWidget* panel, bool active)
{
    for (QGraphicsView* view : panel->findChildren<QGraphicsView*>()) {
        view->setProperty("studioPlacementActive", active);
        // Sheet rules that depend on a property are matched when a widget is polished; setting the
        // property alone would leave the old border standing.
        view->style()->unpolish(view);
        view->style()->polish(view);
        view->update();
    }
}

}  // namespace cvn::ui
