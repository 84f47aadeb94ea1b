#include "app/wayfold_app.h"

#include "app/asset_utils.h"
#include "app/startup_splash.h"
#include "cvn/cloud/account_settings.h"
#include "window/wayfold.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>

namespace cvn {

void prepare_application(QApplication& app)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString icon = asset_path({QStringLiteral("assets"), QStringLiteral("branding"), QStringLiteral("cvn-app.ico")});
    if (QFileInfo::exists(icon))
        app.setWindowIcon(QIcon(icon));
    const int font = QFontDatabase::addApplicationFont(
        asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")}));
    const QStringList families = QFontDatabase::applicationFontFamilies(font);
    if (!families.isEmpty()) {
        QFont interface_font = QApplication::font();
        interface_font.setFamily(families.first());
        QApplication::setFont(interface_font);
    }
}

int run_corvane(int argc, char** argv)
{
    // Before the application object and any thread: the .env file fills the
    // environment once, and the account settings are taken from it.
    cloud::read_cloud_configuration();
    QApplication app(argc, argv);
    prepare_application(app);

    const std::unique_ptr<StartupSplash> splash = create_startup_splash();
    splash->show();
    QApplication::processEvents();

    Wayfold window;
    start_startup_countdown(*splash, window, [&window] { return window.preferences().window_maximized; });
    return QApplication::exec();
}

}  // namespace cvn
