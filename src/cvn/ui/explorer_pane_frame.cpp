#include "cvn/ui/explorer_pane_frame.h"

#include "cvn/ui/pane_table_host.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

namespace cvn::ui {
namespace {

// How often a re-style held back by a pane drag looks again.
constexpr int DRAG_HOLD_RETRY_MS = 50;

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

ExplorerPaneFrame::ExplorerPaneFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PaneFrame"));
    setProperty("paneHover", false);
    setProperty("paneActive", false);
    restyle_timer_.setSingleShot(true);
    connect(&restyle_timer_, &QTimer::timeout, this, &ExplorerPaneFrame::restyle);
}

void ExplorerPaneFrame::set_feedback(const char* property, const QVariant& value)
{
    if (this->property(property) == value)
        return;
    setProperty(property, value);
    restyle_timer_.start(0);
}

void ExplorerPaneFrame::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    set_feedback("paneHover", true);
}

void ExplorerPaneFrame::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    set_feedback("paneHover", false);
}

// Rules on the frame's properties also colour the tables inside and their
// headers, so those are re-polished with it.
void ExplorerPaneFrame::restyle()
{
    if (drag_state_ && drag_state_->pane_drag_in_progress()) {
        restyle_timer_.start(DRAG_HOLD_RETRY_MS);
        return;
    }
    repolish(this);
    for (QTableWidget* table : findChildren<QTableWidget*>()) {
        repolish(table);
        repolish(table->horizontalHeader());
        repolish(table->verticalHeader());
        table->viewport()->update();
    }
}

}  // namespace cvn::ui
