/*
 * Hands out a body's mesh, cage or field payload only while its representation text names that
 * payload, and null otherwise, and tells whether a face number belongs to the body.
 */
#include "document/body.hpp"

#include <algorithm>

namespace kelvo::doc {

const mesh::Triangles* Body::mesh_triangles() const {
  return representation == "mesh" ? &mesh : nullptr;
}

mesh::Triangles* Body::mesh_triangles() { return representation == "mesh" ? &mesh : nullptr; }

const Cage* Body::cage_part() const { return representation == "subdiv" ? &cage : nullptr; }

Cage* Body::cage_part() { return representation == "subdiv" ? &cage : nullptr; }

const std::vector<FieldNodeRecord>* Body::field_nodes() const {
  return representation == "field" ? &field : nullptr;
}

std::vector<FieldNodeRecord>* Body::field_nodes() {
  return representation == "field" ? &field : nullptr;
}

bool Body::has_face_number(std::uint64_t number) const {
  // Explicit numbers take precedence. Without them faces count by position, so six face names
  // accept 0 to 5.
  if (!face_numbers.empty()) return std::find(face_numbers.begin(), face_numbers.end(), number) != face_numbers.end();
  return number < face_names.size();
}

}  // namespace kelvo::doc
