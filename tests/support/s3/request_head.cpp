/*
 * Cuts the head at its spaces, line ends, colons and first question mark and percent-decodes
 * nothing, so path, query and header values stay as the client encoded them.
 */
#include "support/s3/request_head.h"

#include "support/s3/s3_test_wire.h"

namespace cvn::test {

RequestHead parse_request_head(const std::string& head)
{
    RequestHead request;
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    request.method = line.substr(0, first_space);
    // For "GET /b/k?x=1 HTTP/1.1" the spaces are at 3 and 12, so this takes 12 - 3 - 1 = 8
    // characters from 4: "/b/k?x=1".
    const std::string target = line.substr(first_space + 1, second_space - first_space - 1);
    // Stops after a last line without CRLF, or when the CRLF just found ends the head.
    while (line_end != std::string::npos && line_end + 2 < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string field = head.substr(start, line_end - start);
        const auto colon = field.find(':');
        if (field.empty() || colon == std::string::npos)
            continue;
        const auto value_start = field.find_first_not_of(" \t", colon + 1);
        // Finds at least the colon, so a blank value shows only in value_start.
        const auto value_end = field.find_last_not_of(" \t");
        request.headers.emplace_back(s3::lower(field.substr(0, colon)),
                                     value_start == std::string::npos ? std::string()
                                                                      : field.substr(value_start, value_end - value_start + 1));
    }
    const auto question = target.find('?');
    request.raw_path = target.substr(0, question);
    request.raw_query = question == std::string::npos ? std::string() : target.substr(question + 1);
    return request;
}

}  // namespace cvn::test
