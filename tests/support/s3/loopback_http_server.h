// An HTTP(S) server on 127.0.0.1 for test servers: httplib parses requests and writes
// answers, while this class owns the sockets. That gives handlers what httplib's own
// loop hides: the request head exactly as sent (httplib 0.11 percent-decodes header
// values), and a way to drop the connection of the request being handled.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

namespace cvn::test {

class TestCertificates;

class LoopbackHttpServer {
public:
    // Listens on `port`, or on a free one for 0; with certificates, speaks TLS.
    // Throws std::runtime_error.
    explicit LoopbackHttpServer(const TestCertificates* certificates = nullptr, int port = 0);
    // Closes every connection and joins its thread.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Register handlers here before start().
    httplib::Server& routes();
    void start();
    int port() const;

    // Inside a handler: the request line and headers as received, up to the empty line.
    static std::string current_head();
    // Inside a handler: shuts the connection down; nothing more reaches the client.
    static void drop_current_connection();

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::test
