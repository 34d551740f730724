#pragma once
// What the commands that add, edit and remove a sketch's constraints share: the reply a solve
// gives, the expression text sent for a number, resolving a constraint id, and storing the edited
// copy as one undo step.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"
#include "sketch/solve_report.hpp"

namespace kelvo::bus {

// {status, dof, conflicting, redundant, measurements [{constraintId, value}], message}: ids as
// "cn:" ids in report order, a measured angle in degrees.
json solve_report_to_json(const sketch::Sketch& sketch, const sketch::SolveReport& report);

// The text the arguments' `expressions` object holds under `path`; empty when there is none or it
// is not a string.
std::string expression_text_at(const json& args, std::string_view path);

// The path of the i-th entry's number in a batch of constraints: "constraints.<i>.value".
std::string constraint_value_path(std::uint64_t i);

// The arguments of a constraint command: {sketchId, constraints (1 to 1000 `items`), group}.
// The required `constraints` list of a command that edits a batch of one sketch's constraints.
// Each entry names a constraint by its id.
struct ConstraintIdWords : OfKind<doc::EntityKind::sketch_constraint> {
  static Outcome malformed(const std::string& text, bool);
};
using ConstraintListField = IdsField<ListField, ConstraintIdWords>;
ConstraintListField constraint_list_field(json items, std::string description);

// The constraints a batch names so far: their numbers, and their ids as sent, in entry order.
struct NamedConstraints {
  std::vector<std::uint64_t> numbers;
  json texts = json::array();
};
// Resolves one more entry's id and adds it; the refusal when it names nothing of this sketch or a
// constraint an earlier entry named already, however spelled.
std::optional<Outcome> name_constraint(const sketch::Sketch& sketch, const SentId& sent, NamedConstraints& named);

// Stores the edited copy as one undo step (store_sketch_edit) and answers `result` with the
// sketch's change event; the unknown-sketch refusal when the sketch has gone meanwhile.
Outcome store_constraint_edit(Context& context, SketchEdit& edit, std::string label, json result);

}  // namespace kelvo::bus
