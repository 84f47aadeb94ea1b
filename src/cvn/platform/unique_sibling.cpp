#include "cvn/platform/unique_sibling.h"

#include <QRandomGenerator>

namespace cvn::platform {
namespace {

QByteArray random_hex()
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    return QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}

}  // namespace

QString unique_sibling(const QString& path, const char* suffix)
{
    return path + '.' + QString::fromLatin1(random_hex()) + '.' + QLatin1String(suffix);
}

QByteArray unique_sibling(const QByteArray& name, const char* suffix)
{
    return name + '.' + random_hex() + '.' + suffix;
}

}  // namespace cvn::platform
