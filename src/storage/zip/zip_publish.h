// Handing a finished archive in the staging folder to its local destination.
#pragma once

#include <QString>

namespace cvn {

// Moves `archive` to `target` without ever replacing what is there: a file
// that appeared meanwhile stays and AlreadyExistsError "An item already
// exists at: {target}" is thrown. Across file systems the bytes go to a part
// file beside the target first, so a failed copy leaves nothing under the
// target's name. The archive stays in place unless it was moved.
void publish_archive(const QString& archive, const QString& target);

}  // namespace cvn
