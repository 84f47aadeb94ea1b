/*
 * Checks AWS Signature Version 4 on requests by computing the signature again from what was
 * received. verify_signature() parses the Authorization header, compares its scope and time with
 * the configured key and the clock, and then chains canonical_request(), string_to_sign() and
 * signature() to get the expected value. verify_payload_hash() is a separate second step, as the
 * signature covers only the declared hash of the body. Failures are thrown as S3Error with the
 * status and code to answer. Header names are compared exactly, so callers must pass them in lower
 * case.
 */
#include "support/s3/s3_test_signature.h"

#include "support/s3/s3_test_crypto.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace cvn::test::s3 {
namespace {

// Applies in both directions, and a difference of exactly 15 minutes still passes.
constexpr auto ALLOWED_SKEW = std::chrono::minutes(15);
constexpr std::string_view ALGORITHM = "AWS4-HMAC-SHA256";
constexpr std::string_view UNSIGNED_PAYLOAD = "UNSIGNED-PAYLOAD";

// Returns the first match. A missing header and an empty one both give "", so has_header() is used
// where the difference matters.
std::string header_value(const Fields& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool has_header(const Fields& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return field.first == name; });
}

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Trimmed, with runs of spaces inside folded to one.
std::string canonical_value(std::string_view value)
{
    std::string out;
    for (const char c : trim(value)) {
        // Tabs are stored as spaces below, so testing for a space covers both: "a", space, tab,
        // "b" becomes "a b".
        if ((c == ' ' || c == '\t') && !out.empty() && out.back() == ' ')
            continue;
        out += c == '\t' ? ' ' : c;
    }
    return out;
}

// Decodes and encodes each segment again, so different escapings of one path give the same text.
// Splitting on "/" comes first, so in "/b/a%2Fc" the encoded slash is not taken for a separator.
std::string canonical_uri(const std::string& raw_path)
{
    if (raw_path.empty())
        return "/";
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = raw_path.find('/', start);
        const std::string_view segment =
            std::string_view(raw_path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        out += uri_encode(percent_decode(segment), false);
        if (slash == std::string::npos)
            break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string canonical_query(const std::string& raw_query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : parse_query(raw_query))
        pairs.emplace_back(uri_encode(name, false), uri_encode(value, false));
    // Sorted after encoding, because the signature rules order the encoded names. A parameter
    // without a value still gets its "=": "uploads&prefix=a" becomes "prefix=a&uploads=".
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += name + '=' + value;
    }
    return out;
}

struct Authorization {
    std::string key_id, day, region, service, terminator;
    std::vector<std::string> signed_headers;
    std::string signature;
};

[[noreturn]] void malformed(const std::string& why)
{
    throw S3Error(400, "AuthorizationHeaderMalformed", "The authorization header is malformed; " + why);
}

// Keeps empty parts: "a//b" gives three, and an empty text gives one empty part. The count of
// credential parts below depends on this.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

Authorization parse_authorization(const std::string& header)
{
    if (header.rfind(std::string(ALGORITHM) + ' ', 0) != 0)
        throw S3Error(400, "InvalidArgument", "Unsupported Authorization Type");
    std::map<std::string, std::string> parts;
    for (const auto& item : split(std::string_view(header).substr(ALGORITHM.size() + 1), ',')) {
        // Clients may put a space after each comma, which must not become part of the name.
        const std::string field = trim(item);
        const auto equals = field.find('=');
        if (equals == std::string::npos)
            malformed("a component has no value.");
        // Cuts at the first "=", so further ones stay in the value. If a name is repeated, the
        // last one counts.
        parts[field.substr(0, equals)] = field.substr(equals + 1);
    }
    if (!parts.count("Credential") || !parts.count("SignedHeaders") || !parts.count("Signature"))
        malformed("Credential, SignedHeaders and Signature are required.");
    const auto credential = split(parts["Credential"], '/');
    // Expects key id, day, region, service and terminator in this order; a key id containing "/"
    // would give too many parts.
    if (credential.size() != 5)
        malformed("the Credential is mal-formed.");
    Authorization authorization{credential[0], credential[1], credential[2], credential[3], credential[4],
                                split(parts["SignedHeaders"], ';'), parts["Signature"]};
    return authorization;
}

}  // namespace

// Follows the order of signed_headers, not that of the request. A header sent twice with "a" and
// "b" yields one line "name:a,b", and a signed header that was not sent yields "name:" with
// nothing after it.
std::string canonical_request(const SignedRequest& request, const std::vector<std::string>& signed_headers,
                              const std::string& payload_hash)
{
    std::string headers;
    for (const auto& name : signed_headers) {
        std::string values;
        for (const auto& [key, value] : request.headers) {
            if (key != name)
                continue;
            if (!values.empty())
                values += ',';
            values += canonical_value(value);
        }
        headers += name + ':' + values + '\n';
    }
    std::string names;
    for (const auto& name : signed_headers)
        names += (names.empty() ? "" : ";") + name;
    // Each header line already ends in a newline, so the one added after them leaves the blank
    // line the format requires.
    return request.method + '\n' + canonical_uri(request.raw_path) + '\n' + canonical_query(request.raw_query)
        + '\n' + headers + '\n' + names + '\n' + payload_hash;
}

