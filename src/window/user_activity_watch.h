// Tells when the user acts on a window: a mouse button or key pressed on any
// of its widgets. A message held for the user (a failure) lasts until then.
// GUI thread only.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace cvn {

class UserActivityWatch : public QObject {
    Q_OBJECT

public:
    // Watches every event the application delivers to `window`'s widgets
    // and calls `on_activity` for each press; the watch is a child of `window`.
    UserActivityWatch(QWidget* window, std::function<void()> on_activity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* const window_;
    const std::function<void()> on_activity_;
};

}  // namespace cvn
