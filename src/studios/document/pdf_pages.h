// Page-level PDF work for the conversion job, done with qpdf.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <string>

class QPDF;

namespace cvn::studios {

// ISO A4 in points, exactly.
inline constexpr QSizeF A4_POINTS{595.28, 841.89};

// A number as PDF content streams write it: fixed notation, classic locale.
std::string pdf_number(double value);

// Writes `pdf` to the open file `fd` (left open), every write checked, so
// that a full disk fails here instead of leaving a short file. Throws the
// library's or the system's error.
void write_pdf_to(QPDF& pdf, int fd);

// Appends every page of `pieces`, in order, to one new PDF written to the
// open file `fd` (left open). Throws the library's error.
void write_joined_pdf(const QStringList& pieces, int fd);

// Gives every page of the PDF at `path` the media box `size` (points), moving
// its content down by the change in height so that what was drawn from the
// top keeps its place. Rewrites the file. Throws the library's error.
void resize_pages_keeping_top(const QString& path, QSizeF size);

}  // namespace cvn::studios
