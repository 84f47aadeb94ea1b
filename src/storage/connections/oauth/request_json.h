// One JSON call to an OAuth service over the project's HTTP transport, its
// failures worded for the user: raw service texts never pass.
#pragma once

#include "storage/operation_context.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <variant>

namespace cvn {

namespace s3 {
class HttpTransport;
}

inline constexpr std::size_t MAX_JSON_RESPONSE_BYTES = 8388608;

inline constexpr char OAUTH_ACCESS_DENIED[] =
    "Cloud sign-in expired or access was denied. Reconnect and check app permissions.";
inline constexpr char OAUTH_SERVICE_FAILED[] = "The cloud service could not complete this request. Retry later.";
inline constexpr char OAUTH_UNREACHABLE[] = "Could not contact the cloud service. Check your connection and retry.";

using FormFields = QList<QPair<QString, QString>>;
using HeaderFields = QList<QPair<QString, QString>>;

// No body (a GET), a JSON body or form fields (a POST).
using JsonRequestBody = std::variant<std::monostate, QJsonObject, FormFields>;

// Form fields as "application/x-www-form-urlencoded" writes them: every byte
// but the unreserved ones percent-encoded, so a value stays one value.
QByteArray form_encoded(const FormFields& fields);

// Sends the request and returns the answer's JSON object. Redirects are
// answers like any error. Throws ConnectionError: 400, 401 and 403 with
// OAUTH_ACCESS_DENIED ("Sign-in required"), other error statuses with
// OAUTH_SERVICE_FAILED, no answer, more than MAX_JSON_RESPONSE_BYTES or no
// JSON object with OAUTH_UNREACHABLE (both "Offline"); OperationCancelled
// after a cancel through the context.
QJsonObject request_json(s3::HttpTransport& transport, const QString& url, const JsonRequestBody& body = {},
                         const HeaderFields& headers = {}, const OperationContext& context = {});

}  // namespace cvn
