/*
 * Round-trips the name through Qt's decoder and keeps the text only when the same bytes come back.
 */
#include "cvn/platform/text_name.h"

#include <QByteArray>
#include <QFile>

namespace cvn::platform {

std::optional<QString> text_name(const char* name)
{
    const QByteArray bytes(name);
    QString text = QFile::decodeName(bytes);
    if (QFile::encodeName(text) != bytes)
        return std::nullopt;
    return text;
}

}  // namespace cvn::platform
