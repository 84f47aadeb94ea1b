// The search campaign's built-in cloud cases (cloud_searches.cpp).
#pragma once

#include "campaign.h"

#include <QRandomGenerator>

#include <vector>

namespace cvn::reliability {

std::vector<Case> cloud_search_cases(QRandomGenerator& random);

}  // namespace cvn::reliability
