// The Auto Launch switch of the window's top row, bound to an autostart backend.
#pragma once

#include "cvn/platform/auto_launch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;

namespace cvn {

class AutoLaunchSwitch : public QObject {
    Q_OBJECT

public:
    // Shows a failed write to the user: a warning box with this title and text.
    using Warn = std::function<void(const QString& title, const QString& text)>;

    // Sets the switch from the backend before listening to it, so the initial
    // state writes nothing: enabled only where the backend is supported, checked
    // when registered; a failed read disables it with the failure as tooltip, an
    // unsupported backend gets the unsupported tooltip, and the caption takes the
    // switch's tooltip. Then every toggle goes to `toggle_windows_startup`.
    AutoLaunchSwitch(QAbstractButton* toggle, QLabel* caption,
                     std::unique_ptr<platform::AutoLaunchBackend> backend, Warn warn,
                     QObject* parent = nullptr);

    platform::AutoLaunchBackend& backend() const { return *backend_; }

    // Writes the new state; on failure the switch goes back to its previous
    // state without emitting its change signal, and then the user is warned.
    void toggle_windows_startup(bool on);

private:
    QPointer<QAbstractButton> toggle_;
    std::unique_ptr<platform::AutoLaunchBackend> backend_;
    Warn warn_;
};

}  // namespace cvn
