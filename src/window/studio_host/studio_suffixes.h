// The files a pane offers to each Studio, by their suffix (cvn/file_suffix.h).
#pragma once

// Folivo's EDIT_SUFFIXES, which the PDF engine reads too.
#include "cvn/edit_suffixes.h"

#include <QString>
#include <QStringList>

namespace cvn {

// Offered to Pixory.
inline const QStringList STUDIO_IMAGE_SUFFIXES{".bmp", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"};
// Offered to Shiftly.
inline const QStringList STUDIO_DOCUMENT_SUFFIXES =
    STUDIO_IMAGE_SUFFIXES + QStringList{".md",  ".csv",  ".doc",  ".htm",  ".odp",  ".odt",  ".ppt",
                                        ".rtf", ".txt",  ".xls",  ".docx", ".html", ".pptx", ".xlsx"};

}  // namespace cvn
