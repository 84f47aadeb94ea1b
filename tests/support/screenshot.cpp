#include "support/screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace cvn::test {

QString screenshot_folder()
{
    return QStringLiteral(CVN_BUILD_ASSET_ROOT "/screenshots");
}

QImage save_screenshot(QWidget& widget, const QString& name)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return {};
    // Let pending paints and style polish settle before the capture.
    QTest::qWait(50);
    QImage picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && widget.screen()) {
        const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
        picture = widget.screen()
                      ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
                      .toImage();
    } else {
        picture = widget.grab().toImage();
    }
    if (picture.isNull() || !QDir().mkpath(screenshot_folder()) ||
        !picture.save(screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png")))
        return {};
    return picture;
}

}  // namespace cvn::test
