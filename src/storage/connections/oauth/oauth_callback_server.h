// The loopback address the browser returns to after a sign-in. It answers
// only on 127.0.0.1 and accepts one callback: the first that carries exactly
// our state. Everything else gets a fixed 400 and the wait goes on. No log.
#pragma once

#include "storage/connections/oauth/oauth_callback_request.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace cvn {

// The port registered as Dropbox's redirect; the other drives take a free one.
inline constexpr quint16 DROPBOX_REDIRECT_PORT = 53682;

inline constexpr char CALLBACK_ACCEPTED[] = "Return to Corvane.";
inline constexpr char CALLBACK_REFUSED[] = "Invalid authorization callback.";

// A request head larger than this is refused unread.
inline constexpr std::size_t CALLBACK_HEAD_LIMIT = 8192;
// A connection that has not sent its whole head by then is closed unanswered.
inline constexpr std::chrono::milliseconds CALLBACK_CONNECTION_DEADLINE{10000};
// The longest the server waits before it looks at the cancel again.
inline constexpr std::chrono::milliseconds CALLBACK_POLL_INTERVAL{250};

class OAuthCallbackServer {
public:
    // Listens on 127.0.0.1:`port`, 0 for one the system picks. Throws
    // std::system_error when the port cannot be had (taken by another program).
    OAuthCallbackServer(QString state, quint16 port = 0);
    ~OAuthCallbackServer();
    OAuthCallbackServer(const OAuthCallbackServer&) = delete;
    OAuthCallbackServer& operator=(const OAuthCallbackServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>/callback"
    QString redirect_uri() const;

    // Serves on the calling thread until the valid callback came (returned),
    // `cancelled` says true or `deadline` passed (none). `cancelled` is asked
    // at least every CALLBACK_POLL_INTERVAL. The server is closed afterwards
    // whatever the end: a second callback reaches nobody.
    std::optional<AuthorizationCallback> wait(const std::function<bool()>& cancelled,
                                              std::chrono::steady_clock::time_point deadline);
    void close();

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn
