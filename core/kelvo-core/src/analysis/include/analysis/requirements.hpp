#pragma once
// Requirements: checks a person asked the part to keep passing (a quantity, the entities it is
// measured on, bounds), stored as timeline features. This is the part that needs no bus: what a
// requirement may say, which read measures each quantity, how one number is taken from that read's
// answer, and how it is judged and reported.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::analysis {

struct QuantitySpec {
  std::string_view name;
  std::size_t entities = 1;
  bool body = false;
  bool face = false;
  bool edge = false;
  std::string_view unit;
};
const std::array<QuantitySpec, 6>& quantity_table();
const QuantitySpec* find_quantity(std::string_view name);

// "Require: " and the statement, cut to its first 48 bytes (never inside a character) and "...".
std::string requirement_label(std::string_view statement);

// The i-th entity text, empty when there is none or it is no text; the axis text, empty when absent.
std::string requirement_entity(const json& requirement, std::size_t index);
std::string requirement_axis(const json& requirement);
// A copy of the member when it is a number, else null.
json argument_number_or_null(const json& object, std::string_view member);

// A malformed requirement: every one is INVALID_ARGUMENT.
struct RequirementProblem {
  MessageTemplate message;
  MessageTemplate hint;
  json args = json::object();
  std::vector<std::string> entities;
};
// The first check a recorded requirement fails, in the order a person fixes them.
std::optional<RequirementProblem> validate_requirement(const json& requirement);

// The read that measures a requirement: a read-only command and its arguments.
struct RequirementRead {
  std::string command;
  json arguments;
};
RequirementRead requirement_read(const json& requirement);

// One requirement measured on one model.
struct RequirementMeasurement {
  std::optional<double> measured;
  std::string reason;  // why nothing was measured; empty while there is no such reason
  std::string reason_id;
  json reason_args = json::object();
  std::string face;  // wallThickness: where the wall is thinnest
  json read;         // {command, arguments} of the read run; null before one ran

  void set_reason(const MessageTemplate& message, json args);
};
// Takes the number out of the read's answer, or the sentence saying why there is none.
void take_measurement(RequirementMeasurement& measurement, const json& requirement, const json& result);

// Both bounds inclusive, 1e-6 in the quantity's unit either side; an absent bound always holds.
bool requirement_passes(double measured, const json& at_least, const json& at_most);

// The requirement's row: its check from the arguments, then (unless suppressed) its status,
// measured number, reason, face and read from the measurement.
json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const RequirementMeasurement* measurement);

}  // namespace kelvo::analysis
