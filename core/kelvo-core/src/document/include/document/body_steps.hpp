#pragma once
// What a modelling command hands to the document after it has built new geometry: the new state
// of existing bodies with the naming steps that carry their face, edge and vertex names across,
// the bodies it adds and the bodies it removes. The document checks the whole request against
// its bodies first and applies all of it or nothing, as one undo step.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/body.hpp"
#include "document/naming.hpp"
#include "document/timeline.hpp"
#include "document/undo_record.hpp"
#include "document/recorded.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/values.hpp"

namespace kelvo::doc {

class Document;

// The texts of the step (as in `StepOptions`), then the timeline feature it makes.
struct EditStep {
  std::string command;
  std::string label;  // empty: the member's default label
  std::string client_id;
  std::string group;
  std::uint64_t feature_number = 0;  // 0: no timeline feature
  Recorded args = Recorded::object();  // the command's arguments, kept by the timeline feature
  std::optional<StepTransform> transform;
};

// The new state of one existing body. A cage makes it a subdivision body, else a mesh a mesh
// body, else it is exact with `shape`; the face names and the steps matter only then.
struct BodyReplacement {
  std::uint64_t body_number = 0;
  ShapeHandle shape;
  RunList<std::string> face_names;
  naming::Step face_step;
  naming::Step edge_step;
  naming::Step vertex_step;
  std::optional<RigidMotion> motion;  // present when the change is a rigid move
  std::optional<mesh::Triangles> mesh;
  mesh::SelfIntersection mesh_self_intersection = mesh::SelfIntersection::unknown;  // of `mesh`
  std::optional<Cage> cage;
};

struct StepChanges {
  std::vector<BodyReplacement> replacements;
  std::vector<ResultBody> new_bodies;
  std::vector<std::uint64_t> removed_bodies;
};

struct AppliedChanges {
  std::vector<std::string> new_body_ids;  // in the order of the request's new bodies
  std::vector<BodyNumber> new_bodies;     // the same, by number
  bool ok = false;
};

// The timeline feature a step makes: not suppressed, in no group, with an empty label-argument
// object; none when the feature number is 0, for no feature is numbered 0.
std::optional<Feature> step_feature(std::uint64_t number, std::string command, std::string label,
                                     Recorded arguments);

// The timeline feature of an edit step, with its transform; none when its feature number is 0.
// The arguments are moved out of the step.
std::optional<Feature> feature_from_edit_step(EditStep& step, const std::string& label);

}  // namespace kelvo::doc
