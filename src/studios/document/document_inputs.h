// What Shiftly takes as input: the suffixes it converts, and by which means.
#pragma once

#include "cvn/platform/office_converter.h"

#include <QSet>
#include <QString>

#include <optional>

namespace cvn::studios {

// Lower-cased suffixes with their dot.
inline const QSet<QString> IMAGE_SUFFIXES{".bmp", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"};
inline const QSet<QString> TEXT_SUFFIXES{".md", ".htm", ".txt", ".html"};
inline const QSet<QString> WORD_SUFFIXES{".doc", ".odt", ".rtf", ".docx"};
inline const QSet<QString> EXCEL_SUFFIXES{".csv", ".xls", ".xlsx"};
inline const QSet<QString> POWERPOINT_SUFFIXES{".odp", ".ppt", ".pptx"};
inline const QSet<QString> OFFICE_SUFFIXES = WORD_SUFFIXES + EXCEL_SUFFIXES + POWERPOINT_SUFFIXES;

inline constexpr char PDF_INPUT_MESSAGE[] =
    "Existing PDFs belong in the Folivo workflow. Shiftly converts supported documents and images to PDF only.";

// Writer for the word-processing suffixes, Calc for the spreadsheet ones,
// Impress for any other.
platform::OfficeApplication office_application_for(const QString& suffix);

}  // namespace cvn::studios
