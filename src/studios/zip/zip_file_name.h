// The archive name Bundra's Create ZIP writes, from what the user typed.
#pragma once

#include <QString>

#include <optional>

namespace cvn {

// The typed name trimmed, with ".zip" added unless it ends so in any letter
// case; nothing for an empty name, one holding < > : " / \ | ? * (a folder
// step or a name other systems cannot open) or a control character, which
// the file system takes but no list or dialog shows.
std::optional<QString> zip_file_name(const QString& typed);

}  // namespace cvn
