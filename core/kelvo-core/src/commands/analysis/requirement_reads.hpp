#pragma once
// How the requirement commands measure a requirement: the one read that measures its quantity,
// run by name through the registry inside the calling command, on the document it designates,
// and the row that reports it.
#include <optional>
#include <string>
#include <string_view>

#include "analysis/requirements.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

// A requirement's arguments as the checks read them.
analysis::Requirement requirement_of(const json& arguments);

struct MeasuredRequirement {
  analysis::RequirementMeasurement measurement;
  json read;  // {command, arguments} of the read run; null before one ran
  // The read's own refusal, which feature.require answers as its own and the listings drop; its
  // sentence is then the reason nothing was measured.
  std::optional<Outcome> refusal;
};

// Why nothing was measured, as a row carries it: the sentence, its id while the sentence is still
// that template's rendering (else empty) and its arguments.
struct UnmeasuredReason {
  std::string text;
  std::string id;
  json args = json::object();
};
std::optional<UnmeasuredReason> unmeasured_reason(const MeasuredRequirement& measured);

// Never fails itself: a refused read, a missing command or an answer without the number ends in
// the measurement's reason.
MeasuredRequirement measure_requirement(const Registry& registry, const Context& context, const json& requirement);

// The requirement's row: its check from the arguments, then (unless suppressed) its status,
// measured number, reason, face and read from the measurement.
json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const MeasuredRequirement* measured);

// The requirement commands share this: the feature id text of a timeline feature number.
std::string requirement_feature_id(std::uint64_t number);

}  // namespace kelvo::bus