std::string string_to_sign(const std::string& amz_date, const std::string& scope, const std::string& canonical)
{
    return std::string(ALGORITHM) + '\n' + amz_date + '\n' + scope + '\n' + hex(sha256(canonical));
}

// Each HMAC is the key of the next, which binds the result to day, region and service. The
// intermediate keys are raw bytes; only the final value is turned into hex.
std::string signature(const std::string& secret, const std::string& day, const std::string& region,
                      const std::string& service, const std::string& to_sign)
{
    const std::string date_key = hmac_sha256("AWS4" + secret, day);
    const std::string region_key = hmac_sha256(date_key, region);
    const std::string service_key = hmac_sha256(region_key, service);
    const std::string signing_key = hmac_sha256(service_key, "aws4_request");
    return hex(hmac_sha256(signing_key, to_sign));
}

// Runs the checks that have an error code of their own before computing anything, so a wrong key
// id or region is reported as such and not as a signature mismatch.
void verify_signature(const SignedRequest& request, const SigningKey& key, Clock::time_point now)
{
    const std::string header = header_value(request.headers, "authorization");
    if (header.empty())
        throw S3Error(403, "AccessDenied", "Access Denied");
    const Authorization auth = parse_authorization(header);
    if (auth.key_id != key.key_id)
        throw S3Error(403, "InvalidAccessKeyId",
                      "The AWS Access Key Id you provided does not exist in our records.");
    if (auth.region != key.region)
        malformed("the region '" + auth.region + "' is wrong; expecting '" + key.region + "'");
    if (auth.service != "s3" || auth.terminator != "aws4_request")
        malformed("the credential scope must end in s3/aws4_request.");

    const std::string amz_date = header_value(request.headers, "x-amz-date");
    Clock::time_point signed_at;
    if (!parse_amz_date(amz_date, signed_at))
        throw S3Error(403, "AccessDenied", "AWS authentication requires a valid Date or x-amz-date header");
    // The first eight characters of x-amz-date are the day, which must be the day the signing key
    // was derived for.
    if (amz_date.substr(0, 8) != auth.day)
        malformed("the credential date does not match x-amz-date.");
    if (signed_at > now + ALLOWED_SKEW || signed_at < now - ALLOWED_SKEW)
        throw S3Error(403, "RequestTimeTooSkewed",
                      "The difference between the request time and the current time is too large.");

    const auto& names = auth.signed_headers;
    if (!std::is_sorted(names.begin(), names.end()) || std::find(names.begin(), names.end(), "host") == names.end())
        malformed("SignedHeaders must be sorted and include host.");
    // Every x-amz- header must be in the signed list, as an unlisted one would not influence the
    // signature and could change unnoticed.
    for (const auto& [name, value] : request.headers) {
        if (name.rfind("x-amz-", 0) == 0 && std::find(names.begin(), names.end(), name) == names.end())
            throw S3Error(403, "AccessDenied", "There were headers present in the request which were not signed");
    }
    // Tested on its own, because a missing header would otherwise enter the canonical request as
    // an empty hash.
    if (!has_header(request.headers, "x-amz-content-sha256"))
        throw S3Error(400, "InvalidRequest", "Missing required header for this request: x-amz-content-sha256");

    const std::string canonical =
        canonical_request(request, names, header_value(request.headers, "x-amz-content-sha256"));
    // Rebuilt from parts already checked against the configured key, so it equals the scope the
    // client signed.
    const std::string scope = auth.day + '/' + auth.region + "/s3/aws4_request";
    const std::string expected = signature(key.secret, auth.day, key.region, "s3", string_to_sign(amz_date, scope, canonical));
    if (expected != auth.signature)
        throw S3Error(403, "SignatureDoesNotMatch",
                      "The request signature we calculated does not match the signature you provided. "
                      "Check your key and signing method.");
}

void verify_payload_hash(const Fields& headers, std::string_view body)
{
    const std::string declared = header_value(headers, "x-amz-content-sha256");
    // The client declared that it did not hash the body, so there is nothing to compare.
    if (declared == UNSIGNED_PAYLOAD)
        return;
    if (declared.rfind("STREAMING-", 0) == 0)
        throw S3Error(501, "NotImplemented", "Streaming payloads are not supported by this server.");
    // Ties the body to the signature, which covers this declared value. An empty body is compared
    // too, by the hash of zero bytes.
    if (declared != hex(sha256(body)))
        throw S3Error(400, "XAmzContentSHA256Mismatch",
                      "The provided 'x-amz-content-sha256' header does not match what was computed.");
}

}  // namespace cvn::test::s3
