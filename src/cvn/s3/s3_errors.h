// Failures of the S3 client. Callers branch on the type and its fields, never
// on what(). No text here ever holds an Authorization header, a signature, a
// secret key or a session token: service texts pass through redact() first.
#pragma once

#include "cvn/errors.h"

#include <string>
#include <string_view>
#include <vector>

namespace cvn::s3 {

// Base of every failure the client raises but a cancel; what() is one
// sentence for the user.
class S3Error : public OperationError {
public:
    using OperationError::OperationError;
};

// The service answered with an error (or a 200 answer carrying an <Error>).
class ServiceError : public S3Error {
public:
    ServiceError(std::string operation, int http_status, std::string code, std::string message,
                 std::string request_id);

    const std::string& operation() const { return operation_; }
    int http_status() const { return http_status_; }
    const std::string& code() const { return code_; }
    const std::string& service_message() const { return service_message_; }
    const std::string& request_id() const { return request_id_; }

    // The service refused a condition (If-Match, If-None-Match, x-amz-copy-source-if-match).
    bool is_precondition_failure() const;
    // No such object, key, version or upload.
    bool is_not_found() const;

private:
    std::string operation_;
    int http_status_;
    std::string code_;
    std::string service_message_;
    std::string request_id_;
};

// One key that DeleteObjects did not delete.
struct DeleteFailure {
    std::string key{};
    std::string version_id{};
    std::string code{};
    std::string message{};
};

// A 200 DeleteObjects answer that lists per-key errors. code() is the first key's code.
class DeleteObjectsError : public ServiceError {
public:
    DeleteObjectsError(std::vector<DeleteFailure> failures, std::string request_id);
    const std::vector<DeleteFailure>& failures() const { return failures_; }

private:
    std::vector<DeleteFailure> failures_;
};

enum class TransportErrorKind { dns, connect, connect_timeout, read_timeout, closed, proxy, tls, other };

std::string_view transport_error_kind_name(TransportErrorKind kind);

// The service could not be reached, or the connection failed before an answer was complete.
class TransportError : public S3Error {
public:
    TransportError(std::string operation, TransportErrorKind kind, std::string detail);

    const std::string& operation() const { return operation_; }
    TransportErrorKind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    // False for failures that another try cannot mend (a certificate that does not verify).
    bool is_retryable() const;

private:
    std::string operation_;
    TransportErrorKind kind_;
    std::string detail_;
};

// The caller cancelled the transfer; nothing is retried after it. The one
// cancel type of every transfer, the engine's too: a cancel, not a failure,
// so a job ending on it ends as cancelled. what() says what was kept.
class TransferCancelled : public CancelledError {
public:
    // "The transfer was cancelled."
    TransferCancelled();
    explicit TransferCancelled(const QString& message);
};

// A cancelled multipart upload whose abort did not go through: the in-flight
// journal keeps it, and the next start aborts it.
class UploadLeftOpen : public TransferCancelled {
public:
    // "Cancelled. The upload could not be removed from the server; …"
    UploadLeftOpen();
};

// A local file of a managed transfer could not be read or written.
class LocalFileError : public S3Error {
public:
    LocalFileError(std::string path, int error_number);
    const std::string& path() const { return path_; }
    int error_number() const { return error_number_; }

private:
    std::string path_;
    int error_number_;
};

// True for failures that mean the service is unreachable (every TransportError).
bool is_connection_error(const std::exception& error);
// A ServiceError naming no such object, key, version or upload.
bool is_not_found(const std::exception& error);
// A ServiceError refusing a condition: the object is no longer the one asked for.
bool is_precondition_failure(const std::exception& error);

// Replaces every occurrence of the given secrets, and anything that looks like a
// signature or credential scope, in a text that came from outside.
std::string redact(std::string text, const std::vector<std::string>& secrets);

}  // namespace cvn::s3
