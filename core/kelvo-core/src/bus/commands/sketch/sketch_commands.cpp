#include "commands/sketch/sketch_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

// The family's commands in registration order; each entry is a function `CommandDef <entry>()`
// defined in the file of that name beside this one.
#define KELVO_SKETCH_COMMANDS(command) \
  command(sketch_new)                  \
  command(construct_plane)             \
  command(construct_reattach)          \
  command(sketch_draw)                 \
  command(sketch_construction)         \
  command(sketch_centerline)           \
  command(sketch_delete)               \
  command(sketch_edit_spline)          \
  command(sketch_unconstrain)          \
  command(query_sketch)                \
  command(query_plane)                 \
  command(query_profiles)              \
  command(query_polyline)              \
  command(query_curvature)             \
  command(doc_set_visible)             \
  command(doc_set_opacity)             \
  command(doc_rename)                  \
  command(sketch_constrain)            \
  command(sketch_set_constraint)       \
  command(feature_extrude)             \
  command(feature_revolve)             \
  command(feature_sweep)               \
  command(feature_loft)                \
  command(feature_rib)                 \
  command(feature_emboss)              \
  command(feature_hole)                \
  command(construct_axis)              \
  command(query_axis)                  \
  command(construct_point)             \
  command(query_point)                 \
  command(construct_coordinate_system) \
  command(query_coordinate_system)     \
  command(query_fonts)

namespace kelvo::bus {

KELVO_SKETCH_COMMANDS(KELVO_DECLARE_COMMAND)

void register_sketch_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_SKETCH_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

std::size_t chain_node_index(std::vector<Vec3>& nodes, const Vec3& point) {
  // Squared distances: the scan runs once per end over every node so far, and a square root per
  // comparison dominated long chains.
  constexpr double kNodeMeetSquared = 1e-7 * 1e-7;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Vec3& node = nodes[i];
    const double dx = node.x - point.x, dy = node.y - point.y, dz = node.z - point.z;
    if (dx * dx + dy * dy + dz * dz <= kNodeMeetSquared) return i;
  }
  nodes.push_back(point);
  return nodes.size() - 1;
}

}  // namespace kelvo::bus

#undef KELVO_SKETCH_COMMANDS
