/*
 * Retrieves the euro reference rates with one blocking GET and makes a RateSet of them with the
 * current UTC time. Transport errors, HTTP statuses outside 200 to 299 and answers the parser
 * refuses leave as RateFeedError, so the caller has one type whose text it can show.
 */
#include "studios/calc/rate_feed.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_http.h"
#include "cvn/tallyo/calculation_error.h"

#include <QDateTime>

namespace cvn::calc {
namespace {

constexpr std::chrono::milliseconds CONNECT_TIMEOUT{8000};

}  // namespace

RateFeed RateFeed::european_central_bank()
{
    return {"https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml", {}, std::chrono::seconds(8)};
}

tallyo::RateSet fetch_rate_set(const RateFeed& feed, const std::function<bool()>& stop_requested)
{
    s3::TransportSettings settings;
    settings.ca_file = feed.ca_file;
    settings.connect_timeout = CONNECT_TIMEOUT;
    settings.idle_timeout = feed.idle_timeout;
    // A single request is made, so one connection is enough.
    settings.max_connections = 1;
    s3::HttpTransport transport(std::move(settings));

    s3::HttpRequest request;
    request.operation = "rate request";
    request.method = "GET";
    request.url = feed.url;
    request.headers = {{"User-Agent", "Corvane-Tallyo/1"}, {"Accept", "application/xml,text/xml"}};
    // Passed on to the transport so that a transfer under way can be ended from another thread.
    request.stop_requested = stop_requested;
    request.follow_https_redirects = true;
    // One byte past what the parser accepts, so an oversized answer is told apart.
    request.max_body_bytes = tallyo::MAX_RATE_RESPONSE_BYTES + 1;

    s3::HttpResponse response;
    try {
        response = transport.perform(request);
    } catch (const s3::TransportError& error) {
        throw RateFeedError("Rate request failed: " + error.detail());
    }
    // An error page would otherwise reach the XML parser and be reported as bad rate data instead
    // of by its status.
    if (response.status < 200 || response.status >= 300)
        throw RateFeedError("Rate provider answered with HTTP status " + std::to_string(response.status) + ".");
    try {
        return tallyo::rate_set_of(tallyo::parse_ecb_rates(QByteArray::fromStdString(response.body)),
                                   QDateTime::currentDateTimeUtc());
    } catch (const tallyo::CalculationError& error) {
        throw RateFeedError(error.what());
    }
}

}  // namespace cvn::calc
