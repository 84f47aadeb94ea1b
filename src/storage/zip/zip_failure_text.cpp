#include "storage/zip/zip_failure_text.h"

#include "cvn/errors.h"
#include "cvn/platform/system_failure.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/safe_error.h"

#include <typeinfo>

namespace cvn {

QString zip_failure_text(const std::exception& error)
{
    // A plain operation error is this program's own words (the archive's
    // writer), a system failure a local call's, naming its path (a full
    // disk); the service's errors, subclasses both, go through safe_error.
    const bool local_text
        = typeid(error) == typeid(OperationError) || dynamic_cast<const platform::SystemFailure*>(&error);
    if (dynamic_cast<const CloudWriteError*>(&error) || dynamic_cast<const AlreadyExistsError*>(&error)
        || dynamic_cast<const ValueError*>(&error) || local_text)
        return QString::fromUtf8(error.what());
    return safe_error(error).message;
}

}  // namespace cvn
