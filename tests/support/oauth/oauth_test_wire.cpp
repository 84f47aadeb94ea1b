/*
 * Turns the bytes of a request into decoded parts, and a reply into a length with a reader that
 * fills buffers on demand. parse_head takes method, headers and raw target from the shared S3 head
 * parser, then adds the decoded query and the bare lower-case host. The JSON, text and redirect
 * answers all end in bytes, which sets the length and the reader together. Digests and random
 * tokens share one URL-safe Base64 form without padding.
 */
#include "support/oauth/oauth_test_wire.h"

#include "support/s3/request_head.h"
#include "support/s3/s3_test_crypto.h"
#include "support/s3/s3_test_wire.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace cvn::test::oauth {
namespace {

constexpr auto URL_SAFE = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

}  // namespace

std::string OAuthRequest::header(std::string_view name) const
{
    // Stored names are lower-case already, so only the wanted name is folded; field itself
    // compares exactly.
    return field(headers, s3::lower(name));
}

std::string OAuthRequest::param(std::string_view name) const
{
    return field(query, name);
}

Fields OAuthRequest::form() const
{
    return s3::parse_query(body, true);
}

OAuthRequest parse_head(const std::string& head, std::string body)
{
    RequestHead sent = parse_request_head(head);
    OAuthRequest request;
    request.method = std::move(sent.method);
    request.headers = std::move(sent.headers);
    request.raw_path = std::move(sent.raw_path);
    request.raw_query = std::move(sent.raw_query);
    request.query = s3::parse_query(request.raw_query, true);
    const std::string host = request.header("host");
    // Cuts at the last colon, so "Host:8443" becomes "host". Without a colon rfind gives npos and
    // the whole value stays.
    request.host = s3::lower(host.substr(0, host.rfind(':')));
    request.body = std::move(body);
    return request;
}

std::string field(const Fields& fields, std::string_view name)
{
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == name; });
    return found == fields.end() ? std::string() : found->second;
}

int field_count(const Fields& fields, std::string_view name)
{
    return static_cast<int>(std::count_if(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == name; }));
}

OAuthAnswer OAuthAnswer::bytes(int status, std::string body, std::string content_type)
{
    OAuthAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", std::move(content_type));
    answer.length = body.size();
    auto shared = std::make_shared<const std::string>(std::move(body));
    // The shared pointer keeps the body alive as long as some copy of the reader exists. There is
    // no bounds check here, so offset plus size must stay within length.
    answer.read = [shared](std::uint64_t offset, char* out, std::size_t size) {
        std::memcpy(out, shared->data() + offset, size);
    };
    return answer;
}

OAuthAnswer OAuthAnswer::json(const QJsonObject& body, int status)
{
    return bytes(status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

OAuthAnswer OAuthAnswer::text(int status, std::string body)
{
    return bytes(status, std::move(body), "text/plain; charset=utf-8");
}

OAuthAnswer OAuthAnswer::redirect(const std::string& location)
{
    OAuthAnswer answer = bytes(302, {}, "text/html; charset=utf-8");
    answer.headers.emplace_back("Location", location);
    return answer;
}

OAuthAnswer token_error(const char* code, int status)
{
    return OAuthAnswer::json({{"error", QString::fromLatin1(code)}}, status);
}

std::string s256_challenge(std::string_view verifier)
{
    return QByteArray::fromStdString(s3::sha256(verifier)).toBase64(URL_SAFE).toStdString();
}

std::string random_token(std::size_t bytes)
{
    QByteArray data(static_cast<qsizetype>(bytes), Qt::Uninitialized);
    for (char& byte : data)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return data.toBase64(URL_SAFE).toStdString();
}

std::string ascii_json(const QJsonObject& object)
{
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out += static_cast<char>(c.unicode());
        } else {
            // Six characters and the closing null take 7 of the 8 bytes. The loop goes by UTF-16
            // unit, so a character beyond U+FFFF comes out as a surrogate pair, as JSON wants.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c.unicode());
            out += escaped;
        }
    }
    return out;
}

}  // namespace cvn::test::oauth
