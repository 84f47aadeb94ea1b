/*
 * Runs the action at once, or moves it into a single-shot timer that calls the same function again
 * until the property reads false.
 */
#include "window/after_splash.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

namespace cvn {

void run_after_splash(QObject* context, std::function<void()> action)
{
    if (!qApp->property(SPLASH_ACTIVE_PROPERTY).toBool()) {
        action();
        return;
    }
    QTimer::singleShot(SPLASH_RECHECK_MS, context,
                       [context, action = std::move(action)]() mutable { run_after_splash(context, std::move(action)); });
}

}  // namespace cvn
