#include "support/s3/loopback_http_server.h"

#include "support/s3/test_certificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace cvn::test {

// Named rather than anonymous: the server's members hold them, and a build
// that compiles sources in batches would otherwise warn about that.
namespace loopback_server {

// Exposes the request loop that httplib's own listener keeps to itself.
class RequestProcessor : public httplib::Server {
public:
    using httplib::Server::process_request;
    // Answers with bodies stop when this is invalid, as they do when httplib stops.
    void mark_running(int socket) { svr_sock_ = socket; }
};

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

}  // namespace loopback_server

namespace {

constexpr int LISTEN_BACKLOG = 128;
constexpr int IDLE_LIMIT_MS = 60000;   // a silent client is dropped after this
constexpr int POLL_SLICE_MS = 100;     // how often waits look at the stop flag
constexpr std::size_t READ_BUFFER = 64 * 1024;
constexpr std::string_view HEAD_END = "\r\n\r\n";

// Leaves `ip` and `port` as they were when the socket has no such address, for example after the
// peer has gone.
void address_of(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                            : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    if (result != 0)
        return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

// One accepted connection, plain or TLS, with a read buffer and a record of the
// current request's head.
class Connection : public httplib::Stream {
public:
    // Takes over `fd` and `ssl`, which the destructor releases; `ssl` is null for plain HTTP.
    // `stopping` must outlive the connection.
    Connection(int fd, SSL* ssl, const std::atomic<bool>& stopping)
        : fd_(fd)
        , ssl_(ssl)
        , stopping_(stopping)
    {
    }

    ~Connection() override
    {
        // TLS still writes its goodbye through the socket, so it is ended before the descriptor
        // closes.
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }

    // Waits for the next request; false when the client left, went silent or the server stops.
    bool next_request()
    {
        head_.clear();
        head_complete_ = false;
        // A client may send its next request together with the last one. Those bytes have already
        // left the socket, so poll would not report them and the buffers are checked first.
        return start_ < end_ || (ssl_ && SSL_pending(ssl_) > 0) || wait_readable();
    }

    const std::string& head() const { return head_; }
    // Shuts down without closing: the descriptor number stays taken until the destructor, so no
    // new socket can get it meanwhile.
    void drop() { ::shutdown(fd_, SHUT_RDWR); }

    bool is_readable() const override { return start_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }
    bool is_writable() const override
    {
        // This wait does not look at the stop flag; the server's destructor ends it by shutting
        // the socket down, which poll reports as POLLHUP.
        pollfd entry{fd_, POLLOUT, 0};
        return ::poll(&entry, 1, IDLE_LIMIT_MS) > 0 && !(entry.revents & (POLLERR | POLLHUP));
    }

    // Hands out at most what is buffered: with 10 bytes left, a call for 4096 returns 10. A closed
    // peer, a timeout and an error all give -1.
    ssize_t read(char* ptr, std::size_t size) override
    {
        if (start_ == end_ && !fill())
            return -1;
        const std::size_t n = std::min(size, end_ - start_);
        std::copy(buffer_.data() + start_, buffer_.data() + start_ + n, ptr);
        start_ += n;
        record(ptr, n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override
    {
        std::size_t sent = 0;
        while (sent < size) {
            if (!is_writable())
                return -1;
            // One call may send only a part: if 60000 of 100000 bytes go out, the loop goes on at
            // offset 60000. MSG_NOSIGNAL turns a send to a departed client into an error instead
            // of a SIGPIPE that would end the process.
            const ssize_t n = ssl_ ? SSL_write(ssl_, ptr + sent, static_cast<int>(size - sent))
                                   : ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    // Up to 600 polls of 100 ms make the 60 s limit, so a stop is noticed within about one slice.
    // A closed peer also counts as ready; the read that follows finds the end.
    bool wait_readable()
    {
        for (int waited = 0; waited < IDLE_LIMIT_MS && !stopping_; waited += POLL_SLICE_MS) {
            pollfd entry{fd_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, POLL_SLICE_MS);
            if (ready < 0)
                return false;
            if (ready > 0)
                return true;
        }
        return false;
    }

    bool fill()
    {
        // Bytes that OpenSSL has already decrypted are invisible to poll, so waiting for the
        // socket could stall with data at hand.
        if (!(ssl_ && SSL_pending(ssl_) > 0) && !wait_readable())
            return false;
        const ssize_t n = ssl_ ? SSL_read(ssl_, buffer_.data(), static_cast<int>(buffer_.size()))
                               : ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (n <= 0)
            return false;
        // The new data overwrites the buffer from its start, so fill() may run only when
        // everything before was read.
        start_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }

    void record(const char* data, std::size_t size)
    {
        if (head_complete_)
            return;
        head_.append(data, size);
        // The whole head is searched because its end may arrive split over two reads. Body bytes
        // are cut off: in "GET / HTTP/1.1\r\n\r\nabc" the end is found at 14, so 18 characters
        // stay.
        if (head_.find(HEAD_END) != std::string::npos) {
            head_.resize(head_.find(HEAD_END) + HEAD_END.size());
            head_complete_ = true;
        }
    }

    int fd_;
    SSL* ssl_;
    const std::atomic<bool>& stopping_;
    std::vector<char> buffer_ = std::vector<char>(READ_BUFFER);
    // The unread bytes are those from `start_` up to, not including, `end_`.
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::string head_;
    bool head_complete_ = false;
};

// Set by serve() for its worker thread only; on other threads it stays null.
thread_local Connection* current_connection = nullptr;


}  // namespace

struct LoopbackHttpServer::Members {
    loopback_server::RequestProcessor processor;
    std::unique_ptr<SSL_CTX, loopback_server::SslContextFree> tls;
    int listen_fd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    // Guards both lists while the acceptor and the workers run.
    std::mutex connections_mutex;
    std::list<int> open_fds;
    // Finished threads stay listed until the destructor joins them.
    std::list<std::thread> workers;

    void accept_loop();
    void serve(int fd);
};

// Null `certificates` means plain HTTP; port 0 lets the system choose a free one.
LoopbackHttpServer::LoopbackHttpServer(const TestCertificates* certificates, int port)
    : m_(std::make_unique<Members>())
{
    if (certificates) {
        m_->tls.reset(SSL_CTX_new(TLS_server_method()));
        if (!m_->tls || SSL_CTX_use_certificate_chain_file(m_->tls.get(), certificates->certificate_file().c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(m_->tls.get(), certificates->key_file().c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("loopback server: cannot load its TLS certificate");
        SSL_CTX_set_min_proto_version(m_->tls.get(), TLS1_2_VERSION);
    }
    m_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof address;
    // A given port may still hold connections of an earlier server in TIME_WAIT.
    const int reuse = 1;
    if (m_->listen_fd >= 0)
        ::setsockopt(m_->listen_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // getsockname overwrites `address` with the bound one, so the port read from it below is the
    // real one even when 0 was asked for.
    if (m_->listen_fd < 0 || ::bind(m_->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_->listen_fd, LISTEN_BACKLOG) != 0
        || ::getsockname(m_->listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed by hand.
        if (m_->listen_fd >= 0)
            ::close(m_->listen_fd);
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    m_->port = ntohs(address.sin_port);
    m_->processor.mark_running(m_->listen_fd);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The order matters: the flag and the join end the acceptor, so the lists stop growing before
    // their sockets are shut down and their threads joined.
    m_->stopping = true;
    ::shutdown(m_->listen_fd, SHUT_RDWR);
    if (m_->acceptor.joinable())
        m_->acceptor.join();
    {
        // Workers take this mutex to leave the list, so it is released before they are joined;
        // holding it would deadlock.
        std::lock_guard lock(m_->connections_mutex);
        for (const int fd : m_->open_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // No new workers start once the acceptor is gone.
    for (auto& worker : m_->workers)
        worker.join();
    ::close(m_->listen_fd);
}

httplib::Server& LoopbackHttpServer::routes()
{
    return m_->processor;
}

void LoopbackHttpServer::start()
{
    // The socket listens since construction, so clients that connect earlier wait in the backlog.
    m_->acceptor = std::thread([members = m_.get()] { members->accept_loop(); });
}

int LoopbackHttpServer::port() const
{
    return m_->port;
}

// Gives an empty string outside a worker that is serving a connection.
std::string LoopbackHttpServer::current_head()
{
    return current_connection ? current_connection->head() : std::string();
}

void LoopbackHttpServer::drop_current_connection()
{
    if (current_connection)
        current_connection->drop();
}

void LoopbackHttpServer::Members::accept_loop()
{
    while (!stopping) {
        pollfd entry{listen_fd, POLLIN, 0};
        // The short poll lets the loop see the stop flag even when nobody connects.
        if (::poll(&entry, 1, POLL_SLICE_MS) <= 0)
            continue;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Small answers go out at once instead of waiting to be merged with later data.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(connections_mutex);
        if (stopping) {
            ::close(fd);
            break;
        }
        open_fds.push_back(fd);
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::Members::serve(int fd)
{
    SSL* ssl = nullptr;
    bool ready = true;
    if (tls) {
        ssl = SSL_new(tls.get());
        // The handshake runs on the worker, so a slow client does not hold up the acceptor. If it
        // fails, the request loop is skipped but the Connection below still cleans up.
        ready = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
        ERR_clear_error();
    }
    {
        Connection connection(fd, ssl, stopping);
        current_connection = &connection;
        while (ready && !stopping && connection.next_request()) {
            bool closed = false;
            // The `false` lets httplib keep the connection open, so several requests can follow on
            // it.
            if (!processor.process_request(connection, false, closed, nullptr) || closed)
                break;
        }
        current_connection = nullptr;
        // Declared after the connection, the lock is released before the socket closes. Leaving
        // the list first keeps the destructor from shutting down a descriptor number that has
        // since been reused.
        std::lock_guard lock(connections_mutex);
        open_fds.remove(fd);
    }  // the connection closes its socket here, after it left the list
}

}  // namespace cvn::test
