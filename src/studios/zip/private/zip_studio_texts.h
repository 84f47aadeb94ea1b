// The title every one of Bundra's boxes carries but its failure warning.
#pragma once

#include <QString>

namespace cvn::zip_studio {

inline const QString BUNDRA = QStringLiteral("Bundra");

}  // namespace cvn::zip_studio
