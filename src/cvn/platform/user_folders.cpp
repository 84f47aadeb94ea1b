/*
 * Resolves each folder from the environment, falling back from the Windows-style variables to the
 * XDG ones and from those to a folder below home. known_local_app_data_folder() takes the same
 * answer but returns it only if a variable backs it.
 */
#include "cvn/platform/user_folders.h"

#include <QDir>

namespace cvn::platform {
namespace {

// The XDG base directory rules ignore unset, empty and relative values.
QString xdg_folder(const char* variable, const QString& fallback_below_home)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return home_folder() + '/' + fallback_below_home;
}

// Unlike xdg_folder(), this accepts a relative value, which is why known_local_app_data_folder()
// tests the result again.
QString override_or(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

}  // namespace

QString home_folder()
{
    return QDir::cleanPath(QDir::homePath());
}

QString data_folder()
{
    return xdg_folder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString config_folder()
{
    return xdg_folder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString local_app_data_folder()
{
    return override_or("LOCALAPPDATA", data_folder());
}

QString known_local_app_data_folder()
{
    const QString folder = local_app_data_folder();
    if (!QDir::isAbsolutePath(folder))
        return {};
    // A non-empty LOCALAPPDATA is absolute by now, since it became `folder`; XDG_DATA_HOME may
    // have been skipped as relative, so it is tested here.
    const bool from_variable = !qEnvironmentVariable("LOCALAPPDATA").isEmpty()
                               || QDir::isAbsolutePath(qEnvironmentVariable("XDG_DATA_HOME"));
    // Without $HOME, Qt's home is "/": no folder of the user's at all.
    return from_variable || QDir::isAbsolutePath(qEnvironmentVariable("HOME")) ? folder : QString();
}

QString app_data_folder()
{
    return override_or("APPDATA", config_folder());
}

}  // namespace cvn::platform
