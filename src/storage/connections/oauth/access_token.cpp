/*
 * Decides with one length test and one character scan whether a token fits in a header.
 */
#include "storage/connections/oauth/access_token.h"

#include <algorithm>

namespace cvn {

bool usable_token(const QString& token)
{
    // Both bounds are exclusive, so 0x21 to 0x7e pass.
    return !token.isEmpty() && token.size() <= MAX_TOKEN_BYTES
        && std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

}  // namespace cvn
