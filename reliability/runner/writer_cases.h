// The case tables of the writers campaign, one per kind of contention; each
// draws its random choices from the campaign's generator and writes through
// the shared stage. A new kind of contention is one more table here.
#pragma once

#include "campaign.h"
#include "writer_stage.h"

#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace cvn::reliability {

using Stage = std::shared_ptr<WriterStage>;

// Sixteen clients create one new path at once; one wins, the rest are refused.
std::vector<Case> create_race_cases(const Stage& stage, QRandomGenerator& random);
// The service refuses a condition (412, 409) at each point that sends one.
std::vector<Case> refused_condition_cases(const Stage& stage, QRandomGenerator& random);
// The answer to a write is lost after the service applied it.
std::vector<Case> lost_answer_cases(const Stage& stage, QRandomGenerator& random);
// One client trashes a file while another replaces it.
std::vector<Case> trash_race_cases(const Stage& stage, QRandomGenerator& random);
// Clients save edits of one file back at once, round after round.
std::vector<Case> save_back_cases(const Stage& stage, QRandomGenerator& random);

}  // namespace cvn::reliability
