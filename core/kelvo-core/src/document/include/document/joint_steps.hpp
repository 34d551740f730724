#pragma once
// The joint steps of a document with what the joint command hands to them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/assembly_records.hpp"
#include "document/body_steps.hpp"
#include "document/undo_step.hpp"
#include "document/recorded.hpp"

namespace kelvo::doc {

class Document;

struct JointDraft {
  Joint joint;  // its id, number and feature are set by the step
  // The child's bodies moved into place by the joint; may be empty.
  std::vector<BodyReplacement> body_changes;
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
};

// Joints: 0 when the body changes were refused. The lookups compare whole id texts; a joint is
// found by its child only.
std::uint64_t create_joint(Document& document, JointDraft draft);
const Joint* find_joint(const Document& document, std::string_view id);
const Joint* find_joint_of_occurrence(const Document& document, std::uint64_t occurrence);

}  // namespace kelvo::doc
