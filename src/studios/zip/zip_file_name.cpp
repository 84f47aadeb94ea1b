/*
 * Builds the archive name in order: trim, refuse, then add the suffix, so spaces around the name
 * never cause a refusal.
 */
#include "studios/zip/zip_file_name.h"

#include <algorithm>

namespace cvn {
namespace {

const QString ZIP_NAME_REFUSED = QStringLiteral("<>:\"/\\|?*");
const QString ZIP_NAME_SUFFIX = QStringLiteral(".zip");

bool refused_in_zip_name(QChar character)
{
    return ZIP_NAME_REFUSED.contains(character) || character.category() == QChar::Other_Control;
}

}  // namespace

std::optional<QString> zip_file_name(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || std::any_of(name.cbegin(), name.cend(), refused_in_zip_name))
        return std::nullopt;
    // "Photos.ZIP" stays as typed, "photos" becomes "photos.zip".
    return name.endsWith(ZIP_NAME_SUFFIX, Qt::CaseInsensitive) ? name : name + ZIP_NAME_SUFFIX;
}

}  // namespace cvn
