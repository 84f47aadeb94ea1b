// The request line and headers of an HTTP request exactly as the client sent them,
// for the test servers: httplib's own view has header values percent-decoded,
// which would break signatures, copy sources and OAuth headers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cvn::test {

struct RequestHead {
    std::string method;
    std::string raw_path;   // the target up to "?", still encoded
    std::string raw_query;  // after "?", still encoded; "" without one
    // Lower-case names with their values trimmed of blanks, in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
};

// `head` runs from the request line to the empty line, as
// LoopbackHttpServer::current_head() gives it; lines without ":" are skipped.
RequestHead parse_request_head(const std::string& head);

}  // namespace cvn::test
