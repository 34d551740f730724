#pragma once
// How the requirement commands measure a requirement: the one read that measures its quantity,
// run as the command it names runs it, on the document given, and the row that reports it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/requirements.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// A requirement's members, feature.require's arguments beside its group: what the command
// declares and every check reads, whether sent now or recorded.
struct RequirementFields {
  SchemaField statement{
      "statement",
      {{"type", "string"},
       {"minLength", 1},
       {"maxLength", 500},
       {"description",
        "The requirement in plain words - \"an M3 passes through the mounting hole\", \"the lid clears the base by "
        "0.5 mm\". Stored as sent and shown on the timeline; nothing reads it, so the check is what quantity, "
        "entities and the bounds say."}},
      true};
  TextField quantity{
      "quantity",
      "What is measured, and by which read: diameter (mm) of one round - a cylindrical face (fc:) or a circular edge "
      "(eg:) - read by query.measure; distance (mm), the shortest between two bodies, faces or edges, read by "
      "query.measure; wallThickness (mm), the thinnest wall of one body (bd:), read by query.wall_thickness, which "
      "samples each face, so the true minimum may be a little smaller; size (mm), how big one body (bd:) is along "
      "axis, read by query.build_fit; volume (mm3) one body (bd:) encloses and mass (g) of one body (bd:) at its "
      "material, read by query.mass_properties.",
      {.choices = {"diameter", "distance", "wallThickness", "size", "volume", "mass"}, .required = true}};
  IdListField entities{"entities", "What the quantity is measured on: one ID, or two for distance.",
                       "A body (bd:), face (fc:) or edge (eg:) id.", {.least = 1, .most = 2, .required = true}};
  TextField axis{"axis",
                 "For size only: which axis. \"Fits a 256 mm bed\" is two requirements, x and y, each atMost 256. "
                 "Refused beside any other quantity.",
                 {.choices = {"x", "y", "z"}}};
  // Read as sent, so that a row echoes each bound as the caller wrote it.
  SchemaField at_least{"atLeast",
                       {{"type", "number"},
                        {"description",
                         "The smallest value that meets the requirement, in the quantity's unit (mm, mm3 or g). Send "
                         "atLeast, atMost or both."}}};
  SchemaField at_most{"atMost",
                      {{"type", "number"},
                       {"description",
                        "The largest value that meets the requirement, in the quantity's unit. Send atLeast, atMost or "
                        "both."}}};
};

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
