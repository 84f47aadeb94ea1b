// Fresh ids for sources, pages and overlays.
#pragma once

#include <QString>

namespace cvn::pdf {

// A random version-4 UUID as 32 lower-case hex digits, no hyphens.
QString identity();

}  // namespace cvn::pdf
