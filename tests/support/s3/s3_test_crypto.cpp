/*
 * Thin wrappers over OpenSSL that take and return byte strings. Digests and HMACs come back raw,
 * and hex() or base64() turns them into text as a separate step. An OpenSSL failure in a digest or
 * HMAC throws, while undecodable base64 gives an empty string.
 */
#include "support/s3/s3_test_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace cvn::test::s3 {
namespace {

std::string digest(const EVP_MD* kind, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, kind, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::string md5(std::string_view data)
{
    return digest(EVP_md5(), data);
}

std::string sha256(std::string_view data)
{
    return digest(EVP_sha256(), data);
}

// The result is raw rather than hex, so it can serve directly as the key of a further HMAC.
std::string hmac_sha256(std::string_view key, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xaf would be negative and index outside the table;
        // unsigned, it gives 10 and 15, "af".
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::string base64(std::string_view bytes)
{
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. EVP_EncodeBlock
    // also writes a terminating zero, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string from_base64(std::string_view text)
{
    // Base64 with padding comes in groups of four. Callers can't tell empty input from malformed
    // input by the result.
    if (text.empty() || text.size() % 4 != 0)
        return {};
    std::string bytes(3 * text.size() / 4, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return {};
    // EVP_DecodeBlock counts the padding as data.
    std::size_t size = static_cast<std::size_t>(length);
    // "TQ==" decodes to a length of 3, and its two padding signs bring that down to the 1 real
    // byte.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    bytes.resize(size);
    return bytes;
}

}  // namespace cvn::test::s3
