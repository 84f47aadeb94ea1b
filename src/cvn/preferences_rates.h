// The JSON form of `tallyo_rates`, shared by saving and loading, so a set can
// be checked against what a load would make of it.
#pragma once

#include "cvn/preferences.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace cvn {

// The record save() writes; the empty object for no set.
nlohmann::ordered_json rate_set_record(const std::optional<StoredRateSet>& rate_set);

// The set a load accepts from `value`, or nothing when it refuses it whole.
std::optional<StoredRateSet> parse_tallyo_rates(const nlohmann::ordered_json& value);

}  // namespace cvn
