// The name a new PDF is saved under, as typed in Folivo's filename field.
#pragma once

#include <QString>

#include <optional>

namespace cvn::studios {

inline constexpr char BAD_FILE_NAME[] = "Enter a filename without folder separators or reserved characters.";

// `typed` trimmed, with ".pdf" appended unless it ends so in any letter
// case; none for an empty name, "." or "..", or one holding a folder
// separator, one of < > : " | ? *, or a control character (a NUL would cut
// the name short on its way to the system).
std::optional<QString> output_file_name(const QString& typed);

}  // namespace cvn::studios
