#pragma once
// The checks a body passes before its print is measured, shared by the print estimate and the
// build orientation: a closed mesh is measured as it is, a solid exact body through a
// triangulation made for the call; a wire, a sheet, an open mesh or a body with no surface is
// refused.
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

struct Context;
}  // namespace kelvo::bus
namespace kelvo::doc {
class Document;
struct Body;
}
namespace kelvo::bus {

// What differs between the two reads: the wire body's message and the triangulation failure's.
struct PrintBodyWords {
  MessageTemplate wire_body;
  MessageTemplate untriangulated;
};

struct PrintBody {
  std::string id;
  std::string representation;
  const mesh::Triangles* own = nullptr;  // a mesh body's own triangles
  mesh::Triangles triangulated;          // else an exact body's, made for the call
  std::optional<Outcome> refusal;

  const mesh::Triangles& triangles() const { return own ? *own : triangulated; }
};

// The body `bodyId` names in the caller's document, or the unknown-body refusal.
struct NamedPrintBody {
  std::string id;
  const doc::Body* body = nullptr;
  std::optional<Outcome> refusal;
};
NamedPrintBody find_print_body(const Context& context, const TextField& body);
NamedPrintBody find_print_body(const doc::Document& document, std::string id);

// The body's triangles ready to measure, or its refusal.
PrintBody print_body(const NamedPrintBody& named, const PrintBodyWords& words);

// INVALID_ARGUMENT about the body: the message and hint rendered, the body its one entity.
Outcome refuse_print_body(const std::string& id, const MessageTemplate& message, const MessageTemplate& hint,
                          json args);

// "print_body.no_volume", word for word for both commands.
Outcome refuse_no_volume(const std::string& id);

// An {x, y, z} direction argument: the unit vector, or none when it has no length (under 1e-12)
// or is not a number.
std::optional<Vec3> unit_direction(const json& direction);
json xyz_json(const Vec3& v);

}  // namespace kelvo::bus
