/*
 * Listens to the whole application and reports presses on one window's widgets without consuming
 * them. The filter sits on the application because one on the window would miss its children's
 * events.
 */
#include "window/user_activity_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace cvn {

UserActivityWatch::UserActivityWatch(QWidget* window, std::function<void()> on_activity)
    : QObject(window), window_(window), on_activity_(std::move(on_activity))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool UserActivityWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
        // Presses also pass through QWindow objects; the cast drops those.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget && widget->window() == window_)
            on_activity_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace cvn
