/*
 * Builds the exceptions of the S3 client and sorts caught ones into the cases callers branch on.
 * The sentence helpers put together the text for what() while the S3Error base is being
 * constructed; the same strings are then moved into fields for code to test. The free predicates
 * take a std::exception, find its real type with dynamic_cast and leave the decision to the
 * ServiceError methods. The constructors do not scrub their input, so text from outside has to go
 * through redact() before an exception is built.
 */
#include "cvn/s3/s3_errors.h"

#include "cvn/platform/system_failure.h"

#include <QRegularExpression>
#include <QString>

namespace cvn::s3 {
namespace {

// Empty parts vanish together with their punctuation. With all of them the sentence reads like "S3
// GetObject failed with HTTP 404 (NoSuchKey): No such key [request id 7F]".
QString service_sentence(const std::string& operation, int status, const std::string& code,
                         const std::string& message, const std::string& request_id)
{
    QString text = QStringLiteral("S3 %1 failed with HTTP %2")
                       .arg(QString::fromStdString(operation))
                       .arg(status);
    if (!code.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(code));
    if (!message.empty())
        text += QStringLiteral(": %1").arg(QString::fromStdString(message));
    if (!request_id.empty())
        text += QStringLiteral(" [request id %1]").arg(QString::fromStdString(request_id));
    return text;
}

QString transport_sentence(const std::string& operation, TransportErrorKind kind, const std::string& detail)
{
    // Indexed by the numeric value of TransportErrorKind, so the order must match the enum:
    // read_timeout is 3 and picks "no data arrived in time". A new kind needs its entry at the
    // same position, or sentences shift or the index runs past the end.
    static const char* const what_happened[] = {
        "the host name could not be resolved",  // dns
        "the connection was refused or the host is unreachable",  // connect
        "the connection timed out",  // connect_timeout
        "no data arrived in time",  // read_timeout
        "the connection closed early",  // closed
        "the proxy failed",  // proxy
        "the secure connection failed",  // tls
        "the transfer failed",  // other
    };
    QString text = QStringLiteral("Could not reach the storage service for %1: %2")
                       .arg(QString::fromStdString(operation),
                            QString::fromLatin1(what_happened[static_cast<int>(kind)]));
    if (!detail.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(detail));
    return text;
}

QString list_failures(const std::vector<DeleteFailure>& failures)
{
    QString text = QStringLiteral("S3 DeleteObjects could not delete %1 of the keys").arg(failures.size());
    if (!failures.empty()) {
        const DeleteFailure& first = failures.front();
        // Both values go in through one arg() call, which fills the places in a single pass; a key
        // that itself contains "%2" is therefore left as it is.
        text += QStringLiteral("; the first, \"%1\", failed with %2")
                    .arg(QString::fromStdString(first.key), QString::fromStdString(first.code));
        if (!first.message.empty())
            text += QStringLiteral(": %1").arg(QString::fromStdString(first.message));
    }
    return text;
}

}  // namespace

// The base is initialised before the members, so the sentence is built while the parameters still
// hold their text; the moves come after it.
ServiceError::ServiceError(std::string operation, int http_status, std::string code, std::string message,
                           std::string request_id)
    : S3Error(service_sentence(operation, http_status, code, message, request_id))
    , operation_(std::move(operation))
    , http_status_(http_status)
    , code_(std::move(code))
    , service_message_(std::move(message))
    , request_id_(std::move(request_id))
{
}

bool ServiceError::is_precondition_failure() const
{
    // The codes are needed beside the status because S3 sends ConditionalRequestConflict with 409,
    // not 412.
    return http_status_ == 412 || code_ == "PreconditionFailed" || code_ == "ConditionalRequestConflict";
}

bool ServiceError::is_not_found() const
{
    // A HEAD answer has no body to carry a code, so there the status decides. A DeleteObjectsError
    // always has status 200, so there the code of its first key decides.
    return http_status_ == 404 || code_ == "NoSuchKey" || code_ == "NotFound" || code_ == "NoSuchVersion"
        || code_ == "NoSuchUpload";
}

// The failures are read for the code and the message in the base initialiser and moved into the
// member only afterwards. The empty check guards front(), which is undefined on an empty vector.
DeleteObjectsError::DeleteObjectsError(std::vector<DeleteFailure> failures, std::string request_id)
    : ServiceError("DeleteObjects", 200, failures.empty() ? std::string() : failures.front().code,
                   list_failures(failures).toStdString(), std::move(request_id))
    , failures_(std::move(failures))
{
}

std::string_view transport_error_kind_name(TransportErrorKind kind)
{
    switch (kind) {
    case TransportErrorKind::dns: return "dns";
    case TransportErrorKind::connect: return "connect";
    case TransportErrorKind::connect_timeout: return "connect time-out";
    case TransportErrorKind::read_timeout: return "read time-out";
    case TransportErrorKind::closed: return "closed";
    case TransportErrorKind::proxy: return "proxy";
    case TransportErrorKind::tls: return "tls";
    case TransportErrorKind::other: return "other";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind lacks a case.
    return "other";
}

TransportError::TransportError(std::string operation, TransportErrorKind kind, std::string detail)
    : S3Error(transport_sentence(operation, kind, detail))
    , operation_(std::move(operation))
    , kind_(kind)
    , detail_(std::move(detail))
{
}

bool TransportError::is_retryable() const
{
    // All kinds but tls count as worth another try, including proxy and other.
    return kind_ != TransportErrorKind::tls;
}

TransferCancelled::TransferCancelled()
    : TransferCancelled(QStringLiteral("The transfer was cancelled."))
{
}

TransferCancelled::TransferCancelled(const QString& message)
    : CancelledError(message)
{
}

// Derives from TransferCancelled, so a handler that treats this case differently must come before
// the one for the base type.
UploadLeftOpen::UploadLeftOpen()
    : TransferCancelled(QStringLiteral("Cancelled. The upload could not be removed from the server; Corvane will "
                                       "try again at the next start."))
{
}

LocalFileError::LocalFileError(std::string path, int error_number)
    : S3Error(QStringLiteral("Could not use the local file \"%1\": %2")
                  .arg(QString::fromStdString(path), platform::system_error_text(error_number)))
    , path_(std::move(path))
    , error_number_(error_number)
{
}

bool is_connection_error(const std::exception& error)
{
    // The pointer form of the cast gives null for other types instead of throwing. A cancel is not
    // a TransportError and so gives false.
    return dynamic_cast<const TransportError*>(&error) != nullptr;
}

bool is_not_found(const std::exception& error)
{
    const auto* service = dynamic_cast<const ServiceError*>(&error);
    return service && service->is_not_found();
}

bool is_precondition_failure(const std::exception& error)
{
    const auto* service = dynamic_cast<const ServiceError*>(&error);
    return service && service->is_precondition_failure();
}

// Works in two passes: first the known secrets, wherever they stand, then text that has the shape
// of a credential even if its value is not in the list.
std::string redact(std::string text, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets) {
        // An empty string is found at every position, so without this skip the replacing loop
        // would insert text without end.
        if (secret.empty())
            continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "[redacted]");
    }
    // Compiled once and kept. Authorization headers and AWS4-HMAC-SHA256 strings are cut to the
    // end of the line, while signatures and credentials stop at a space, '&' or ',':
    // "x-amz-signature=ab12&part=1" becomes "[redacted]&part=1".
    static const QRegularExpression credentials(
        QStringLiteral("(authorization\\s*:[^\\r\\n]*|x-amz-security-token\\s*[:=][^\\s&]*"
                       "|(x-amz-)?signature=[^\\s&,]*|(x-amz-)?credential=[^\\s&,]*|AWS4-HMAC-SHA256[^\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString scrubbed = QString::fromStdString(text);
    scrubbed.replace(credentials, QStringLiteral("[redacted]"));
    return scrubbed.toStdString();
}

}  // namespace cvn::s3
