#pragma once
// The pattern, drive, rigid-group, grounding, interference and explode steps of a document and
// what their commands hand to it. They stand apart from the document's own header, so that a new
// assembly step recompiles the assembly commands only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/assembly_records.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/undo_step.hpp"
#include "kelvo/geometry.hpp"
#include "document/recorded.hpp"

namespace kelvo::doc {

class Document;

struct RigidGroupDraft {
  RigidGroup group;  // only its name is read; empty: "Group" and the number
  std::vector<std::uint64_t> occurrences;
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
};

// Copies of a placement with everything inside it: per copy, its bodies in the order of the
// repeated placement's `occurrence_subtree_bodies`.
struct PatternDraft {
  std::uint64_t occurrence = 0;
  std::vector<std::vector<ResultBody>> instances;
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
};

// A drive makes no timeline feature: its texts are all it carries.
using DriveStep = StepOptions;

struct PatternedPlacements {
  std::vector<std::uint64_t> occurrences;  // the top placement of each copy
  std::vector<std::string> body_ids;       // copy by copy

  bool operator==(const PatternedPlacements&) const = default;
};

// Patterns, drives, rigid groups, grounding, interference pairs and explode states. A miss
// gives 0, false or empty results with nothing changed. Explode states are not undoable.
PatternedPlacements pattern_occurrence(Document& document, PatternDraft draft);
bool drive_joint(Document& document, std::uint64_t joint, std::array<double, 3> values,
                 std::vector<BodyReplacement> replacements, DriveStep step);
std::uint64_t create_rigid_group(Document& document, RigidGroupDraft draft);
const RigidGroup* find_rigid_group_of_occurrence(const Document& document, std::uint64_t occurrence);
std::uint64_t set_grounded(Document& document, std::vector<std::uint64_t> occurrences, bool grounded,
                           StepOptions options);
bool set_interference_ignored(Document& document, std::uint64_t first, std::uint64_t second, bool ignored,
                              StepOptions options);
const ExplodeState& add_explode_state(Document& document, std::string name, std::vector<ExplodeOffset> offsets);
std::uint64_t set_explode_offset(Document& document, std::uint64_t state, std::vector<std::uint64_t> bodies,
                                 std::optional<Vec3> offset);

}  // namespace kelvo::doc
