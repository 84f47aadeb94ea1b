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

class ConnectionError : public OperationError {
public:
    explicit ConnectionError(const QString& message, const QString& status = QString::fromLatin1(STATUS_OFFLINE))
        : OperationError(message)
        , status_(status)
    {
    }
    const QString& status() const { return status_; }

private:
    QString status_;
};

// A connection disconnected or removed while it was in use, or asked for after.
inline QString disconnected_message()
{
    return QStringLiteral("This cloud is disconnected. Use Settings → Reconnect cloud to connect again.");
}

}  // namespace cvn
