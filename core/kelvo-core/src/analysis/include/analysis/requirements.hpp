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

#include "kelvo/message_record.hpp"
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

// An entry of `entities` as sent: an entry that is no text is spelled as the JSON it was.
struct RequirementEntity {
  std::string text;
  bool is_text = true;
};

// A bound as sent: a number, or something else, which the checks refuse.
struct RequirementBound {
  std::optional<double> number;
};

// A requirement as recorded: each member as sent, an absent text empty.
struct Requirement {
  std::string statement;
  std::string quantity;
  std::vector<RequirementEntity> entities;
  std::optional<std::string> axis;  // sent; empty when it is no text
  std::optional<RequirementBound> at_least;
  std::optional<RequirementBound> at_most;

  // The i-th entity's text, empty when there is none or it is no text.
  std::string entity(std::size_t index) const;
  std::string axis_text() const { return axis.value_or(""); }
};

// A malformed requirement: every one is INVALID_ARGUMENT.
struct RequirementProblem {
  MessageTemplate message;
  MessageTemplate hint;
  MessageArguments args;
  std::vector<std::string> entities;
};
// The first check a recorded requirement fails, in the order a person fixes them.
std::optional<RequirementProblem> validate_requirement(const Requirement& requirement);

// The read-only command that measures a requirement, on what: the entities for a measure, else
// the body (the first entity).
enum class RequirementReadKind : std::uint8_t { measure, wall_thickness, build_fit, mass_properties };
struct RequirementRead {
  RequirementReadKind kind = RequirementReadKind::measure;
  std::vector<std::string> entities;
};
RequirementRead requirement_read(const Requirement& requirement);

// What a read answered that a requirement takes its number from; each fact absent where the
// answer lacked it.
struct RequirementReadAnswer {
  std::optional<double> radius;  // diameter: the entity's
  std::string shape = "none";    // diameter: its curve or surface word, when it has no radius
  std::optional<double> distance;
  struct Wall {
    std::string face;
    std::optional<double> thinnest;
  };
  std::vector<Wall> walls;        // wallThickness: each face's
  std::optional<double> extent;   // size: along the requirement's axis
  std::optional<double> value;    // volume or mass: the body's
  bool volume_measured = false;   // mass: the body has a volume, so only its material is missing
};

struct RequirementReason {
  MessageTemplate message;
  MessageArguments args;
};

// One requirement measured on one model: a number, or the sentence saying why there is none.
struct RequirementMeasurement {
  std::optional<double> measured;
  std::optional<RequirementReason> reason;
  std::string face;  // wallThickness: where the wall is thinnest
};
RequirementMeasurement take_measurement(const Requirement& requirement, const RequirementReadAnswer& answer);

// Both bounds inclusive, 1e-6 in the quantity's unit either side; an absent bound always holds.
bool requirement_passes(double measured, std::optional<double> at_least, std::optional<double> at_most);

}  // namespace kelvo::analysis
