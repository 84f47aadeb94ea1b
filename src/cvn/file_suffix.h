// The one rule for a file name's suffix, shared by the Studio suffix sets, the
// conversion engine and the copy names.
#pragma once

#include <QString>
#include <QStringView>

namespace cvn {

// Where the suffix of `name` begins: at its last dot, unless that dot is among
// the dots the name starts with (".profile", "..docx" are hidden names, not
// suffixes). -1 when the name has no suffix.
qsizetype suffix_start(QStringView name);

// The suffix of the last "/" component of `path`, dot included, in lower case:
// ".gz" for "a.tar.gz", ".txt" for ".hidden.txt", "." for "notes.", "" for
// ".docx" and for "a.d/README". A trailing blank belongs to the suffix, as it
// belongs to the name on Linux (".pdf " for "Report.PDF ").
QString file_suffix(const QString& path);

}  // namespace cvn
