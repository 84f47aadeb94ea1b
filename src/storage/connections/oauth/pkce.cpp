/*
 * Makes the random and derived texts of a browser sign-in. Verifier and state are drawn separately
 * through random_text; the challenge is computed from the verifier, so the same verifier must be
 * kept for the token request.
 */
#include "storage/connections/oauth/pkce.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <stdexcept>

namespace cvn {
namespace {

QString random_text(int size)
{
    // Runs once per process; sodium_init gives 1 when already initialised, which is fine too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("no random source");
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), std::size_t(bytes.size()));
    return base64url(bytes);
}

}  // namespace

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString pkce_verifier()
{
    return random_text(PKCE_VERIFIER_BYTES);
}

QString sign_in_state()
{
    return random_text(SIGN_IN_STATE_BYTES);
}

QString pkce_challenge(const QString& verifier)
{
    return base64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

}  // namespace cvn
