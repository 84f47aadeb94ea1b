// A throw-away certificate authority and a server certificate it signed, for the
// loopback HTTPS servers of the tests: clients are given ca_file() explicitly and
// keep verifying peers.
#pragma once

#include <string>

namespace cvn::test {

class TestCertificates {
public:
    // Writes "ca.pem", "server.pem" and "server-key.pem" into `folder` (which must exist).
    // The server certificate names "localhost", 127.0.0.1 and the cloud hosts the
    // tests pin to loopback. Throws std::runtime_error.
    explicit TestCertificates(const std::string& folder);

    const std::string& ca_file() const { return ca_file_; }
    const std::string& certificate_file() const { return certificate_file_; }
    const std::string& key_file() const { return key_file_; }

private:
    std::string ca_file_;
    std::string certificate_file_;
    std::string key_file_;
};

}  // namespace cvn::test
