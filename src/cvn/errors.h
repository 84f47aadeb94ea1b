// The failures that carry a message for the user in what(). Callers branch on
// the type, never on the text.
#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace cvn {

// Base of every failure whose text is shown to the user as it stands.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// A refused value: a bad path, a malformed record, an out-of-range setting.
class ValueError : public UserError {
    using UserError::UserError;
};

// The operation is not allowed on this item ("Folder not allowed to be deleted").
class PermissionError : public UserError {
    using UserError::UserError;
};

// Something is already where the operation would put its result.
class AlreadyExistsError : public UserError {
    using UserError::UserError;
};

// A key that is not registered (an unknown location id).
class LookupError : public UserError {
    using UserError::UserError;
};

// Any other failure of an operation (the system's or a service's).
class OperationError : public UserError {
    using UserError::UserError;
};

// The user stopped the work; the text says what was kept. A job that ends on
// it ends as cancelled, whatever its text.
class CancelledError : public UserError {
    using UserError::UserError;
};

// A provider was asked for an operation it does not offer: a programming error,
// since callers ask `offers()` first.
class NotOfferedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace cvn
