// What one request head says to the sign-in's callback server.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace cvn {

// The valid callback: its first `code`, none when the user declined.
struct AuthorizationCallback {
    std::optional<QString> code;
};

// The callback that `head` (request line and headers, without the blank
// line) carries, or none when it is no valid callback: only a GET of exactly
// "/callback" whose query holds exactly one `state`, equal to `state`. Query
// names and values are read as a form encodes them ("+" a space, "%XX" a byte).
std::optional<AuthorizationCallback> valid_callback(std::string_view head, const QString& state);

}  // namespace cvn
