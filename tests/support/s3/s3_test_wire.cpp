/*
 * Turns the S3 test server's values into their wire form and back: URL escapes, query strings,
 * dates and XML. The encoders and decoders work byte by byte on ASCII ranges and keep no state, so
 * the locale does not affect them. XML goes out through XmlWriter, which keeps a stack of open
 * element names, and comes in through parse_xml, which builds a tree of XmlNode with a similar
 * stack. Bad escapes are passed through as text, a bad date is reported by a false result, and bad
 * XML is thrown as an S3Error.
 */
#include "support/s3/s3_test_wire.h"

#include <QXmlStreamReader>

#include <cstdio>
#include <ctime>

namespace cvn::test::s3 {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Negative, so that percent_decode can tell a bad digit from the value 0.
    return -1;
}

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_' || c == '.' || c == '~';
}

// Takes an unsigned byte because a negative char would give a negative index after the shift. 0x2f
// gives digits[2] and digits[15], so "%2F".
void append_escaped(std::string& out, unsigned char c)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

std::tm utc_fields(Clock::time_point time)
{
    const std::time_t seconds = Clock::to_time_t(time);
    std::tm fields{};
    // The _r form fills the caller's struct instead of a shared static one, so threads cannot
    // overwrite each other's result.
    gmtime_r(&seconds, &fields);
    return fields;
}

}  // namespace

S3Error::S3Error(int status_, std::string code_, std::string message, Fields headers_)
    : std::runtime_error(std::move(message))
    , status(status_)
    , code(std::move(code_))
    , headers(std::move(headers_))
{
}

// Changes A-Z only; bytes of UTF-8 sequences pass through untouched.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "a b/c" becomes "a%20b/c" with keep_slash and "a%20b%2Fc" without it.
std::string uri_encode(std::string_view text, bool keep_slash)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || (keep_slash && c == '/'))
            out += ch;
        else
            append_escaped(out, c);
    }
    return out;
}

std::string percent_decode(std::string_view text, bool plus_is_space)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two more characters, so a trailing "%4" stays as it is, and so does
        // "%zz", whose digits are not hex.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                // Skips the plus rule below, so an escaped plus ("%2B") remains a plus even when
                // plus_is_space is set.
                continue;
            }
        }
        out += (plus_is_space && c == '+') ? ' ' : c;
    }
    return out;
}

std::string listing_encode(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || c == '/')
            out += ch;
        else if (c == ' ')
            out += '+';
        else
            append_escaped(out, c);
    }
    return out;
}

// Splits first and decodes afterwards, so "%26" or "%3D" inside a value cannot act as a separator.
// Empty items are skipped: "a=1&&b" gives (a, 1) and (b, empty). Repeated names are all kept.
Fields parse_query(std::string_view raw, bool plus_is_space)
{
    Fields fields;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('&', start);
        if (end == std::string_view::npos)
            end = raw.size();
        const std::string_view item = raw.substr(start, end - start);
        if (!item.empty()) {
            // Only the first "=" divides, so "a=b=c" is the name "a" with the value "b=c".
            const std::size_t equals = item.find('=');
            if (equals == std::string_view::npos)
                fields.emplace_back(percent_decode(item, plus_is_space), std::string());
            else
                fields.emplace_back(percent_decode(item.substr(0, equals), plus_is_space),
                                    percent_decode(item.substr(equals + 1), plus_is_space));
        }
        start = end + 1;
    }
    return fields;
}

