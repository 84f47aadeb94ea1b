// The one-time values of a browser sign-in: the PKCE verifier and its
// challenge, and the state that ties the callback to this sign-in.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn {

inline constexpr int PKCE_VERIFIER_BYTES = 64;
inline constexpr int SIGN_IN_STATE_BYTES = 32;

// URL-safe Base64 without "=" padding.
QString base64url(const QByteArray& bytes);

// 64 random bytes as base64url: 86 characters.
QString pkce_verifier();
// 32 random bytes as base64url: 43 characters.
QString sign_in_state();
// base64url of the SHA-256 of the verifier's ASCII bytes (method "S256").
QString pkce_challenge(const QString& verifier);

}  // namespace cvn
