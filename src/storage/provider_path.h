// Provider paths for the storage layer and above. The rules live in the
// records layer, so that the cloud layer below storage keeps the same ones.
#pragma once

#include "cvn/provider_paths.h"
