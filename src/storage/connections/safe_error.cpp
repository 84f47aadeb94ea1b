/*
 * Maps an exception to a SafeError by testing its type in a fixed order. A ConnectionError passes
 * through as it is, a transport error is sorted by its kind, and a service error goes to
 * message_of for text and status and to fault_of for its fault; whatever is left gets the
 * UNREACHABLE text. The exception_ptr overload rethrows and then uses the same path.
 * is_service_failure looks at the type alone and shares no state with the mapping.
 */
#include "storage/connections/safe_error.h"

#include "cvn/errors.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/connection_error.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cvn {
namespace {

constexpr char INTERRUPTED[] =
    "The cloud connection was interrupted or timed out. The operation could not be confirmed. Refresh the "
    "destination before retrying; your source is retained unless the move completed.";
constexpr char DENIED[] = "Access was denied or credentials expired. Check scoped permissions and reconnect.";
constexpr char FILE_NOT_FOUND[] = "The cloud file was not found. Refresh the folder and check the file location.";
constexpr char BUCKET_NOT_FOUND[] = "The bucket or folder was not found. Check its name, endpoint and region.";
constexpr char UNREACHABLE[] =
    "Could not reach or list this cloud location. Check the connection, endpoint and permissions, then reconnect.";

// Status numbers stand here as text too, so an error whose code is just "403" matches even if
// http_status() holds something else.
constexpr std::array<std::string_view, 7> DENIED_CODES{
    "401", "403", "AccessDenied", "ExpiredToken", "InvalidToken", "InvalidAccessKeyId", "SignatureDoesNotMatch"};
constexpr std::array<std::string_view, 3> MISSING_CODES{"404", "NotFound", "NoSuchBucket"};

SafeError fixed(const char* message, const char* status = STATUS_OFFLINE)
{
    return {QString::fromUtf8(message), QString::fromLatin1(status)};
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& codes, const std::string& code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// proxy and tls failures give false, so they are worded as UNREACHABLE. The switch has no default,
// which lets a compiler warn about a kind added later; the return after it covers a value outside
// the enumerators.
bool interrupted(s3::TransportErrorKind kind)
{
    switch (kind) {
    case s3::TransportErrorKind::dns:
    case s3::TransportErrorKind::connect:
    case s3::TransportErrorKind::connect_timeout:
    case s3::TransportErrorKind::read_timeout:
    case s3::TransportErrorKind::closed:
        return true;
    case s3::TransportErrorKind::proxy:
    case s3::TransportErrorKind::tls:
    case s3::TransportErrorKind::other:
        return false;
    }
    return false;
}

// Worked out apart from the message: callers can act on the fault while the text stays one of the
// fixed ones.
ServiceFault fault_of(const s3::ServiceError& error)
{
    if (error.is_not_found())
        return ServiceFault::not_found;
    if (error.is_precondition_failure())
        return ServiceFault::precondition_failed;
    return ServiceFault::other;
}

SafeError message_of(const s3::ServiceError& error)
{
    const std::string& code = error.code();
    const int status = error.http_status();
    // Denial is tested first, so "AccessDenied" sent with status 404 still asks for a new sign-in.
    if (one_of(DENIED_CODES, code) || status == 401 || status == 403)
        return fixed(DENIED, STATUS_SIGN_IN_REQUIRED);
    // Must come before the 404 test: "NoSuchKey" with status 404 means a missing file, and would
    // otherwise get the bucket text.
    if (code == "NoSuchKey")
        return fixed(FILE_NOT_FOUND);
    if (one_of(MISSING_CODES, code) || status == 404)
        return fixed(BUCKET_NOT_FOUND);
    return fixed(UNREACHABLE);
}

}  // namespace

SafeError safe_error(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const ConnectionError*>(&error))
        return {own->message(), own->status(), own->fault()};
    if (const auto* transport = dynamic_cast<const s3::TransportError*>(&error))
        return interrupted(transport->kind()) ? fixed(INTERRUPTED) : fixed(UNREACHABLE);
    if (const auto* service = dynamic_cast<const s3::ServiceError*>(&error)) {
        SafeError safe = message_of(*service);
        // fixed() fills only message and status, so without this line the fault would stay at its
        // default, other.
        safe.fault = fault_of(*service);
        return safe;
    }
    return fixed(UNREACHABLE);
}

bool is_service_failure(const std::exception& error)
{
    // Tested first, so a local file error gives false whatever the S3Error test below would say of
    // it.
    if (dynamic_cast<const s3::LocalFileError*>(&error))
        return false;
    if (dynamic_cast<const ConnectionError*>(&error) || dynamic_cast<const s3::S3Error*>(&error))
        return true;
    // An unfamiliar type, such as std::bad_alloc, gives true; a UserError not caught above gives
    // false.
    return dynamic_cast<const UserError*>(&error) == nullptr;
}

SafeError safe_error(const std::exception_ptr& error)
{
    try {
        // The pointer must not be null: rethrowing a null exception_ptr is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return safe_error(failure);
    } catch (...) {
        return fixed(UNREACHABLE);
    }
}

}  // namespace cvn
