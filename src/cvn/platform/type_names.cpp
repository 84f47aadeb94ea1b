#include "cvn/platform/type_names.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace cvn::platform {

namespace {
constexpr qsizetype MAX_EXTENSION_LENGTH = 255;
}

QString shell_type_name(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > MAX_EXTENSION_LENGTH || extension.contains(QChar(0)))
        return {};
    // A made-up name carrying only the extension: matching by name never
    // opens a file, so no real path or content is involved.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    return type.comment().trimmed();
}

}  // namespace cvn::platform
