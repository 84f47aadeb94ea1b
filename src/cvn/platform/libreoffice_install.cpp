/*
 * Decides from the disk alone whether an application can be used, without starting anything: the
 * launcher must be an executable file and the application's module file must exist.
 */
#include "cvn/platform/libreoffice_install.h"

#include <QFileInfo>

namespace cvn::platform {
namespace {

QString module_file(OfficeApplication application)
{
    switch (application) {
    case OfficeApplication::writer:
        return QStringLiteral("writer.xcd");
    case OfficeApplication::calc:
        return QStringLiteral("calc.xcd");
    case OfficeApplication::impress:
        return QStringLiteral("impress.xcd");
    }
    // Reached only by a value outside the enumeration. The empty name makes is_available look at
    // the registry folder itself, which is not a file, so the answer is false.
    return {};
}

}  // namespace

LibreOfficeInstall LibreOfficeInstall::debian()
{
    return {QStringLiteral("/usr/lib/libreoffice/program/soffice"), QStringLiteral("/usr/lib/libreoffice")};
}

bool is_available(const LibreOfficeInstall& install, OfficeApplication application)
{
    const QFileInfo program(install.program);
    if (!program.isFile() || !program.isExecutable())
        return false;
    // The package of each application adds its module's configuration here.
    const QFileInfo module(install.install_folder + QStringLiteral("/share/.registry/") + module_file(application));
    return module.isFile();
}

}  // namespace cvn::platform
