// What a file job says when an item it was given is no longer there: a
// provider answers such a step with false, and the job must not count it done.
#pragma once

#include <QString>

namespace cvn {

// Throws LookupError naming the path's last part when `found` is false.
void require_found(bool found, const QString& path);

}  // namespace cvn
