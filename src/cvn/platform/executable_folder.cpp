#include "cvn/platform/executable_folder.h"

#include <QFileInfo>

namespace cvn::platform {

QString executable_folder()
{
    // QCoreApplication::applicationDirPath() needs the application object,
    // and the start-up reads its settings before that exists.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (executable.isEmpty())
        return {};
    return QFileInfo(executable).absolutePath();
}

}  // namespace cvn::platform
