#pragma once
// The freedoms each joint kind leaves its child, the phrases messages use for them, and the joint
// steps of a document with what the joint command hands to them.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "document/assembly.hpp"
#include "document/body_steps.hpp"
#include "document/undo_step.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

class Document;

// A turn (degrees) or a travel (millimetres) in the axes of the parent's joint origin, whose Z is
// the joint axis.
enum class JointFreedom : std::uint8_t {
  turn_z = 0,
  turn_y = 1,
  turn_x = 2,
  travel_x = 3,
  travel_y = 4,
  travel_z = 5,
};

// The kind's freedoms in the order a joint's values and limits hold them; empty for rigid and for
// every value above 6. The view points into constant tables.
std::span<const JointFreedom> joint_freedoms(JointKind kind);
// The turns pick degrees, every other code millimetres.
bool joint_freedom_is_turn(JointFreedom freedom);
// "the turn about the joint axis", ...; any code above 4 is "the travel along the joint axis".
std::string_view joint_freedom_phrase(JointFreedom freedom);

struct JointDraft {
  Joint joint;  // its id, number and feature are set by the step
  // The child's bodies moved into place by the joint; may be empty.
  std::vector<BodyReplacement> body_changes;
  std::uint64_t feature = 0;
  json arguments;
  StepOptions options;
};

// Joints: 0 when the body changes were refused. The lookups compare whole id texts; a joint is
// found by its child only.
std::uint64_t create_joint(Document& document, JointDraft draft);
const Joint* find_joint(const Document& document, std::string_view id);
const Joint* find_joint_of_occurrence(const Document& document, std::uint64_t occurrence);

}  // namespace kelvo::doc
