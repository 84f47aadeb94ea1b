// The branded header of a Studio's welcome card: the integrated-tools logo,
// a "By" divider, the brand logo and the tool's icon beside its name and
// subtitle. Texts stand in for missing artwork.
#pragma once

#include "cvn/ui/branding_artwork.h"

#include <QString>

class QWidget;

namespace cvn::ui {

// A new widget named `WelcomeBrandingHeader`, without a parent, for one of the
// five tools; `dark` picks the logos' variant.
QWidget* build_tool_welcome_header(const QString& tool_name, const QString& subtitle, bool dark = false,
                                   BrandingArtwork& artwork = shared_branding());

}  // namespace cvn::ui
