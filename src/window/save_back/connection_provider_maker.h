// How a save-back reaches its connection: a new provider for each upload,
// built on the worker's own thread.
#pragma once

#include "storage/storage_provider.h"

#include <functional>
#include <memory>

namespace cvn {

using ConnectionProviderMaker = std::function<std::unique_ptr<StorageProvider>()>;

}  // namespace cvn
