#include "studios/document/document_studio.h"

#include "cvn/platform/libreoffice_converter.h"

namespace cvn::studios {

platform::OfficeApplication office_application_for(const QString& suffix)
{
    if (WORD_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::writer;
    if (EXCEL_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::calc;
    return platform::OfficeApplication::impress;
}

std::shared_ptr<const platform::OfficeConverter> default_office_converter()
{
    static const auto converter = std::make_shared<const platform::LibreOfficeConverter>();
    return converter;
}

}  // namespace cvn::studios