std::string http_date(Clock::time_point time)
{
    // Fixed English names, since strftime would take them from the locale; tm_wday counts from
    // Sunday = 0 and tm_mon from January = 0.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm f = utc_fields(time);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[f.tm_wday], f.tm_mday,
                  months[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
    return text;
}

std::string iso_date(Clock::time_point time)
{
    const std::tm f = utc_fields(time);
    // The fields stop at whole seconds, so the milliseconds are taken separately from the time
    // since the epoch.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    // Room for any int the fields could hold, which the compiler checks.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, static_cast<int>(millis));
    return text;
}

// `time` is written only on success.
bool parse_amz_date(std::string_view text, Clock::time_point& time)
{
    // sscanf counts conversions only, so a wrong final letter would still give 6; the fixed length
    // and the two letters are therefore checked here.
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z')
        return false;
    std::tm f{};
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d%2d%2dT%2d%2d%2dZ", &f.tm_year, &f.tm_mon, &f.tm_mday, &f.tm_hour,
                    &f.tm_min, &f.tm_sec) != 6)
        return false;
    // tm counts years from 1900 and months from 0: "20130524T000000Z" gives 113 and 4. timegm
    // reads the fields as UTC, where mktime would apply the local zone.
    f.tm_year -= 1900;
    f.tm_mon -= 1;
    time = Clock::from_time_t(timegm(&f));
    return true;
}

XmlWriter::XmlWriter(std::string_view root, bool with_namespace)
    : text_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    text_ += '<';
    text_ += root;
    if (with_namespace)
        text_ += " xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"";
    text_ += '>';
    // The root goes on the stack too, so finish() closes it like any other element.
    open_.emplace_back(root);
}

XmlWriter& XmlWriter::open(std::string_view name)
{
    text_ += '<';
    text_ += name;
    text_ += '>';
    open_.emplace_back(name);
    return *this;
}

// Needs an open element; back() on an empty stack is undefined. Closing the root this way leaves
// nothing for finish() to close.
XmlWriter& XmlWriter::close()
{
    text_ += "</" + open_.back() + '>';
    open_.pop_back();
    return *this;
}

// Escapes the text but not the name, which must already be a valid element name.
XmlWriter& XmlWriter::leaf(std::string_view name, std::string_view text)
{
    text_ += '<';
    text_ += name;
    text_ += '>';
    text_ += escape_xml(text);
    text_ += "</";
    text_ += name;
    text_ += '>';
    return *this;
}

std::string XmlWriter::finish()
{
    while (!open_.empty())
        close();
    // Moves the document out, so the writer is spent after this call.
    return std::move(text_);
}

// The pointer is into `children` and stops being valid when that vector changes.
const XmlNode* XmlNode::child(std::string_view child_name) const
{
    for (const XmlNode& node : children) {
        if (node.name == child_name)
            return &node;
    }
    return nullptr;
}

// A missing child and an empty one both give an empty string; use child() to tell them apart.
std::string XmlNode::child_text(std::string_view child_name) const
{
    const XmlNode* node = child(child_name);
    return node ? node->text : std::string();
}

// `open` holds the path from the root to the current element. For <a><b>1</b></a>, the end of b
// moves it with text "1" into a, and the end of a empties the stack and makes a the root.
XmlNode parse_xml(std::string_view body)
{
    QXmlStreamReader reader(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    std::vector<XmlNode> open;
    XmlNode root;
    bool have_root = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open.push_back({reader.name().toString().toStdString(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces, so it is appended; anything outside the root is
            // ignored. Whitespace between child elements ends up in the parent's text.
            if (!open.empty())
                open.back().text += reader.text().toString().toStdString();
            break;
        case QXmlStreamReader::EndElement: {
            XmlNode done = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                root = std::move(done);
                have_root = true;
            } else {
                open.back().children.push_back(std::move(done));
            }
            break;
        }
        default:
            break;
        }
    }
    // atEnd() also turns true on an error, so a body cut off midway ends the loop and is caught
    // here.
    if (reader.hasError() || !have_root)
        throw malformed_xml();
    return root;
}

// Returned rather than thrown, so callers write the throw themselves; complete_upload uses it for
// an empty part list.
S3Error malformed_xml()
{
    return S3Error(400, "MalformedXML",
                   "The XML you provided was not well-formed or did not validate against our published schema.");
}

// One pass over the input, so the "&" of an inserted entity is not escaped again.
std::string escape_xml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string error_xml(const std::string& code, const std::string& message, const std::string& resource,
                      const std::string& request_id)
{
    XmlWriter xml("Error", false);
    xml.leaf("Code", code).leaf("Message", message).leaf("Resource", resource).leaf("RequestId", request_id);
    return xml.finish();
}

}  // namespace cvn::test::s3
