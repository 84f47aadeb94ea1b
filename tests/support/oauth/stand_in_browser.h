// A browser for sign-in tests: the opener it makes returns at once, and a thread
// of its own then visits the authorization page on the OAuth test servers
// (trusting their CA) and brings the answer back to the client's loopback
// callback, as a user who signs in, declines or does nothing would.
#pragma once

#include "storage/connections/oauth/oauth_options.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cvn::test {

class OAuthTestServers;

class StandInBrowser {
public:
    enum class Mode {
        follow,  // signs in: the authorization page's redirect is followed to the callback
        // declines: the callback gets the state and error=access_denied, no code
        decline,
        // first a wrong state, a repeated state and another path, then the right callback
        wrong_callbacks_first,
        twice,   // the right callback two times in quick succession
        never,   // opens, but nobody signs in
        unavailable,  // no browser: the opener throws the client's browser failure
    };

    // An answer the client's loopback server gave.
    struct CallbackAnswer {
        std::string target;  // path and query sent
        int status = 0;      // 0 when no answer came (the client had stopped listening)
        std::string body;
    };

    StandInBrowser(const OAuthTestServers& servers, Mode mode);
    // Joins the visits still going on.
    ~StandInBrowser();
    StandInBrowser(const StandInBrowser&) = delete;
    StandInBrowser& operator=(const StandInBrowser&) = delete;

    // The opener to give the client; it must not outlive this browser.
    BrowserOpener opener();

    std::vector<QString> opened_urls() const;
    std::vector<CallbackAnswer> callback_answers() const;
    // The browser's own trouble (the authorization page did not redirect), "" when none.
    std::string problem() const;
    // Waits until every visit started so far is over; false on time-out.
    bool wait_done(std::chrono::milliseconds timeout) const;

private:
    void open(const QString& url);
    void visit(QString url);
    // The authorization page's redirect target, "" when it did not redirect.
    std::string authorization_redirect(const QString& url);
    void call_back(const std::string& callback_url);
    void note_problem(const std::string& text);

    std::string ca_file_;
    int servers_port_;
    Mode mode_;
    mutable std::mutex mutex_;
    mutable std::condition_variable done_signal_;
    int running_ = 0;
    std::vector<QString> opened_;
    std::vector<CallbackAnswer> answers_;
    std::string problem_;
    std::vector<std::thread> visits_;
};

}  // namespace cvn::test
