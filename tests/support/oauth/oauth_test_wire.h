// Wire pieces of the OAuth test servers: a request as sent, an answer whose body
// is made as it is sent, and the JSON and digests the services use.
#pragma once

#include "support/oauth/oauth_test_servers.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::test::oauth {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct OAuthRequest {
    std::string method;
    std::string host;  // without the port
    std::string raw_path;
    std::string raw_query;
    Fields headers;  // lower-case names, in arrival order
    Fields query;    // decoded
    std::string body;

    std::string header(std::string_view name) const;
    // First value of a query parameter, "" when absent.
    std::string param(std::string_view name) const;
    // The body's form fields, decoded.
    Fields form() const;
};

// The request line and headers as the client sent them (httplib's own view has
// header values percent-decoded).
OAuthRequest parse_head(const std::string& head, std::string body);

// First value of a field, "" when absent.
std::string field(const Fields& fields, std::string_view name);
int field_count(const Fields& fields, std::string_view name);

struct OAuthAnswer {
    int status = 200;
    Fields headers;  // Content-Type among them
    std::uint64_t length = 0;
    // Writes `size` bytes of the body from `offset`.
    std::function<void(std::uint64_t offset, char* out, std::size_t size)> read;

    static OAuthAnswer bytes(int status, std::string body, std::string content_type);
    static OAuthAnswer json(const QJsonObject& body, int status = 200);
    static OAuthAnswer text(int status, std::string body);
    static OAuthAnswer redirect(const std::string& location);
};

// {"error": code}, as the token endpoints answer refusals.
OAuthAnswer token_error(const char* code, int status = 400);

// URL-safe Base64 of the SHA-256 of the verifier, without "=": the S256 challenge.
std::string s256_challenge(std::string_view verifier);
// A fresh random token of this many bytes, URL-safe Base64 without "=".
std::string random_token(std::size_t bytes);
// JSON text with every non-ASCII character as \uXXXX, as HTTP headers need.
std::string ascii_json(const QJsonObject& object);

}  // namespace cvn::test::oauth
