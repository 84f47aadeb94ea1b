// Wire-format pieces of the S3 test server: its error, URL encodings, dates and XML.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::test::s3 {

using Clock = std::chrono::system_clock;
using Fields = std::vector<std::pair<std::string, std::string>>;

// An S3 error answer: status, code and message, and headers it carries
// (x-amz-delete-marker on a GET of a deleted key, Content-Range on a bad range).
struct S3Error : std::runtime_error {
    S3Error(int status, std::string code, std::string message, Fields headers = {});
    int status;
    std::string code;
    Fields headers;
};

std::string lower(std::string_view text);

// RFC 3986: every byte but A-Z a-z 0-9 - _ . ~ as %XX (upper-case hex); "/" kept when asked.
std::string uri_encode(std::string_view text, bool keep_slash);
// %XX decoded; "+" stays "+" unless `plus_is_space` (form encoding).
std::string percent_decode(std::string_view text, bool plus_is_space = false);
// S3's EncodingType=url form of a key or prefix in a listing: space as "+", "/" kept.
std::string listing_encode(std::string_view text);
// "a=1&b&c=" as decoded (name, value) pairs, in order; a bare name has an empty value.
Fields parse_query(std::string_view raw, bool plus_is_space = false);

std::string http_date(Clock::time_point time);  // "Fri, 24 May 2013 00:00:00 GMT"
std::string iso_date(Clock::time_point time);   // "2013-05-24T00:00:00.000Z"
// "20130524T000000Z"; false when malformed.
bool parse_amz_date(std::string_view text, Clock::time_point& time);

// Builds an XML document; element text is escaped.
class XmlWriter {
public:
    explicit XmlWriter(std::string_view root, bool with_namespace = true);
    XmlWriter& open(std::string_view name);
    XmlWriter& close();
    XmlWriter& leaf(std::string_view name, std::string_view text);
    // Closes what is open and returns the document.
    std::string finish();

private:
    std::string text_;
    std::vector<std::string> open_;
};

// An element of a parsed request body: its local name, text and child elements.
struct XmlNode {
    std::string name;
    std::string text;
    std::vector<XmlNode> children;

    // The first child of that name, or null.
    const XmlNode* child(std::string_view child_name) const;
    std::string child_text(std::string_view child_name) const;
};

// Throws malformed_xml() when the body is not well-formed XML.
XmlNode parse_xml(std::string_view body);
// 400 MalformedXML, for a body that is not XML or not of the expected shape.
S3Error malformed_xml();

std::string escape_xml(std::string_view text);
std::string error_xml(const std::string& code, const std::string& message,
                      const std::string& resource, const std::string& request_id);

}  // namespace cvn::test::s3
