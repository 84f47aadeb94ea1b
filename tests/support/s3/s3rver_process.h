// s3rver (the npm S3 test server, pinned in tests/support/s3rver) as a child process
// on loopback, for tests that prove the client speaks the wire format of a server
// we did not write. It ignores conditional headers and has no versions or abort.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cvn::test {

class S3rverProcess {
public:
    // Starts s3rver on 127.0.0.1 on a free port with a fresh directory, with these
    // buckets, and returns once it accepts connections. Throws std::runtime_error with
    // the reason (node or the npm package missing, s3rver's own output) when it cannot.
    explicit S3rverProcess(const std::vector<std::string>& buckets = {});
    // Stops s3rver and everything it started (its process group).
    ~S3rverProcess();
    S3rverProcess(const S3rverProcess&) = delete;
    S3rverProcess& operator=(const S3rverProcess&) = delete;

    std::string endpoint() const;  // "http://127.0.0.1:<port>"
    int port() const;
    // s3rver accepts this pair (its default account).
    std::string key_id() const { return "S3RVER"; }
    std::string secret() const { return "S3RVER"; }
    std::string region() const { return "us-east-1"; }
    // Where s3rver keeps the objects; removed with the process.
    std::string directory() const;

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

// Starts s3rver with these buckets, or returns null with the reason in
// `failure`, for the test to QVERIFY2 on.
std::unique_ptr<S3rverProcess> started_s3rver(const std::vector<std::string>& buckets, std::string& failure);

}  // namespace cvn::test
