// Closing while Bundra's ZIP job runs: the window's close (refused while
// the job runs, then confirmed once it has ended) or Bundra's own Close with
// Yes (the panel goes to the background), at a seeded moment into a compress
// of a tree of files or an extract of its archive. The job must go on to
// its whole result, its end must reach the window's status line when the
// panel is hidden, the window must go once the job has ended, and nothing
// may be half-written or left beside the result.
#pragma once

#include "campaign.h"

#include <QRandomGenerator>

#include <vector>

namespace cvn::reliability {

void add_bundra_close_cases(QRandomGenerator& random, std::vector<Case>& cases);

}  // namespace cvn::reliability
