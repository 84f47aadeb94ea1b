/*
 * Collects what the start found wrong, the .env problems before the preferences notice, and shows
 * such a list as one warning.
 */
#include "app/startup_notices.h"

#include "cvn/cloud/dotenv.h"
#include "cvn/preferences.h"
#include "window/wayfold.h"

namespace cvn {

QStringList startup_notices(const cloud::DotenvMerge& dotenv, const Preferences& preferences)
{
    QStringList notices = dotenv.problems;
    const QString preferences_notice = preferences.load_notice();
    if (!preferences_notice.isEmpty())
        notices.append(preferences_notice);
    return notices;
}

void show_startup_notices(Wayfold& window, const QStringList& notices)
{
    // run_corvane calls this with an empty list too, which must not put a blank warning there.
    if (!notices.isEmpty())
        window.show_status(notices.join(QLatin1Char(' ')), ui::StatusKind::warning);
}

}  // namespace cvn
