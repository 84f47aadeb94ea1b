// errno values as failure kinds that callers can branch on, and the failure
// that carries one.
#pragma once

#include "cvn/errors.h"

#include <QString>

namespace cvn::platform {

enum class FailureKind {
    read_only,       // EROFS
    permission,      // EACCES, EPERM
    full,            // ENOSPC, EDQUOT
    exists,          // EEXIST
    missing,         // ENOENT
    not_a_folder,    // ENOTDIR
    is_a_folder,     // EISDIR
    not_empty,       // ENOTEMPTY
    cross_device,    // EXDEV
    busy,            // EBUSY, ETXTBSY
    name_too_long,   // ENAMETOOLONG
    other,
};

FailureKind failure_kind(int error_number);

// The system's text for an errno ("Permission denied"), always in English so
// that the messages do not depend on the machine's locale.
QString system_error_text(int error_number);

// A failed system call; what() is the user message, kind() the branch.
class SystemFailure : public OperationError {
public:
    SystemFailure(int error_number, const QString& message);

    // "Permission denied: '/data/a.txt'"
    static SystemFailure on_path(int error_number, const QString& path);
    // "Directory not empty: '/data/a' -> '/data/b'"
    static SystemFailure on_paths(int error_number, const QString& from, const QString& to);

    int error_number() const { return error_number_; }
    FailureKind kind() const { return failure_kind(error_number_); }

private:
    int error_number_;
};

}  // namespace cvn::platform
