/*
 * Sets up the built-in account's S3 access: its transfer limits, its client, and the test that
 * tells connection trouble from other failures.
 */
#include "cvn/cloud/account_client.h"

#include "cvn/errors.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_transfers.h"

namespace cvn::cloud {

TransferLimits TransferLimits::built_in_account()
{
    // The values are matched to the fields by position, so their order matters.
    return {s3::MULTIPART_THRESHOLD, s3::TRANSFER_PART_SIZE, s3::TRANSFER_CONCURRENCY, s3::MAX_SINGLE_COPY_SIZE,
            s3::COPY_PART_SIZE};
}

std::shared_ptr<s3::S3Client> make_account_client(const AccountSettings& settings)
{
    // Incomplete settings end here with a message, before a client is created.
    if (!settings.configured())
        throw OperationError(QString::fromLatin1(INCOMPLETE_CONFIGURATION_MESSAGE));
    return s3::S3Client::create(s3::S3ClientSettings::built_in_account(
        settings.endpoint.toStdString(), settings.key_id.toStdString(), settings.app_key.toStdString()));
}

bool is_connection_error(const std::exception& error)
{
    // The pointer form of the cast gives null for other exception types, which then count as no
    // connection error.
    const auto* transport = dynamic_cast<const s3::TransportError*>(&error);
    if (!transport)
        return false;
    switch (transport->kind()) {
    case s3::TransportErrorKind::dns:
    case s3::TransportErrorKind::connect:
    case s3::TransportErrorKind::connect_timeout:
    case s3::TransportErrorKind::read_timeout:
    case s3::TransportErrorKind::closed:
    case s3::TransportErrorKind::proxy:
        return true;
    // A TLS failure is deliberately kept apart from an unreachable server.
    case s3::TransportErrorKind::tls:
    case s3::TransportErrorKind::other:
        return false;
    }
    return false;
}

}  // namespace cvn::cloud
