// The files Folivo takes, and the Office application that opens each Office
// kind among them. Below the window and the PDF engine, so both read one list.
#pragma once

#include "cvn/platform/office_converter.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace cvn {

// Office suffixes (lower case, with the dot) → the application that exports them.
inline const QMap<QString, platform::OfficeApplication> OFFICE_APPS{
    {".doc", platform::OfficeApplication::writer},  {".docx", platform::OfficeApplication::writer},
    {".xls", platform::OfficeApplication::calc},    {".xlsx", platform::OfficeApplication::calc},
    {".ppt", platform::OfficeApplication::impress}, {".pptx", platform::OfficeApplication::impress},
};

// Offered to Folivo: ".pdf" and the Office suffixes, compared in lower case.
inline const QStringList EDIT_SUFFIXES{".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"};

}  // namespace cvn
