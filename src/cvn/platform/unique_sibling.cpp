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

bool is_unique_sibling_name(const QString& name, const char* suffix)
{
    static constexpr qsizetype HEX_DIGITS = 32;
    const QString tail = QLatin1Char('.') + QLatin1String(suffix);
    const qsizetype stamp_start = name.size() - tail.size() - HEX_DIGITS;
    // At least one character of the target's name before the dot.
    if (stamp_start < 2 || !name.endsWith(tail) || name.at(stamp_start - 1) != QLatin1Char('.'))
        return false;
    for (qsizetype index = stamp_start; index < stamp_start + HEX_DIGITS; ++index) {
        const QChar c = name.at(index);
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

}  // namespace cvn::platform
