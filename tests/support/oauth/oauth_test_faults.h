// The faults armed on the OAuth test servers, and which of them hit a request.
#pragma once

#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/oauth_test_wire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cvn::test::oauth {

// What a listing page's continuation becomes; neither set: the real one.
struct NextChoice {
    std::optional<NextOverride> mode;
    std::optional<std::string> raw;
};

struct OAuthFault {
    enum class Kind { fail, delay, drop, stall, replace, next, pace, short_body, hook };
    Kind kind = Kind::fail;
    int status = 0;
    std::string body = {};  // fail: the answer's body; replace: the raw body
    Fields headers = {};
    std::chrono::milliseconds pause{0};
    std::uint64_t amount = 0;  // stall, short_body: bytes; pace: bytes a second
    NextChoice next = {};
    std::function<void()> hook = {};
};

// The faults that hit one request, folded together.
struct FaultActions {
    std::vector<std::function<void()>> hooks;
    std::chrono::milliseconds delay{0};
    bool drop = false;
    std::optional<OAuthFault> failure;
    std::optional<std::string> replaced_body;
    NextChoice next;
    std::optional<std::uint64_t> pace;
    std::optional<OAuthFault> stall;
    std::optional<std::uint64_t> short_body;
};

class OAuthFaultPlan {
public:
    void add(const OAuthSelector& which, OAuthFault fault);
    // Counts the request against every armed fault and returns those that hit it.
    FaultActions take(OAuthKind kind, OAuthApi api);
    void clear();

private:
    struct Armed {
        OAuthSelector which;
        OAuthFault fault;
        int seen = 0;
    };

    std::mutex mutex_;
    std::vector<Armed> armed_;
};

}  // namespace cvn::test::oauth
