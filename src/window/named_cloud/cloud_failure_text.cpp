#include "window/named_cloud/cloud_failure_text.h"

#include "storage/connections/cloud_write_error.h"
#include "storage/connections/safe_error.h"

namespace cvn {

QString cloud_failure_text(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudWriteError& refusal) {
        return QString::fromUtf8(refusal.what());
    } catch (...) {
        return safe_error(std::current_exception()).message;
    }
}

}  // namespace cvn
