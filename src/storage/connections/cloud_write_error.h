// A refusal of a connection write whose text is written for the user and
// shown unchanged; every other failure of a write goes through safe_error.
#pragma once

#include "cvn/errors.h"

namespace cvn {

class CloudWriteError : public ValueError {
public:
    using ValueError::ValueError;
};

}  // namespace cvn
