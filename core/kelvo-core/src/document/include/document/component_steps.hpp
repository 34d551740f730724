#pragma once
// The steps of a document that make components and placements or change the component a placement
// shows, and what the assembly commands hand to them. The commands validate and build everything;
// the steps number, file and record it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/assembly_records.hpp"
#include "document/body.hpp"
#include "document/timeline.hpp"
#include "document/undo_step.hpp"
#include "kelvo/entity_id.hpp"
#include "document/recorded.hpp"
#include "kernel/solid.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

class Document;

// Input of component creation (which turns loose bodies and placements into a component) and of
// insertion.
struct ComponentDraft {
  std::string name;  // empty: "Component" and its number
  Recorded source;
  std::vector<std::uint64_t> bodies;       // creation only: loose bodies moved into the placement
  std::vector<std::uint64_t> occurrences;  // creation only: placements nested under it
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
  PartMetadata metadata;  // insertion only
};

struct ComponentDefinition {
  std::string name;  // empty: the default name
  Recorded source;
  PartMetadata metadata;
};

// A nested placement that comes with an insertion, placement or replacement.
struct ImportedOccurrence {
  std::uint64_t component_index = 0;  // into the import's definitions; past the end: component 0
  // 0: the placement the step itself makes or keeps; k: the k-th placement of this list, which
  // must come earlier in it.
  std::uint64_t parent_index = 0;
  bool grounded = false;
};

struct ComponentImport {
  std::vector<ComponentDefinition> definitions;
  std::vector<ImportedOccurrence> occurrences;
  // Parallel to the step's new bodies: 0 files a body in the step's own placement, k in the k-th
  // imported one; a body past the end of the list goes to the step's own placement.
  std::vector<std::uint64_t> body_occurrences;
};

struct PlacementDraft {
  std::uint64_t component = 0;  // placed again as it is; not looked up
  std::vector<ResultBody> bodies;
  ComponentImport import;
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
};

// How a joint that touched a replaced placement is attached again: to a face of one of the new
// bodies, by index into the replacement's bodies and into that body's faces.
struct JointResolution {
  std::uint64_t joint = 0;
  bool has_parent_origin = false;
  std::uint64_t parent_body = 0;
  std::uint64_t parent_face = 0;
  bool has_child_origin = false;
  std::uint64_t child_body = 0;
  std::uint64_t child_face = 0;
};

// The face, edge and vertex source indices from which a new body's naming steps are built.
using ElementKeys = std::array<std::vector<std::uint64_t>, 3>;

// A placement keeps its number, parent, grounding and group and shows another component: what it
// held is thrown away and rebuilt from `bodies`, carried from `from_frame` onto `to_frame`.
struct ComponentReplacement {
  std::uint64_t occurrence = 0;
  std::uint64_t component = 0;  // overwritten with the new definition's number when there is one
  std::optional<Component> new_component;
  std::vector<ResultBody> bodies;
  ComponentImport import;
  sketch::PlaneFrame from_frame;
  sketch::PlaneFrame to_frame;
  std::vector<kernel::Solid> shapes;      // parallel to `bodies`
  std::vector<ElementKeys> element_keys;  // parallel to `bodies`
  std::vector<JointResolution> joint_resolutions;
  std::vector<std::uint64_t> dropped_joints;
  std::uint64_t feature = 0;
  Recorded arguments;
  StepOptions options;
};

struct CreatedComponent {
  std::uint64_t component = 0;
  std::uint64_t occurrence = 0;

  bool operator==(const CreatedComponent&) const = default;
};

// All zero and empty when the import was refused.
struct InsertedComponent {
  std::uint64_t component = 0;
  std::uint64_t occurrence = 0;
  std::vector<std::string> body_ids;

  bool operator==(const InsertedComponent&) const = default;
};

struct PlacedComponent {
  std::uint64_t occurrence = 0;
  std::vector<std::string> body_ids;

  bool operator==(const PlacedComponent&) const = default;
};

// Whether every index of the import names something that exists when it is read: each parent an
// earlier imported placement, each body's placement one of the imported ones, and, when
// `definitions_required`, each component one of the import's definitions.
bool import_indexes_valid(const ComponentImport& import, bool definitions_required);

// Components and placements. Creation, insertion and placement never refuse what they are
// told, except an import whose indexes point past its own lists (all zero and empty then).
CreatedComponent create_component(Document& document, ComponentDraft draft);
std::vector<std::uint64_t> add_imported_components(Document& document, ComponentImport& import, PlacementNumber top,
                                                   FeatureNumber feature, std::vector<UndoRecord>& records);
InsertedComponent insert_component(Document& document, ComponentDraft draft, std::vector<ResultBody> bodies,
                                   ComponentImport import);
PlacedComponent place_component(Document& document, PlacementDraft draft);
// The new bodies' ids; empty when refused, with nothing changed.
std::vector<std::string> replace_component(Document& document, ComponentReplacement replacement);
void record_relink(Document& document, std::string from, std::string to, std::string command, std::string label,
                   std::string client_id);
// A link repaired from `from` to `to` without a step of its own: every relink step of the history
// that named `from` names `to`, so that undoing or redoing one moves the link where it now stands.
void repoint_relink_steps(Document& document, const std::string& from, const std::string& to);

}  // namespace kelvo::doc
