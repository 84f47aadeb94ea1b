/*
 * Builds the Authorization header in stages: the request becomes a canonical text, its hash goes
 * into the string to sign, and a key derived from the secret signs that. The service repeats the
 * same steps on what it receives, so a difference of one byte in encoding, order or spacing makes
 * the signatures disagree. canonical_headers() feeds both the header lines and the list of signed
 * names, which keeps the two in step. No state is kept between calls.
 */
#include "cvn/s3/s3_signer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <ctime>

namespace cvn::s3 {
namespace {

// The ranges are spelled out because isalnum() depends on the locale, and the encoding must not.
bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~';
}

// The length is passed along because a view need not end in a zero byte, and raw HMAC keys may
// contain zero bytes.
QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Trimmed, inner runs of blanks folded into one.
std::string canonical_value(std::string_view value)
{
    std::string out;
    bool blank = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written once another character follows, so
            // leading and trailing ones vanish: "  a \t b " becomes "a b".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

Headers canonical_headers(const Headers& headers)
{
    Headers sorted;
    sorted.reserve(headers.size());
    for (const auto& [name, value] : headers)
        sorted.emplace_back(lower(name), canonical_value(value));
    // Names are lowered before sorting, since "X-Amz-Date" would otherwise come ahead of "host".
    // The stable sort keeps headers of the same name in the order given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
}

}  // namespace

std::string uri_encode(std::string_view text, bool keep_slash)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Without the cast, a byte from 0x80 up could be negative and index outside the hex table.
        // 0xE9 gives digits 14 and 9, hence "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || (keep_slash && c == '/')) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string object_path(std::string_view bucket, std::string_view key)
{
    if (bucket.empty())
        return "/";
    std::string path(1, '/');
    path += uri_encode(bucket);
    if (!key.empty()) {
        path += '/';
        // Slashes in the key stay as they are: bucket "b" and key "x/y z" give "/b/x/y%20z".
        path += uri_encode(key, true);
    }
    return path;
}

std::string canonical_query(const QueryParams& query)
{
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query)
        encoded.emplace_back(uri_encode(name), uri_encode(value));
    // Sorting has to follow encoding, which can change the order: ":" sorts after "1", but its
    // encoded form "%3A" sorts before it. Equal names are ordered by value.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty())
            out += '&';
        out += name + "=" + value;
    }
    return out;
}

std::string sha256_hex(std::string_view data)
{
    return QCryptographicHash::hash(bytes(data), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string hmac_sha256(std::string_view key, std::string_view data)
{
    // Qt takes the message first and the key second, the reverse of this function's order.
    return QMessageAuthenticationCode::hash(bytes(data), bytes(key), QCryptographicHash::Sha256).toStdString();
}

SigningTime signing_time(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // The stamp must be in UTC, and gmtime_r fills a local struct, so concurrent signers share no
    // buffer.
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string amz_date(stamp);
    // The date is cut from the stamp itself, so the two cannot fall on different days around
    // midnight.
    return {amz_date, amz_date.substr(0, 8)};
}

std::string signed_header_names(const Headers& headers)
{
    std::string out;
    for (const auto& [name, value] : canonical_headers(headers)) {
        if (!out.empty())
            out += ';';
        out += name;
    }
    return out;
}

std::string canonical_request(const SigningRequest& request)
{
    std::string out = request.method + "\n" + request.encoded_path + "\n" + canonical_query(request.query) + "\n";
    for (const auto& [name, value] : canonical_headers(request.headers))
        out += name + ":" + value + "\n";
    // Each header line already ends in a line break; this one adds the empty line that separates
    // the headers from the list of names.
    out += '\n';
    out += signed_header_names(request.headers);
    out += '\n';
    out += request.payload_hash;
    return out;
}

std::string credential_scope(const SigningTime& time, std::string_view region, std::string_view service)
{
    return time.date + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
}

std::string string_to_sign(const SigningTime& time, std::string_view scope, std::string_view canonical_request)
{
    return "AWS4-HMAC-SHA256\n" + time.amz_date + "\n" + std::string(scope) + "\n" + sha256_hex(canonical_request);
}

std::string signing_key(std::string_view secret, const SigningTime& time, std::string_view region,
                        std::string_view service)
{
    // Each step's raw digest, not its hex form, is the key of the next. The result depends only on
    // the secret, day, region and service, not on the request.
    const std::string date_key = hmac_sha256("AWS4" + std::string(secret), time.date);
    const std::string region_key = hmac_sha256(date_key, region);
    const std::string service_key = hmac_sha256(region_key, service);
    return hmac_sha256(service_key, "aws4_request");
}

std::string signature(std::string_view signing_key, std::string_view string_to_sign)
{
    return bytes(hmac_sha256(signing_key, string_to_sign)).toHex().toStdString();
}

std::string authorization_header(const SigningRequest& request, const Credentials& credentials,
                                 std::string_view region, const SigningTime& time)
{
    // The same scope goes into the signed text and the header, and the x-amz-date among the
    // request's headers has to come from the same `time`. The session token is not read here; it
    // is signed only if request.headers carries it.
    const std::string scope = credential_scope(time, region);
    const std::string to_sign = string_to_sign(time, scope, canonical_request(request));
    const std::string key = signing_key(credentials.secret, time, region);
    return "AWS4-HMAC-SHA256 Credential=" + credentials.key_id + "/" + scope
        + ", SignedHeaders=" + signed_header_names(request.headers) + ", Signature=" + signature(key, to_sign);
}

}  // namespace cvn::s3
