// The faults armed on the S3 test server, and which of them hit a request.
#pragma once

#include "support/s3/s3_test_server.h"
#include "support/s3/s3_test_wire.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cvn::test::s3 {

inline constexpr std::size_t DROP_AT_HALF = std::size_t(-1);
// Dropped before the request is handled, whatever its method.
inline constexpr std::size_t DROP_UNHANDLED = std::size_t(-2);

struct Fault {
    enum class Kind { fail, delay, drop, stall, error_in_200, hook, answer, strip_header, strip_element };
    Kind kind = Kind::fail;
    int status = 0;
    std::string code;
    std::string message;
    std::chrono::milliseconds pause{0};
    std::size_t after_bytes = 0;
    std::function<void()> hook;
    // answer: the 200 body sent in place of the real one, from the raw query.
    std::function<std::string(const std::string&)> answer;
    // strip_header: the lower-case name of the header left out; strip_element:
    // the name of the XML element left out, as written.
    std::string header;
};

// What a request is matched on.
struct RequestFacts {
    std::string method;
    Fields query;
    std::string key;
};

// The faults that hit one request, folded together.
struct FaultActions {
    std::vector<std::function<void()>> hooks;
    std::chrono::milliseconds delay{0};
    std::optional<Fault> failure;       // fail: status, code, message
    std::optional<Fault> error_in_200;  // code, message
    std::optional<Fault> answer;        // answer
    std::vector<std::string> stripped;  // strip_header: lower-case header names left out of the answer
    std::vector<std::string> stripped_elements;  // strip_element: XML elements left out of the answer
    std::optional<Fault> stall;         // after_bytes, pause
    // Dropped: the body bytes a GET still sends (DROP_AT_HALF: half of them).
    std::optional<std::size_t> drop;
};

class FaultPlan {
public:
    void add(const RequestSelector& which, Fault fault);
    // Counts the request against every armed fault and returns those that hit it.
    FaultActions take(const RequestFacts& facts);
    void fail_delete_key(const std::string& bucket, const std::string& key, std::string code, std::string message);
    // The injected DeleteObjects error for this key: (code, message).
    std::optional<std::pair<std::string, std::string>> delete_key_error(const std::string& bucket,
                                                                        const std::string& key) const;
    void clear();

private:
    struct Armed {
        RequestSelector which;
        Fault fault;
        int seen = 0;
    };

    mutable std::mutex mutex_;
    std::vector<Armed> armed_;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> delete_errors_;
};

}  // namespace cvn::test::s3
