/*
 * Turns errno values into a branchable kind, an English text and an exception that holds both the
 * number and the message. on_path and on_paths build the message from system_error_text and the
 * quoted paths. The kind is not stored: failure_kind works it out from the number on request.
 */
#include "cvn/platform/system_failure.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

namespace cvn::platform {

FailureKind failure_kind(int error_number)
{
    switch (error_number) {
    case EROFS:
        return FailureKind::read_only;
    case EACCES:
    case EPERM:
        return FailureKind::permission;
    case ENOSPC:
    // A used-up quota counts as a full disk.
    case EDQUOT:
        return FailureKind::full;
    case EEXIST:
        return FailureKind::exists;
    case ENOENT:
        return FailureKind::missing;
    case ENOTDIR:
        return FailureKind::not_a_folder;
    case EISDIR:
        return FailureKind::is_a_folder;
    case ENOTEMPTY:
        return FailureKind::not_empty;
    case EXDEV:
        return FailureKind::cross_device;
    case EBUSY:
    case ETXTBSY:
        return FailureKind::busy;
    case ENAMETOOLONG:
        return FailureKind::name_too_long;
    default:
        return FailureKind::other;
    }
}

QString system_error_text(int error_number)
{
    // Created once, on the first call, and kept for the life of the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // Without a C locale the text falls back to the process's own, decoded as such.
    if (c_locale == locale_t(0))
        return QString::fromLocal8Bit(std::strerror(error_number));
    return QString::fromUtf8(strerror_l(error_number, c_locale));
}

// The message is taken as given; nothing is added to it from the number.
SystemFailure::SystemFailure(int error_number, const QString& message)
    : OperationError(message)
    , error_number_(error_number)
{
}

SystemFailure SystemFailure::on_path(int error_number, const QString& path)
{
    return SystemFailure(error_number, system_error_text(error_number) + QStringLiteral(": '") + path + '\'');
}

SystemFailure SystemFailure::on_paths(int error_number, const QString& from, const QString& to)
{
    return SystemFailure(error_number, system_error_text(error_number) + QStringLiteral(": '") + from
                                           + QStringLiteral("' -> '") + to + '\'');
}

}  // namespace cvn::platform
