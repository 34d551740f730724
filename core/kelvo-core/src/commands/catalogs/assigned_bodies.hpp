#pragma once
// What doc.set_material and doc.set_sheet_metal_rule share: the `entities` list of bodies a fact is
// assigned to, read element by element and checked whole before anything is decided.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The required `entities` argument, 1 to 1000 texts, in the command's own words.
TextListField assigned_bodies_field(std::string description);

// The command's own words for an id of another kind ({id}, {kind}) and for a body named twice ({id}).
struct AssignedBodyRefusals {
  const Refusal& not_a_body;
  const Refusal& named_twice;
};

// The body ids in order, or the refusal of the first element that is no id, no body, a body the
// document does not hold, or a body named earlier in the list.
std::optional<Outcome> read_assigned_bodies(const json& entities, const doc::Document& document,
                                            const AssignedBodyRefusals& refusals, std::vector<std::string>& ids);

// The document found a listed body gone when it came to apply the changes.
Outcome refuse_body_left();

}  // namespace kelvo::bus
