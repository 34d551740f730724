#pragma once
// How the requirement commands measure a requirement: the one read that measures its quantity,
// run as the command it names runs it, on the document given, and the row that reports it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/requirements.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {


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

// Never fails itself: a refused read or an answer without the number ends in the measurement's
// reason.
MeasuredRequirement measure_requirement(const doc::Document& document, const json& requirement);

// "suppressed" (so too without a measurement), "unmeasured", "pass" or "fail".
const char* requirement_status(const json& requirement, bool suppressed, const MeasuredRequirement* measured);

// The requirement's row: its check from the arguments, then (unless suppressed) its status,
// measured number, reason, face and read from the measurement.
json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const MeasuredRequirement* measured);

// The requirement commands share this: the feature id text of a timeline feature number.
std::string requirement_feature_id(std::uint64_t number);

// Every requirement of the timeline checked now, as query.requirements lists them: the rows, the
// counts by status, and the feature id of each that fails.
struct RequirementListing {
  json rows = json::array();
  json counts;
  std::vector<std::string> failing;
};
RequirementListing list_requirements(const doc::Document& document);

}  // namespace kelvo::bus
