// The Currency tab as the panel's tab with a request of its own.
#pragma once

#include "studios/calc/calc_studio.h"
#include "studios/calc/rate_feed.h"

namespace cvn::calc {

CalcRequestTabBuilder currency_request_tab(RateFeed feed = RateFeed::european_central_bank());

}  // namespace cvn::calc
