// The object-storage client of the built-in account, and how its failures are
// told apart.
#pragma once

#include "cvn/cloud/account_settings.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace cvn::s3 {
class S3Client;
}

namespace cvn::cloud {

// How the built-in account moves large objects: files above 8 MiB in parts
// of 8 MiB, 4 at a time; copies above CopyObject's 5 GiB limit as multipart
// copies of 512 MiB parts.
struct TransferLimits {
    std::uint64_t multipart_threshold;
    std::uint64_t part_size;
    int concurrency;
    std::uint64_t single_copy_limit;
    std::uint64_t copy_part_size;

    static TransferLimits built_in_account();
};

// A client on the account's endpoint and keys: path-style, 5 attempts per
// request, up to 16 pooled connections, the system trust store (AWS_CA_BUNDLE
// overrides it; on Linux there are no other system roots to merge). Fails with
// "Halvorn configuration is incomplete. Check .env." when the endpoint, key id
// or secret key is missing. Sends nothing.
std::shared_ptr<s3::S3Client> make_account_client(const AccountSettings& settings);

// True when the service could not be reached: DNS, connection refused or
// unreachable, connect or read time-out, a connection closed early, a proxy
// failure. False for every other failure (refused credentials, missing
// objects, a certificate that does not verify, configuration), so that only an
// unreachable service sends the right pane to the offline backup.
bool is_connection_error(const std::exception& error);

}  // namespace cvn::cloud
