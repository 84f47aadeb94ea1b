// One SigV4-signed request to a loopback S3 test server over libcurl, for tests of
// the server itself (its faults and checks). It signs with the server's own signer,
// so it proves nothing about signing: the boto3 check and the client's tests do that.
#pragma once

#include "support/s3/s3_test_wire.h"

#include <string>

namespace cvn::test {

class S3TestServer;

struct RawAnswer {
    int curl_code = 0;    // CURLcode; 0 when the exchange completed
    long status = 0;      // 0 when no answer arrived
    std::string headers;  // the header block as received
    std::string body;     // what arrived of the body
};

// `target` is the path and query as sent, e.g. "/bucket/key?versionId=v1".
RawAnswer signed_request(const S3TestServer& server, const std::string& method, const std::string& target,
                         const s3::Fields& headers = {}, const std::string& body = {});

}  // namespace cvn::test
