// Extracting one archive into a folder.
#pragma once

#include "storage/operation_context.h"

#include <QString>

#include <functional>

namespace cvn {
using ExtractionProgress = std::function<void(int number, int count, const QString& member_name)>;
// The first refusal, failure or cancel throws and leaves members already written in place; an
// empty `progress` is not called.
void extract_archive(const QString& archive, const QString& folder, const ExtractionProgress& progress, const OperationContext& context);
}
