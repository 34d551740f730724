#pragma once
// What the pattern, drive, rigid-group, grounding, interference and explode commands hand to the
// document.
#include <cstdint>
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/undo_step.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

struct RigidGroupDraft {
  RigidGroup group;  // only its name is read; empty: "Group" and the number
  std::vector<std::uint64_t> occurrences;
  std::uint64_t feature = 0;
  json arguments;
  StepOptions options;
};

// Copies of a placement with everything inside it: per copy, its bodies in the order of the
// repeated placement's `occurrence_subtree_bodies`.
struct PatternDraft {
  std::uint64_t occurrence = 0;
  std::vector<std::vector<ResultBody>> instances;
  std::uint64_t feature = 0;
  json arguments;
  StepOptions options;
};

// A drive makes no timeline feature: its texts are all it carries.
using DriveStep = StepOptions;

struct PatternedPlacements {
  std::vector<std::uint64_t> occurrences;  // the top placement of each copy
  std::vector<std::string> body_ids;       // copy by copy

  bool operator==(const PatternedPlacements&) const = default;
};

}  // namespace kelvo::doc
