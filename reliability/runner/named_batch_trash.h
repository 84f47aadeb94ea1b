// The connection Trash restored or purged in one run, with some of its
// entries failing; cases of the `named` campaign.
#pragma once

#include "campaign.h"

#include <QRandomGenerator>

#include <vector>

namespace cvn::reliability {

std::vector<Case> named_batch_trash_cases(QRandomGenerator& random);

}  // namespace cvn::reliability
