// File names whose bytes are not text. Linux names are any bytes but "/" and
// NUL; Qt decodes them as UTF-8, turning each invalid byte into U+FFFD, and
// encoding that text gives other bytes: a path built from it names another
// file, or none.
#pragma once

#include <QString>

#include <optional>

namespace cvn::platform {

// The name as text when decoding and encoding it again gives its own bytes;
// none otherwise.
std::optional<QString> text_name(const char* name);

}  // namespace cvn::platform
