// Reading a written archive back before it is handed over.
#pragma once

#include "cvn/errors.h"
#include "storage/operation_context.h"

#include <QString>

namespace cvn {

inline constexpr char ZIP_VERIFICATION_FAILED[] = "ZIP verification failed. The archive is retained locally.";

// Reads every member to its end, so that libzip tests its checksum and
// sizes. Throws ValueError ZIP_VERIFICATION_FAILED for a bad member or an
// unreadable archive; a cancel stops it between chunks.
void verify_archive(const QString& path, const OperationContext& context);

}  // namespace cvn
