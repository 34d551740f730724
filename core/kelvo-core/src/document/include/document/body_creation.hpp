#pragma once
// What a command that makes one new body hands to the document, and the rules every new body is
// formed by: its default name and what it inherits from the body it came from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/body.hpp"
#include "document/record_tables.hpp"
#include "document/recorded.hpp"
#include "kelvo/values.hpp"

namespace kelvo::doc {

// One new body as one undo step. The step is always labelled "Create <name>"; the body is tied
// to a timeline feature only when `feature_number` is not 0.
struct BodyDraft {
  std::string shape_text;               // the stem of the default name
  RunList<std::string> face_names;  // one per face of `shape`, in face order
  // Empty, or one per face of `shape`: the face it was copied from, if any.
  std::vector<std::optional<CopiedFace>> face_copies;
  std::string name;                     // empty: the default name
  ShapeHandle shape;
  // The first present of field nodes, cage and mesh decides the representation; with none the
  // body is exact. A body that is not exact keeps no face names.
  std::optional<mesh::Triangles> mesh;
  mesh::SelfIntersection mesh_self_intersection = mesh::SelfIntersection::unknown;  // of `mesh`
  std::optional<Cage> cage;
  std::optional<std::vector<FieldNodeRecord>> field_nodes;
  std::uint32_t segments = 64;
  std::uint64_t feature_number = 0;
  std::uint64_t source_body = 0;  // its placement, colour, material and rule are inherited
  std::uint64_t occurrence = 0;   // 0: the source body's placement, when there is one
  // Absent: the source body's.
  std::optional<SheetMetalRule> sheet_metal_rule;
  Recorded args;
  std::string command;
  std::string client_id;
  std::string group;
};

// The shape text (or "Body" when it is empty) with its first ASCII letter raised, followed by the
// number: "box" and 3 give "Box3".
std::string default_body_name(std::string_view shape_text, std::uint64_t number);

// A copy of the material of the body with the number; empty for 0, for a number no body has and
// for a body without one.
std::optional<Material> material_of_body(const BodyTable& bodies, std::uint64_t number);

}  // namespace kelvo::doc
