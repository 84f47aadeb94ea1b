/*
 * Runs a small single-threaded HTTP server that waits for one sign-in callback. The constructor
 * binds the listener; wait() then repeats rounds of poll, expiry, reading and accepting until a
 * callback is accepted, the caller cancels or the deadline passes. Each connection collects its
 * own request head across rounds, and the sockets are non-blocking, so a slow client cannot hold
 * up the others. The accepted callback is stored in the shared Members and handed out once, after
 * all sockets are closed.
 */
#include "storage/connections/oauth/oauth_callback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace cvn {
namespace {

using Clock = std::chrono::steady_clock;

// Enough for a browser's speculative connections and some noise; past it the
// oldest connection goes, so new ones are never turned away.
constexpr std::size_t MAX_CONNECTIONS = 256;
// Accepted per round, so a flood of connections cannot starve the cancel check.
constexpr int ACCEPTS_PER_ROUND = 64;
// Bounds the reading after an answer, so a client that keeps sending cannot hold the thread.
constexpr std::size_t DRAIN_LIMIT = 65536;

// Reads errno, so it must be called before anything else that could change it.
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string answer(bool accepted)
{
    const std::string body = accepted ? CALLBACK_ACCEPTED : CALLBACK_REFUSED;
    return std::string(accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n")
        + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct OAuthCallbackServer::Members {
    // Has no destructor that closes the descriptor: whatever removes an entry from the list must
    // close its fd as well.
    struct Connection {
        int fd = -1;
        std::string head;
        Clock::time_point deadline;
    };
    enum class Progress { waiting, finished, accepted };

    QString state;
    int listener = -1;
    quint16 port = 0;
    std::vector<Connection> connections;
    std::optional<AuthorizationCallback> callback;

    // Stops at the first failed accept, which on the non-blocking listener usually means the queue
    // is empty. Connections left over after the last pass are picked up in the next round.
    void accept_new()
    {
        for (int round = 0; round < ACCEPTS_PER_ROUND; ++round) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (connections.size() >= MAX_CONNECTIONS) {
                ::close(connections.front().fd);
                // New entries go to the back, so the front is the oldest.
                connections.erase(connections.begin());
            }
            // The deadline is fixed at accept and not extended by later bytes, so a client sending
            // one byte at a time is still dropped.
            connections.push_back({fd, {}, Clock::now() + CALLBACK_CONNECTION_DEADLINE});
        }
    }

    // Reads what arrived; answers once the head is whole or too long.
    Progress serve(Connection& connection)
    {
        char buffer[4096];
        while (connection.head.size() <= CALLBACK_HEAD_LIMIT) {
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (got == 0)
                return Progress::finished;
            // No data yet is the normal end of a read here; the partial head stays in the
            // connection until a later round.
            if (got < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Progress::waiting
                                                                                  : Progress::finished;
            connection.head.append(buffer, std::size_t(got));
            // The whole head is searched after each read because the blank line may be split
            // between two of them.
            const std::size_t end = connection.head.find("\r\n\r\n");
            // The four bytes of the blank line count towards the limit: one that starts at 8188
            // ends at 8192 and fits, one at 8189 is refused.
            if (end != std::string::npos && end + 4 <= CALLBACK_HEAD_LIMIT) {
                callback = valid_callback(std::string_view(connection.head).substr(0, end), state);
                reply(connection.fd, callback.has_value());
                return callback ? Progress::accepted : Progress::finished;
            }
        }
        reply(connection.fd, false);
        return Progress::finished;
    }

    static void reply(int fd, bool accepted)
    {
        const std::string text = answer(accepted);
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end
            // the process. A failed send only costs the browser its page; the callback is already
            // stored.
            const ssize_t put = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += std::size_t(put);
        }
        // Unread bytes at close would reset the connection before the answer is read.
        char scratch[4096];
        std::size_t drained = 0;
        while (drained < DRAIN_LIMIT) {
            const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
            if (got <= 0)
                break;
            drained += std::size_t(got);
        }
        ::shutdown(fd, SHUT_WR);
    }

    // Resets the list and the listener, so a second call finds nothing to close. A descriptor
    // closed twice could by then belong to another part of the process.
    void close_all()
    {
        for (const Connection& connection : connections)
            ::close(connection.fd);
        connections.clear();
        if (listener >= 0)
            ::close(listener);
        listener = -1;
    }

    std::chrono::milliseconds next_wait(Clock::time_point deadline) const
    {
        Clock::time_point until = std::min(deadline, Clock::now() + CALLBACK_POLL_INTERVAL);
        for (const Connection& connection : connections)
            until = std::min(until, connection.deadline);
        // Rounded up, since 0.4 ms cut to 0 would make poll return at once and spin until the
        // deadline. A time already past is raised to 0, because poll takes a negative timeout as
        // endless.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        return std::max(left, std::chrono::milliseconds(0));
    }

    void drop_expired()
    {
        const Clock::time_point now = Clock::now();
        std::erase_if(connections, [now](const Connection& connection) {
            if (connection.deadline > now)
                return false;
            ::close(connection.fd);
            return true;
        });
    }

    // One round: waits at most until the next deadline, then serves what came.
    bool round(Clock::time_point deadline)
    {
        // Index 0 is the listener and the connections follow. This is a snapshot: the list itself
        // may shrink before the results are read.
        std::vector<pollfd> watched;
        watched.push_back({listener, POLLIN, 0});
        for (const Connection& connection : connections)
            watched.push_back({connection.fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), int(next_wait(deadline).count()));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        // Runs even when poll reported nothing, since a silent connection's deadline is what may
        // have ended the wait.
        drop_expired();
        if (ready <= 0)
            return false;
        // Connections first: those accepted now have not been polled yet.
        std::vector<int> finished;
        for (std::size_t index = 1; index < watched.size(); ++index) {
            if (watched[index].revents == 0)
                continue;
            // Looked up by descriptor because expiry may have shifted the positions. Descriptors
            // closed in this round cannot be reused by a new connection yet, as accepting comes
            // last.
            const auto found = std::find_if(connections.begin(), connections.end(),
                                            [&](const Connection& c) { return c.fd == watched[index].fd; });
            if (found == connections.end())
                continue;
            const Progress progress = serve(*found);
            // The accepted connection and the others stay in the list; wait() closes them all.
            if (progress == Progress::accepted)
                return true;
            if (progress == Progress::finished)
                finished.push_back(found->fd);
        }
        // Finished connections are removed only after the loop, so serving does not alter the list
        // being searched.
        std::erase_if(connections, [&](const Connection& connection) {
            if (std::find(finished.begin(), finished.end(), connection.fd) == finished.end())
                return false;
            ::close(connection.fd);
            return true;
        });
        if (watched.front().revents != 0)
            accept_new();
        return false;
    }
};

OAuthCallbackServer::OAuthCallbackServer(QString state, quint16 port)
    : m_(std::make_unique<Members>())
{
    m_->state = std::move(state);
    m_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_->listener < 0)
        fail("socket");
    // A port whose last sign-in left connections in TIME_WAIT is free again;
    // one another program listens on stays refused.
    const int reuse = 1;
    ::setsockopt(m_->listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(m_->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_->listener, SOMAXCONN) != 0
        || ::getsockname(m_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Closing may overwrite errno, so the cause is saved first. The cleanup has to happen here
        // because the destructor does not run for an object whose constructor throws.
        const int error = errno;
        m_->close_all();
        errno = error;
        fail("loopback listener");
    }
    // getsockname has filled in the port actually bound, which differs from the argument when that
    // was 0.
    m_->port = ntohs(address.sin_port);
}

OAuthCallbackServer::~OAuthCallbackServer()
{
    close();
}

quint16 OAuthCallbackServer::port() const
{
    return m_->port;
}

QString OAuthCallbackServer::redirect_uri() const
{
    return QStringLiteral("http://127.0.0.1:%1/callback").arg(m_->port);
}

std::optional<AuthorizationCallback> OAuthCallbackServer::wait(const std::function<bool()>& cancelled,
                                                               Clock::time_point deadline)
{
    // A closed server has listener -1, so a wait after close() returns nothing at once.
    while (m_->listener >= 0 && !(cancelled && cancelled()) && Clock::now() < deadline) {
        if (m_->round(deadline))
            break;
    }
    close();
    // Moves the result out, so a further call cannot return the same callback again.
    return std::exchange(m_->callback, std::nullopt);
}

void OAuthCallbackServer::close()
{
    m_->close_all();
}

}  // namespace cvn
