// Every registered command declares the traits the command reference gives it. The reference's
// lists of names live here, as the expectation; the code itself keeps none.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "bus/command/ai_control.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "registry_commands.hpp"

namespace kelvo::bus {
namespace {

using Names = std::set<std::string_view>;

constexpr std::array<std::string_view, 10> model_changing_namespaces = {
    "doc.", "body.", "sketch.", "construct.", "feature.", "assembly.", "param.", "txn.", "drawing.", "import."};

// Model-changing commands that manage files, branches or the timeline itself.
const Names unrecorded_model_commands = {
    "doc.save",       "doc.open",           "doc.recover",          "doc.close",        "feature.edit",
    "construct.edit", "feature.suppress",   "feature.reorder",      "assembly.relink",  "feature.set_rollback",
    "doc.branch",     "doc.switch_branch",  "doc.delete_branch",
    "doc.pack"};

const Names neutral_commands = {"doc.rename",         "doc.delete",       "doc.set_visible",    "doc.set_opacity",
                                "doc.move_to_folder", "doc.set_material", "doc.set_appearance", "select.set",
                                "query.tessellate",   "export.viewer"};
// Neutral beyond the reference's list, as the README declares: notes, records and pictures that
// any body can have, and whose free texts may read like a body's id.
const Names declared_neutral_commands = {"doc.set_metadata",   "query.metadata",
                                         "feature.set_intent", "param.set_intent",
                                         "assembly.create_explode_state", "assembly.set_explode_offset"};

const Names mesh_commands = {
    "export.stl",          "export.obj",            "export.3mf",              "export.gltf",
    "query.measure",       "query.mass_properties", "feature.move",            "feature.mirror",
    "feature.pattern",     "feature.repair_mesh",   "feature.decimate_mesh",   "feature.remesh_mesh",
    "feature.combine",     "feature.split",         "body.from_mesh",          "body.to_mesh",
    "query.build_fit",     "query.print_estimate",  "query.build_orientation", "export.quote",
    "query.mirror_planes", "query.rotation_axes",   "query.shape_search",      "feature.flexify",
    "feature.lattice",     "body.subdiv_from_mesh", "feature.sculpt_mesh",     "feature.texture_mesh",
    "feature.hollow",      "feature.drain_hole",    "query.drain_sites",       "feature.dowel",
    "feature.require"};

const Names subdiv_commands = {"body.from_subdiv",       "query.cage",          "feature.extrude_cage",
                               "feature.crease_cage",    "feature.insert_cage_loop", "feature.move_cage",
                               "feature.subdivide_cage", "feature.delete_cage", "feature.bridge_cage",
                               "feature.symmetry_cage",  "feature.match_cage"};

const Names field_commands = {"body.from_field"};

// Read-only though their namespace changes models: never journaled, recorded or replayed.
const Names read_only_model_namespace_commands = {"drawing.export"};

// Journaled, but no model operation a replay runs again.
const Names file_writers_and_recovery = {"doc.save", "doc.pack", "doc.recover"};
const Names derived_curve_commands = {"sketch.pattern", "sketch.offset", "sketch.mirror", "sketch.fillet",
                                      "sketch.chamfer"};
const Names history_moves = {"doc.undo", "doc.redo", "doc.set_step"};

CommandClass published_class(std::string_view name) {
  const bool model_changing = std::any_of(model_changing_namespaces.begin(), model_changing_namespaces.end(),
                                          [name](std::string_view prefix) { return name.starts_with(prefix); });
  if (!model_changing || read_only_model_namespace_commands.contains(name)) return CommandClass::other;
  return unrecorded_model_commands.contains(name) ? CommandClass::journaled : CommandClass::recorded;
}

Representations published_representations(std::string_view name) {
  if (neutral_commands.contains(name) || declared_neutral_commands.contains(name)) return Representations::any;
  Representations accepted = Representations::exact;
  if (mesh_commands.contains(name)) accepted = accepted | Representations::mesh;
  if (subdiv_commands.contains(name)) accepted = accepted | Representations::subdiv;
  if (field_commands.contains(name)) accepted = accepted | Representations::field;
  return accepted;
}

ReplayReferences published_references(std::string_view name) {
  if (name == "feature.suppressed") return ReplayReferences::kept;
  // A rebuilt model may no longer make what a requirement names; the requirement is recorded all the
  // same, and its next check says so.
  if (name == "feature.require") return ReplayReferences::lenient;
  if (read_only_model_namespace_commands.contains(name)) return ReplayReferences::strict;
  return name.starts_with("drawing.") ? ReplayReferences::lenient : ReplayReferences::strict;
}

std::vector<std::string> published_secrets(std::string_view name) {
  if (name == "core.set_printer") return {"key"};
  return {};
}

Registry whole_registry() {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  return registry;
}

TEST(CommandTraits, EveryRegisteredCommandHasThePublishedTraits) {
  const Registry registry = whole_registry();
  std::set<CommandClass> classes_seen;
  for (const auto& [name, command] : registry) {
    SCOPED_TRACE(name);
    classes_seen.insert(command.command_class);
    EXPECT_EQ(command.command_class, published_class(name));
    EXPECT_EQ(command.representations, published_representations(name));
    EXPECT_EQ(command.replayable, !file_writers_and_recovery.contains(name));
    EXPECT_EQ(command.sets_selection, name == "select.set");
    EXPECT_EQ(command.replay_references, published_references(name));
    EXPECT_EQ(command.derives_curves, derived_curve_commands.contains(name));
    EXPECT_EQ(command.moves_through_history, history_moves.contains(name));
    EXPECT_EQ(command.secret_members, published_secrets(name));
  }
  // Commands inside and outside the model-changing namespaces are both checked.
  EXPECT_TRUE(classes_seen.contains(CommandClass::other));
  EXPECT_TRUE(classes_seen.contains(CommandClass::recorded));
}

}  // namespace
}  // namespace kelvo::bus
