/*
 * Turns drag events over a Studio into an accepted copy or a refusal, and an accepted drop into a
 * delivery to the host after the event. handle_drag reads the sources through sources_of, asks
 * accepts_sources, then shows the badge or queues the delivery. While a drag is accepted, a timer
 * keeps the badge at the cursor even between move events; a refusal or a drop stops it through
 * hide_badge.
 */
#include "window/studio_host/studio_drop_target.h"

#include "window/studio_host/studio_drop_rules.h"
#include "window/studio_host/studio_panel.h"

#include <QCursor>
#include <QDropEvent>
#include <QLabel>

#include <algorithm>

namespace cvn {
namespace {

constexpr char BADGE_STYLE[] = "QLabel { background: #087f71; color: white; border: 1px solid white; "
                               "border-radius: 4px; padding: 4px 8px; font-weight: bold; }";

}  // namespace

StudioDropTarget::StudioDropTarget(StudioPanel* studio, StudioDropHost& explorer)
    : QObject(studio)
    , studio_(studio)
    , explorer_(explorer)
    , badge_(new QLabel(QStringLiteral("DROP"), studio))
{
    badge_->setObjectName(QStringLiteral("StudioDropBadge"));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setAcceptDrops(false);
    badge_->setStyleSheet(QString::fromLatin1(BADGE_STYLE));
    badge_->adjustSize();
    badge_->hide();
    follow_.setInterval(FOLLOW_INTERVAL_MS);
    connect(&follow_, &QTimer::timeout, this, &StudioDropTarget::follow_cursor);
}

void StudioDropTarget::prepare(QWidget* widget)
{
    widget->setAcceptDrops(true);
    // findChildren goes through every depth but sees only the widgets that exist now, so this must
    // run after the Studio's children are built.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setAcceptDrops(false);
}

void StudioDropTarget::handle_drag(QDropEvent& event, DragPhase phase, const QObject* drag_source)
{
    if (!studio_ || explorer_.active_studio_window() != studio_) {
        refuse(event);
        return;
    }
    const QList<DropSource> sources = sources_of(event, phase, drag_source);
    if (!accepts_sources(studio_->kind(), sources, studio_->busy())) {
        refuse(event);
        return;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    if (phase != DragPhase::drop) {
        // Shown before it is placed, since follow_cursor may hide it again when the cursor is
        // already outside.
        badge_->show();
        follow_cursor();
        follow_.start();
        return;
    }
    hide_badge();
    // The delivery runs later, when the Studio may be gone, so it holds a guarded pointer and its
    // own copy of the sources rather than the cached list.
    auto deliver = [host = &explorer_, studio = studio_, sources] {
        if (studio)
            host->add_dropped_studio_sources(studio, sources);
    };
    // Nothing starts inside the drag-and-drop loop: no download, no box.
    if (explorer_.pane_drag_in_progress())
        explorer_.defer_until_pane_drag_ends(std::move(deliver));
    else
        QTimer::singleShot(0, this, std::move(deliver));
}

const QList<DropSource>& StudioDropTarget::sources_of(const QDropEvent& event, DragPhase phase,
                                                      const QObject* drag_source)
{
    const QMimeData* mime = event.mimeData();
    // An enter or a drop reads afresh; a move reuses the list while the mime pointer is the same.
    // The pointer is forgotten at a drop, since the mime data need not outlive the drag.
    if (phase != DragPhase::move || mime != read_mime_) {
        read_sources_ = mime ? drop_sources(*mime, explorer_, drag_source) : QList<DropSource>();
        read_mime_ = phase == DragPhase::drop ? nullptr : mime;
    }
    return read_sources_;
}

void StudioDropTarget::refuse(QDropEvent& event)
{
    hide_badge();
    event.ignore();
}

void StudioDropTarget::follow_cursor()
{
    if (!badge_)
        return;
    if (!studio_) {
        badge_->hide();
        return;
    }
    const QPoint cursor = studio_->mapFromGlobal(QCursor::pos());
    if (!studio_->isVisible() || !studio_->rect().contains(cursor)) {
        badge_->hide();
        return;
    }
    // In a Studio 400 wide with a badge of 60, a cursor at 380 asks for 398 and gets 340. The
    // inner max keeps the upper bound at 0 when the badge is wider than the Studio, because
    // std::clamp needs its bounds in order.
    const int x = std::clamp(cursor.x() + BADGE_OFFSET, 0, std::max(0, studio_->width() - badge_->width()));
    const int y = std::clamp(cursor.y() + BADGE_OFFSET, 0, std::max(0, studio_->height() - badge_->height()));
    badge_->move(x, y);
    badge_->raise();
}

void StudioDropTarget::hide_badge()
{
    follow_.stop();
    // Without a remembered pointer, the next move reads its data again.
    read_mime_ = nullptr;
    if (badge_)
        badge_->hide();
}

StudioDropTarget* install_studio_drop(StudioPanel* studio, StudioDropHost& window)
{
    auto* target = new StudioDropTarget(studio, window);
    target->prepare(studio);
    studio->set_drop_target(target);
    return target;
}

}  // namespace cvn
