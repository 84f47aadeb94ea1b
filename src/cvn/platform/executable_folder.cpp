#include "cvn/platform/executable_folder.h"

#include <QFileInfo>

namespace cvn::platform {

QString executable_path()
{
    // QCoreApplication::applicationFilePath() needs the application object,
    // and the start-up reads its settings before that exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString executable_folder()
{
    const QString executable = executable_path();
    if (executable.isEmpty())
        return {};
    return QFileInfo(executable).absolutePath();
}

}  // namespace cvn::platform
