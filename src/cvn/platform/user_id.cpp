/*
 * Formats the result of getuid(), a call that cannot fail.
 */
#include "cvn/platform/user_id.h"

#include <unistd.h>

namespace cvn::platform {

QString current_user_id()
{
    return QString::number(::getuid());
}

}  // namespace cvn::platform
