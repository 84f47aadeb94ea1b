/*
 * Builds sibling names as bytes and recognises them again as text. The QString form encodes, calls
 * the byte form and decodes; that form shortens the last path component, not the folder or the
 * random tail.
 */
#include "cvn/platform/unique_sibling.h"

#include <QFile>
#include <QRandomGenerator>

#include <climits>

namespace cvn::platform {
namespace {

QByteArray random_hex()
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    return QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}

// The longest start of `name` within `limit` bytes that does not end inside
// a UTF-8 sequence.
QByteArray fitted(const QByteArray& name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    qsizetype end = limit;
    // A byte of the form 10xxxxxx continues a character. If the first byte cut off is one, the cut
    // moves back to the lead byte: "aé" is three bytes, and a limit of 2 gives "a".
    while (end > 0 && (static_cast<uchar>(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

}  // namespace

QString unique_sibling(const QString& path, const char* suffix)
{
    return QFile::decodeName(unique_sibling(QFile::encodeName(path), suffix));
}

QByteArray unique_sibling(const QByteArray& path, const char* suffix)
{
    // With suffix "tmp" the tail takes 37 bytes, leaving 218 of 255 for the name.
    const QByteArray tail = '.' + random_hex() + '.' + suffix;
    const qsizetype name_start = path.lastIndexOf('/') + 1;
    return path.left(name_start) + fitted(path.mid(name_start), NAME_MAX - tail.size()) + tail;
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
        // Lower case alone matches, as toHex() writes it.
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

}  // namespace cvn::platform
