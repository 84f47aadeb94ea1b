/*
 * Ties a toggle button to an autostart backend: the constructor reads the backend into the button,
 * and later toggles are written back. A failed write reverts the button and is reported through
 * the warning callback.
 */
#include "window/auto_launch_switch.h"

#include "cvn/platform/platform_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalBlocker>

namespace cvn {

AutoLaunchSwitch::AutoLaunchSwitch(QAbstractButton* toggle, QLabel* caption,
                                   std::unique_ptr<platform::AutoLaunchBackend> backend, Warn warn,
                                   QObject* parent)
    : QObject(parent), toggle_(toggle), backend_(std::move(backend)), warn_(std::move(warn))
{
    const bool supported = backend_->supported();
    toggle_->setEnabled(supported);
    try {
        toggle_->setChecked(backend_->enabled());
    } catch (const std::exception& error) {
        toggle_->setChecked(false);
        toggle_->setEnabled(false);
        toggle_->setToolTip(platform::auto_launch_read_failed(QString::fromStdString(error.what())));
    }
    // Comes after the read, so on an unsupported backend this text replaces a read failure's
    // tooltip.
    if (!supported)
        toggle_->setToolTip(platform::auto_launch_unsupported_tooltip());
    if (caption)
        caption->setToolTip(toggle_->toolTip());
    connect(toggle_, &QAbstractButton::toggled, this, &AutoLaunchSwitch::toggle_windows_startup);
}

void AutoLaunchSwitch::toggle_windows_startup(bool on)
{
    QString failure;
    try {
        backend_->set_enabled(on);
        return;
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    // The button is held by a QPointer, which turns null if the button is destroyed first.
    if (toggle_) {
        // Unblocked, the revert would emit toggled and start a second write with the opposite
        // value.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(!on);
    }
    if (warn_)
        warn_(QStringLiteral("Auto Launch"), platform::auto_launch_write_failed(failure));
}

}  // namespace cvn
