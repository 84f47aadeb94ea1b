/*
 * Reads the mask from the kernel's status file and falls back to setting and restoring it.
 */
#include "cvn/platform/process_umask.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

namespace cvn::platform {

mode_t process_umask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        static constexpr QByteArrayView FIELD = "Umask:";
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(FIELD)) {
                bool ok = false;
                // Parsed as octal: a line ending in "0022" yields 022, which is 18 in decimal.
                const uint mask = line.mid(FIELD.size()).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    // umask returns the previous mask, which the second call puts back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace cvn::platform
