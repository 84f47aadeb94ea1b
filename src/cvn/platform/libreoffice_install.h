// Where LibreOffice is installed and whether an application of it is there.
#pragma once

#include "cvn/platform/office_converter.h"

#include <QString>

namespace cvn::platform {

struct LibreOfficeInstall {
    QString program;         // the soffice launcher
    QString install_folder;  // holds share/.registry/<module>.xcd

    // Debian's packages.
    static LibreOfficeInstall debian();
};

// Whether the launcher can be run and the application's module
// (writer.xcd, calc.xcd, impress.xcd) is installed.
bool is_available(const LibreOfficeInstall& install, OfficeApplication application);

}  // namespace cvn::platform
