// The OAuth drives campaign's case tables (oauth_drives.cpp assembles them).
#pragma once

#include "campaign.h"
#include "oauth_stage.h"

#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace cvn::reliability {

// Downloads of each kind cut before the answer or after a seeded number of
// body bytes, then retried.
std::vector<Case> download_cut_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random);
// 401s, 503s and stalls at seeded listing pages.
std::vector<Case> listing_fault_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random);
// Malformed answers and runaway continuations at seeded listing pages.
std::vector<Case> malformed_page_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random);

}  // namespace cvn::reliability
