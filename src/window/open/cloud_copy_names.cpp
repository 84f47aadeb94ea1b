/*
 * Works out the folders and file names for local copies of cloud files. Folder keys and fallback
 * names are both hashed from the same connection and path, so the same cloud file gives the same
 * result each time. A display name is cleaned, shortened and cleaned again before it is checked
 * against the device names.
 */
#include "window/open/cloud_copy_names.h"

#include "cvn/location_ids.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/user_folders.h"

#include <QStringList>

namespace cvn {
namespace {

constexpr int FOLDER_KEY_DIGITS = 20;
constexpr int FALLBACK_NAME_DIGITS = 8;
// A longer "suffix" is part of the name, not a type.
constexpr int MAX_KEPT_SUFFIX_BYTES = 32;

QString copy_identity(const QString& connection_id, const QString& cloud_path)
{
    return connection_id + u'|' + cloud_path;
}

bool is_unsafe(char32_t c)
{
    return c < 0x20 || QStringView(u"<>:\"/\\|?*").contains(QChar(c));
}

int utf8_bytes(char32_t c)
{
    // The length of one code point in UTF-8: U+00E9 takes 2 bytes, U+20AC takes 3.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

int utf8_bytes(const QList<uint>& code_points)
{
    int bytes = 0;
    for (const uint c : code_points)
        bytes += utf8_bytes(c);
    return bytes;
}

QString without_trailing_dots_and_blanks(QString name)
{
    // Dots and blanks go in any mix: "a. ." ends as "a".
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name;
}

// Whole code points only, so no character is cut in two.
QString shortened(const QString& name)
{
    QList<uint> stem = name.toUcs4();
    if (utf8_bytes(stem) <= MAX_COPY_NAME_BYTES)
        return name;
    QList<uint> suffix;
    const qsizetype dot = stem.lastIndexOf(uint('.'));
    // A dot at the very start begins no suffix, so such a name is cut as one piece.
    if (dot > 0 && utf8_bytes(stem.mid(dot)) <= MAX_KEPT_SUFFIX_BYTES) {
        suffix = stem.mid(dot);
        stem.resize(dot);
    }
    const int budget = MAX_COPY_NAME_BYTES - utf8_bytes(suffix);
    int bytes = utf8_bytes(stem);
    // For 300 letters and ".pdf" the budget is 217 - 4 = 213, so 87 letters go and the suffix
    // stays. The kept suffix is at most 32 bytes, so the stem never runs empty here.
    while (bytes > budget) {
        bytes -= utf8_bytes(stem.last());
        stem.removeLast();
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(stem.constData()), stem.size())
        + QString::fromUcs4(reinterpret_cast<const char32_t*>(suffix.constData()), suffix.size());
}

bool is_device_name(const QString& name)
{
    static const QStringList devices{"AUX",  "CON",  "NUL",  "PRN",  "COM1", "COM2",
                                     "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"};
    return devices.contains(name.section(u'.', 0, 0).toUpper());
}

}  // namespace

QString preview_folder_path()
{
    return platform::private_temp_folder_path() + QLatin1Char('/') + QLatin1String(PREVIEW_FOLDER);
}

QString edit_copies_root()
{
    return platform::local_app_data_folder() + QStringLiteral("/Corvane/cloud-edit-copies");
}

QString copy_folder_key(const QString& connection_id, const QString& cloud_path)
{
    return sha256_hex_prefix(copy_identity(connection_id, cloud_path), FOLDER_KEY_DIGITS);
}

QString local_copy_name(const QString& display_name, const QString& connection_id, const QString& cloud_path)
{
    // A name that ends in a slash has an empty last part and takes the fallback name below.
    const QString last_part = QString(display_name).replace(u'\\', u'/').section(u'/', -1);
    QString safe;
    for (const char32_t c : last_part.toUcs4())
        safe += is_unsafe(c) ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
    // The second pass is needed because shortening can leave a dot or blank at the new end.
    const QString name = without_trailing_dots_and_blanks(shortened(without_trailing_dots_and_blanks(safe.trimmed())));
    if (name.isEmpty() || is_device_name(name))
        return QStringLiteral("cloud-file-")
            + sha256_hex_prefix(copy_identity(connection_id, cloud_path), FALLBACK_NAME_DIGITS);
    return name;
}

}  // namespace cvn
