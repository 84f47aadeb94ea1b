// What the OAuth drives of one store are given besides their settings: the
// services' addresses, how the browser is opened and how long a sign-in
// waits. The program uses the defaults; tests point them at loopback.
#pragma once

#include "storage/connections/oauth/oauth_endpoints.h"

#include <QString>

#include <chrono>
#include <functional>

namespace cvn {

// Opens the sign-in address; throws ConnectionError when no browser could be
// opened. Called on the signing-in thread.
using BrowserOpener = std::function<void(const QString& url)>;

struct OAuthOptions {
    OAuthEndpoints endpoints{};
    // None: the desktop's default browser.
    BrowserOpener open_browser{};
    // How long a sign-in waits for the browser's callback.
    std::chrono::milliseconds sign_in_wait{180000};
    // A request or download fails when no byte moves for this long.
    std::chrono::seconds idle_timeout{30};
    // A folder listing read over more pages, or holding more rows, than
    // this fails rather than following a service that never ends it. The
    // row bound keeps the largest pages from piling up millions; the page
    // bound, OneDrive's 200-item pages up to about the same count, keeps
    // small pages from taking minutes of requests.
    int listing_page_limit = 2000;
    qsizetype listing_row_limit = 250000;
};

}  // namespace cvn
