#include "cvn/platform/unique_sibling.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace cvn::platform {

QString unique_sibling(const QString& path, const char* suffix)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray bytes(reinterpret_cast<const char*>(random), sizeof random);
    return path + '.' + QString::fromLatin1(bytes.toHex()) + '.' + QLatin1String(suffix);
}

}  // namespace cvn::platform
