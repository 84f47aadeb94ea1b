// The Studios this build ships, by kind word, for the window's launchers.
#pragma once

#include "window/studio_host/studio_panel.h"

#include <QMap>
#include <QString>

namespace cvn {

QMap<QString, StudioFactory> studio_factories();

}  // namespace cvn
