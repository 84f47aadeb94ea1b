// Which token text may go into an Authorization header.
#pragma once

#include <QString>

namespace cvn {

inline constexpr qsizetype MAX_TOKEN_BYTES = 8192;

// Non-empty, at most MAX_TOKEN_BYTES, printable ASCII without blanks: a
// token the service sent with a line break or a control character would
// otherwise end the header early or add one of its own.
bool usable_token(const QString& token);

}  // namespace cvn
