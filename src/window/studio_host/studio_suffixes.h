// The files a pane offers to each Studio, by their suffix: the part of the
// name from its last dot, in lower case, dot included.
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

// The lower-case suffix of `name` with its dot; empty without a dot, and for a
// name whose only dot is its first character (".profile").
QString name_suffix(const QString& name);

}  // namespace cvn
