// Product identity shared by every part of the program.
#pragma once

#include <QString>

#include <array>

namespace cvn {

inline constexpr char APP_NAME[] = "Corvane";
inline constexpr char APP_SHORT_NAME[] = "CVN";
inline constexpr char CLOUD_SERVICE_NAME[] = "Halvorn";
inline constexpr char VERSION[] = "1.0.0";
// The version shown in titles, the splash and the title bar: the version itself.
inline constexpr const char (&VERSION_LABEL)[sizeof(VERSION)] = VERSION;
inline constexpr std::array<int, 4> WINDOWS_VERSION{1, 0, 0, 0};

// "Corvane 1.0.0": the main window's title.
inline QString window_title()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(APP_NAME), QLatin1String(VERSION_LABEL));
}

}  // namespace cvn
