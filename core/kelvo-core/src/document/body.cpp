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
  if (!face_numbers.empty()) return std::find(face_numbers.begin(), face_numbers.end(), number) != face_numbers.end();
  return number < face_names.size();
}

kelvo::json sheet_metal_rule_to_json(const SheetMetalRule& rule) {
  kelvo::json relief = {{"type", rule.relief.type}};
  if (rule.relief.width) relief["width"] = *rule.relief.width;
  if (rule.relief.depth) relief["depth"] = *rule.relief.depth;
  return kelvo::json{{"thickness", rule.thickness},
              {"bendRadius", rule.bendRadius},
              {"kFactor", rule.kFactor},
              {"relief", std::move(relief)}};
}

kelvo::json colour_to_json(const Colour& colour) {
  return kelvo::json{{"r", colour.r}, {"g", colour.g}, {"b", colour.b}};
}

kelvo::json material_to_json(const Material& material) {
  kelvo::json node = {{"name", material.name}, {"density", material.density}};
  if (material.appearance) node["appearance"] = colour_to_json(*material.appearance);
  return node;
}

}  // namespace kelvo::doc
