// A failure of a named connection: a user message and the status word the
// connection takes from it.
#pragma once

#include "cvn/errors.h"

#include <QString>

namespace cvn {

// The status words of a named connection.
inline constexpr char STATUS_CONNECTED[] = "Connected";
inline constexpr char STATUS_DISCONNECTED[] = "Disconnected";
inline constexpr char STATUS_SIGN_IN_REQUIRED[] = "Sign-in required";
inline constexpr char STATUS_OFFLINE[] = "Offline";

// What the service said of a failed request, for a caller that acts on it (a
// missing file tried again, a changed one refused); never shown.
enum class ServiceFault {
    other,
    // The object, its bucket or its version is not there.
    not_found,
    // A condition of the request (the version it was bound to) no longer holds.
    precondition_failed,
};

class ConnectionError : public OperationError {
public:
    explicit ConnectionError(const QString& message, const QString& status = QString::fromLatin1(STATUS_OFFLINE),
                             ServiceFault fault = ServiceFault::other)
        : OperationError(message)
        , status_(status)
        , fault_(fault)
    {
    }
    const QString& status() const { return status_; }
    ServiceFault fault() const { return fault_; }

private:
    QString status_;
    ServiceFault fault_;
};

// A connection disconnected or removed while it was in use, or asked for after.
inline QString disconnected_message()
{
    return QStringLiteral("This cloud is disconnected. Use Settings → Reconnect cloud to connect again.");
}

}  // namespace cvn
