#include "storage/zip/zip_failure_text.h"

#include "cvn/errors.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/safe_error.h"

namespace cvn {

QString zip_failure_text(const std::exception& error)
{
    if (dynamic_cast<const CloudWriteError*>(&error) || dynamic_cast<const AlreadyExistsError*>(&error)
        || dynamic_cast<const ValueError*>(&error))
        return QString::fromUtf8(error.what());
    return safe_error(error).message;
}

}  // namespace cvn
