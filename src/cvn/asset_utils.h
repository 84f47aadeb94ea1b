// Where the shipped files (artwork, the Studio font) are found at run time.
#pragma once

#include <QString>
#include <QStringList>

namespace cvn {

// The folder that holds the "assets" folder, the first that has one of:
//  1. the executable's own folder (an installed build, and the build tree's
//     `corvane`, beside which the build copies the assets);
//  2. the build tree (CVN_BUILD_ASSET_ROOT), for tests and tools built there;
//  3. the folder of the program's top-level sources (CVN_SOURCE_ROOT), or its
//     parent when it has no "assets" subfolder; this last one is returned even
//     when neither has it.
QString asset_root();

// The asset root joined with `parts` in order, such as
// asset_path({"assets", "branding", "cvn-app.ico"}); whether or not it exists.
QString asset_path(const QStringList& parts);

// "legal/third_party" under the asset root: the notices and licence texts the
// build gathers for what the program links.
QString legal_materials_root();

}  // namespace cvn
