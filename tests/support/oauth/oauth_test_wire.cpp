#include "support/oauth/oauth_test_wire.h"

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
    OAuthRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    request.method = line.substr(0, first_space);
    const std::string target = line.substr(first_space + 1, second_space - first_space - 1);
    while (line_end != std::string::npos && line_end + 2 < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string text = head.substr(start, line_end - start);
        const auto colon = text.find(':');
        if (text.empty() || colon == std::string::npos)
            continue;
        const auto value_start = text.find_first_not_of(" \t", colon + 1);
        const auto value_end = text.find_last_not_of(" \t");
        request.headers.emplace_back(s3::lower(text.substr(0, colon)),
                                     value_start == std::string::npos
                                         ? std::string()
                                         : text.substr(value_start, value_end - value_start + 1));
    }
    const auto question = target.find('?');
    request.raw_path = target.substr(0, question);
    request.raw_query = question == std::string::npos ? std::string() : target.substr(question + 1);
    request.query = s3::parse_query(request.raw_query, true);
    const std::string host = request.header("host");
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
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c.unicode());
            out += escaped;
        }
    }
    return out;
}

}  // namespace cvn::test::oauth
