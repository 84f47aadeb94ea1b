// The euro reference-rate feed: one HTTPS GET through the project's transport,
// its answer checked by parse_ecb_rates and made a RateSet.
#pragma once

#include "cvn/tallyo/rate_set.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace cvn::calc {

// Where the rates come from. The program uses european_central_bank(); tests
// point the address and the trusted CA at a loopback server.
struct RateFeed {
    std::string url;
    std::string ca_file;  // PEM bundle; empty for the system trust store
    std::chrono::seconds idle_timeout{8};

    static RateFeed european_central_bank();
};

// What a retrieval failed with: its text goes to the status line as it stands.
class RateFeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromStdString(what()); }
};

// Fetches and checks the feed now. Throws RateFeedError, or s3::TransferCancelled
// within a tenth of a second of `stop_requested` turning true.
tallyo::RateSet fetch_rate_set(const RateFeed& feed, const std::function<bool()>& stop_requested);

}  // namespace cvn::calc
