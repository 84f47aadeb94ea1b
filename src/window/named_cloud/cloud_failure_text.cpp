/*
 * Rethrows the stored exception to learn its type, then takes safe_error's wording for service
 * failures and for exceptions not derived from std::exception, and what() for the rest.
 */
#include "window/named_cloud/cloud_failure_text.h"

#include "storage/connections/safe_error.h"

namespace cvn {

QString cloud_failure_text(const std::exception_ptr& failure)
{
    // The pointer must not be null: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return is_service_failure(error) ? safe_error(error).message : QString::fromUtf8(error.what());
    } catch (...) {
        return safe_error(failure).message;
    }
}

}  // namespace cvn
