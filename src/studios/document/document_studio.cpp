#include "studios/document/document_studio.h"

#include <QFileInfo>

namespace cvn::studios {

QString lower_suffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : '.' + suffix.toLower();
}

platform::OfficeApplication office_application_for(const QString& suffix)
{
    if (WORD_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::writer;
    if (EXCEL_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::calc;
    return platform::OfficeApplication::impress;
}

}  // namespace cvn::studios
