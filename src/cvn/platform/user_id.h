// The current user's identity as the system writes it.
#pragma once

#include <QString>

namespace cvn::platform {

// The real user id in decimal ("1000"): what the sync-root records are keyed
// by here, where Windows keys them by the user's security identifier.
QString current_user_id();

}  // namespace cvn::platform
