// Which dropped items a Studio takes: the rule behind its drop badge.
#pragma once

#include "window/drop/studio_drop.h"

#include <QList>
#include <QString>

namespace cvn {

// Whether a Studio of `kind` ("convert", "image", "edit", "zip", "calc")
// takes `sources`:
//  - never when there are none or the Studio is `busy`;
//  - "zip": anything, except several ".zip" files (any case) and nothing else
//    from more than one location, since the archives of one extraction share
//    their location;
//  - "image", "convert", "edit": files only, each of the Studio's suffix set;
//  - any other kind (the calculator): nothing.
bool accepts_sources(const QString& kind, const QList<DropSource>& sources, bool busy = false);

}  // namespace cvn
