/*
 * Classifies commands by name alone, using fixed tables. One group of functions checks the
 * namespace prefix and a list of exceptions to tell whether a command changes models and whether
 * it is recorded; the other looks the name up in one set per body representation. The tables do
 * not change once built, so the functions can be called in any order. A name that is in none of
 * the sets is accepted for "brep" only.
 */
#include "bus/ai_control.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace kelvo::bus {

namespace {

// The dot belongs to the prefix: "doc.save" matches "doc.", while a name like "docs.list" does
// not.
constexpr std::array<std::string_view, 10> model_changing_prefixes = {
    "doc.", "body.", "sketch.", "construct.", "feature.", "assembly.", "param.", "txn.", "drawing.", "import."};

// Each of these also begins with a model-changing prefix, so "feature.edit" is true for
// is_journaled_command and false for records_operation.
constexpr std::array<std::string_view, 13> unrecorded_model_commands = {
    "doc.save",         "doc.open",         "doc.recover",         "doc.close",  "feature.edit",
    "construct.edit",   "feature.suppress", "feature.reorder",     "assembly.relink",
    "feature.set_rollback", "doc.branch",   "doc.switch_branch",   "doc.delete_branch"};

using NameSet = std::set<std::string, std::less<>>;

// Built on the first call and shared afterwards; std::less<> lets contains() search with a
// string_view without making a string.
const NameSet& neutral_commands() {
  static const NameSet names = {"doc.rename",      "doc.delete",        "doc.set_visible", "doc.set_opacity",
                                "doc.move_to_folder", "doc.set_material", "doc.set_appearance", "select.set",
                                "query.tessellate", "export.viewer"};
  return names;
}

const NameSet& mesh_commands() {
  static const NameSet names = {
      "export.stl",          "export.obj",          "export.3mf",          "export.gltf",
      "query.measure",       "query.mass_properties", "feature.move",      "feature.mirror",
      "feature.pattern",     "feature.repair_mesh", "feature.decimate_mesh", "feature.remesh_mesh",
      "feature.combine",     "feature.split",       "body.from_mesh",      "body.to_mesh",
      "query.build_fit",     "query.print_estimate", "query.build_orientation", "export.quote",
      "query.mirror_planes", "query.rotation_axes", "query.shape_search",  "feature.flexify",
      "feature.lattice",     "body.subdiv_from_mesh", "feature.sculpt_mesh", "feature.texture_mesh",
      "feature.hollow",      "feature.drain_hole",  "query.drain_sites",   "feature.dowel",
      "feature.require"};
  return names;
}

const NameSet& subdiv_commands() {
  static const NameSet names = {"body.from_subdiv",       "query.cage",          "feature.extrude_cage",
                                "feature.crease_cage",    "feature.insert_cage_loop", "feature.move_cage",
                                "feature.subdivide_cage", "feature.delete_cage", "feature.bridge_cage",
                                "feature.symmetry_cage",  "feature.match_cage"};
  return names;
}

const NameSet& field_commands() {
  static const NameSet names = {"body.from_field"};
  return names;
}

bool contains(const NameSet& set, std::string_view name) { return set.find(name) != set.end(); }

}  // namespace

bool is_journaled_command(std::string_view name) {
  return std::any_of(model_changing_prefixes.begin(), model_changing_prefixes.end(),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

bool records_operation(std::string_view name) {
  // The exceptions go first, since the prefix test alone would count them as recorded.
  if (std::find(unrecorded_model_commands.begin(), unrecorded_model_commands.end(), name) !=
      unrecorded_model_commands.end()) {
    return false;
  }
  return is_journaled_command(name);
}

bool is_recorded_command(std::string_view name, bool read_only) { return !read_only && records_operation(name); }

bool is_representation_neutral(std::string_view name) { return contains(neutral_commands(), name); }

bool accepts_representation(std::string_view name, std::string_view representation) {
  if (representation == "brep") return true;
  // Neutral names pass before the representation is compared, so "select.set" is accepted even
  // with an unknown one. "feature.move" passes for "mesh" but not for "subdiv".
  if (is_representation_neutral(name)) return true;
  if (representation == "mesh") return contains(mesh_commands(), name);
  if (representation == "subdiv") return contains(subdiv_commands(), name);
  if (representation == "field") return contains(field_commands(), name);
  return false;
}

}  // namespace kelvo::bus
