#include "window/named_cloud/cloud_operate.h"

namespace cvn::detail {

ClosingProvider::~ClosingProvider()
{
    try {
        provider_->close();
    } catch (...) {
        // Closing only drops a client; the call's own outcome stands.
    }
}

}  // namespace cvn::detail
