// The files a pane offers to each Studio, by their suffix (cvn/file_suffix.h).
#pragma once

#include <QString>
#include <QStringList>

namespace cvn {

// Offered to Pixory.
inline const QStringList STUDIO_IMAGE_SUFFIXES{".bmp", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"};
// Offered to Shiftly.
inline const QStringList STUDIO_DOCUMENT_SUFFIXES =
    STUDIO_IMAGE_SUFFIXES + QStringList{".md",  ".csv",  ".doc",  ".htm",  ".odp",  ".odt",  ".ppt",
                                        ".rtf", ".txt",  ".xls",  ".docx", ".html", ".pptx", ".xlsx"};
// Offered to Folivo.
inline const QStringList EDIT_SUFFIXES{".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"};

}  // namespace cvn
