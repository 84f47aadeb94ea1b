#include "app/wayfold_app.h"

#include "app/leftover_cleanup_worker.h"
#include "app/startup_notices.h"
#include "app/startup_splash.h"
#include "cvn/asset_utils.h"
#include "cvn/cloud/account_settings.h"
#include "cvn/platform/executable_folder.h"
#include "cvn/platform/startup_profile.h"
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/studio_font.h"
#include "storage/connections/leftover_connection_uploads.h"
#include "studios/studio_factories.h"
#include "window/wayfold.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace cvn {
namespace {

// A start the profile refused ends here, before any window: told on the
// terminal and in a box, since a start at login has no terminal.
int refuse_start(int argc, char** argv, const QString& message)
{
    std::fprintf(stderr, "Corvane: %s\n", message.toLocal8Bit().constData());
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ui::MessageBoxPrompts(nullptr).warning(QStringLiteral("Corvane"), message);
    return 1;
}

}  // namespace

void prepare_application(QApplication& app)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString icon = asset_path({QStringLiteral("assets"), QStringLiteral("branding"), QLatin1String(ui::APPLICATION_ICON)});
    if (QFileInfo::exists(icon))
        app.setWindowIcon(QIcon(icon));
    const QString font_file = asset_path({QStringLiteral("assets"), QStringLiteral("fonts"), QStringLiteral("Vera.ttf")});
    ui::set_studio_font_file(font_file);
    const int font = QFontDatabase::addApplicationFont(font_file);
    const QStringList families = QFontDatabase::applicationFontFamilies(font);
    if (!families.isEmpty()) {
        QFont interface_font = QApplication::font();
        interface_font.setFamily(families.first());
        QApplication::setFont(interface_font);
    }
}

int run_corvane(int argc, char** argv)
{
    // First of all, as the later steps read the variables it sets.
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    try {
        platform::restore_startup_profile(arguments, platform::executable_path());
    } catch (const platform::StartupProfileError& error) {
        return refuse_start(argc, argv, error.message());
    }
    // The application object, and so a restart, sees the command line without the flag.
    std::vector<char*> kept;
    for (QByteArray& argument : arguments)
        kept.push_back(argument.data());
    kept.push_back(nullptr);
    argc = int(arguments.size());
    argv = kept.data();

    // Before the application object and any thread: the .env file fills the
    // environment once, and the account settings are taken from it.
    const cloud::DotenvMerge dotenv = cloud::read_cloud_configuration();
    QApplication app(argc, argv);
    prepare_application(app);

    const std::unique_ptr<StartupSplash> splash = create_startup_splash(splash_artwork(ui::shared_branding()));
    splash->show();
    QApplication::processEvents();

    WayfoldServices services;
    services.studios = studio_factories();
    Wayfold window(std::move(services));
    // Told once the window is shown, so the first listings do not hide them.
    QStringList notices = startup_notices(dotenv, window.preferences());
    bool window_shown = false;
    QObject::connect(splash.get(), &StartupSplash::countdown_finished, &window, [&] {
        window_shown = true;
        show_startup_notices(window, notices);
    });

    LeftoverCleanupWorker cleanup(cloud::account_settings(), connection_upload_aborter(window.connection_store()));
    QObject::connect(&cleanup, &LeftoverCleanupWorker::ended, &window, [&] {
        const QString& notice = cleanup.notice();
        if (notice.isEmpty())
            return;
        if (window_shown)
            show_startup_notices(window, {notice});
        else
            notices.append(notice);
    });
    cleanup.start(QThread::LowPriority);
    // Bounded in time even while a request hangs.
    QTimer::singleShot(cloud::LeftoverLimits{}.time, &cleanup, [&cleanup] { cleanup.cancel(); });

    start_startup_countdown(*splash, window, [&window] { return window.preferences().window_maximized; });
    const int exit_code = QApplication::exec();
    cleanup.cancel();
    cleanup.wait();
    return exit_code;
}

}  // namespace cvn
