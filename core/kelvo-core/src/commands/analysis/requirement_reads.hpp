#pragma once
// How the requirement commands measure a requirement: the one read that measures its quantity,
// run by name through the registry inside the calling command, on the document it designates.
#include <optional>
#include <string>

#include "analysis/requirements.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

struct MeasuredRequirement {
  analysis::RequirementMeasurement measurement;
  // The read's own refusal, which feature.require answers as its own and the listings drop.
  std::optional<Outcome> refusal;
};

// Never fails itself: a refused read, a missing command or an answer without the number ends in
// the measurement's reason.
MeasuredRequirement measure_requirement(const Registry& registry, const Context& context, const json& requirement);

// The requirement commands share this: the feature id text of a timeline feature number.
std::string requirement_feature_id(std::uint64_t number);

}  // namespace kelvo::bus
