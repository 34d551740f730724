// feature.repair_mesh: a mesh body's triangles mended where it stands, as one undo step, or nothing
// recorded when there was nothing to mend.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "kernel/mesh_repair.hpp"
#include "mesh/solid.hpp"

namespace kelvo::bus {
namespace feature_repair_mesh_detail {

// Mends a mesh body's triangles and records the result only if something was mended. The handler
// reads two linked options, whether to fill holes and up to what rim size, and refuses a pair that
// contradicts itself before any work is done. The repair then builds its result in a separate
// stats object, which is refused if no triangles are left, checked for self-intersection if it
// differs from the input, and passed to finish_mesh_change with the counts for the reply. The body
// in the document is left alone until that last call.
constexpr MeshCommandWords repair_words{
    .exact_body = {ErrorCode::invalid_argument, "mesh_repair.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.repair_mesh "
                   "mends a mesh body's triangles.",
                   "An exact body has no triangles to repair. Repair a body made from a scan with "
                   "body.from_reference_mesh; query.tree marks one representation \"mesh\"."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "mesh_repair.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to repair.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {
        ErrorCode::kernel_op_failed, "mesh_repair.document_refused_record_repair",
        "The document refused to record that repair.",
        "Call query.tree and try again -- the body this repair was about is no longer in the document."}};

// A size limit with filling turned off would have no effect, so the pair is refused instead of the
// limit being silently ignored.
constexpr Refusal limit_without_filling{
    ErrorCode::invalid_argument, "mesh_repair.maxholeedges_limits_holes_filled",
    "maxHoleEdges limits which holes are filled, and fillHoles is false.",
    "Leave maxHoleEdges out to keep every hole open, or set fillHoles true to fill the holes up to that size."};
// Guards against recording a body with no triangles, which can happen when everything in the input
// was removed as a sliver or a repeat.
constexpr Refusal nothing_left{ErrorCode::invalid_argument, "mesh_repair.every_triangle_sliver_repeat",
                               "Every triangle of {text} is a sliver or a repeat, so a repair would leave no surface "
                               "at all.",
                               "Delete the body with doc.delete, or re-import the scan - it held no area."};

// Both repair options may be left out. Their link, that a limit makes sense only when holes are
// filled, depends on two fields together and is checked in the handler.
struct RepairMeshArguments {
  TextField body{"body",
                 "The mesh body to repair, e.g. \"bd:1\" - a body made from a scan with body.from_reference_mesh "
                 "(query.tree marks it representation \"mesh\"). An exact body is refused: it has no triangles to "
                 "repair.",
                 {.required = true}};
  // The default of true is applied by the handler when the argument is absent; the field itself
  // carries it only in its help text.
  BoolField fill_holes{"fillHoles",
                       "Whether to close the holes in the surface. Default true. Only a hole whose rim is one simple "
                       "loop is filled; a rim that touches itself is left open and counted in holesLeft. False leaves "
                       "every opening as it is and still fixes slivers, repeats and facets that face the wrong way."};
  // Three is the shortest rim that can enclose a hole. It also keeps 0 out of the accepted values,
  // so the handler can use 0 for no limit given.
  IntegerField max_hole_edges{
      "maxHoleEdges",
      "The most edges a hole's rim may have and still be filled; larger openings are left open and counted in "
      "holesLeft. Leave it out to fill every simple hole. A fill is a fan about the rim's middle - exact for a flat "
      "hole, a shallow cap on a curved one - so this is how to fill a scan's pinholes and leave a deliberate opening "
      "alone. Only meaningful with fillHoles true.",
      {.minimum = 3, .maximum = 1000000}};
  SchemaField group{"group", group_schema()};
};

// Works in a single pass, without leaving the command for background work. Its refusals all come
// before finish_mesh_change, so a refused repair needs no undoing.
Outcome repair_mesh(Context& context) {
  const RepairMeshArguments& fields = argument_fields<RepairMeshArguments>();
  FoundMeshBody found = find_mesh_body(context, repair_words);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;

  const json& args = context.args;
  mesh::RepairOptions options;
  // Three cases: absent gives true, true gives true, and false gives false. The short circuit
  // means the value is read only when it is present.
  options.fill_holes = !fields.fill_holes.present(args) || fields.fill_holes.read(args);
  // Tests the settled option and not the raw argument, so maxHoleEdges on its own is accepted,
  // since fillHoles then counts as true.
  if (!options.fill_holes && fields.max_hole_edges.present(args)) return Outcome::failure(limit_without_filling);
  // Zero here means the limit was left out, in which case every simple hole may be filled; it
  // cannot be mistaken for a limit the caller gave, as the smallest of those is 3.
  options.max_hole_edges = static_cast<std::uint64_t>(fields.max_hole_edges.find(args).value_or(0));

  mesh::RepairStats stats;
  // Has to be tested first: after a false return there is no mended mesh for the checks below to
  // look at.
  if (!mesh::repair(body.mesh, options, stats)) return refuse_broken_mesh(context, repair_words);
  // Goes ahead of the empty test, because a run cut short could otherwise be reported as a mesh
  // made up of slivers.
  if (stats.stopped) return refuse_stopped_mesh_work(context);
  if (stats.mesh.triangles.empty()) {
    return Outcome::failure(nothing_left, {{"text", found.text}}, {found.text});
  }
  // The reply mixes two kinds of number: fixes made, and faults that remain. holesLeft and
  // nonManifoldEdges belong to the second kind, so they can be above zero even when nothing was
  // repaired.
  json reply = {{"removedDegenerate", stats.removed_degenerate}, {"removedDuplicates", stats.removed_duplicates},
                {"mendedSlivers", stats.mended_slivers},
                {"flipped", stats.flipped},                       {"holesFilled", stats.holes_filled},
                {"holesLeft", stats.holes_left},                  {"nonManifoldEdges", stats.non_manifold_edges}};
  // Empty unless the repair changed something, and passed on as it is: finish_mesh_change takes an
  // empty value to mean that there is nothing to record.
  std::optional<mesh::Triangles> changed;
  mesh::SelfIntersection known = mesh::SelfIntersection::unknown;
  if (stats.changed()) {
    // A repair closes holes with fans that may cut through the rest: the mended mesh is checked
    // once, here.
    known = mesh::self_intersection_of(stats.mesh);
    // The move comes after the self-intersection check above, which still needs the mesh in stats.
    changed = std::move(stats.mesh);
  }
  // The verdict stays unknown for an unchanged body, because the check was made only on a mended
  // mesh.
  return finish_mesh_change(context, body, repair_words, std::move(reply), std::move(changed), "Repair " + body.name,
                            {}, known);
}

}  // namespace feature_repair_mesh_detail

// The schema lists the same fields the handler reads through argument_fields, so names and limits
// are written once, in the struct.
CommandDef feature_repair_mesh() {
  using namespace feature_repair_mesh_detail;
  const RepairMeshArguments& fields = argument_fields<RepairMeshArguments>();
  return {
      .name = "feature.repair_mesh",
      .summary =
          "Repair a MESH body's triangles where it stands - the step that makes a real scan printable. It removes "
          "slivers (triangles with two corners in one place) and repeated triangles, turns facets that disagree with "
          "their neighbours so the whole surface is wound one way, turns a surface that closes so it faces OUTWARD, "
          "and fills holes whose rim is a simple loop with a fan of triangles. Corners at exactly the same "
          "coordinates become one corner; nothing is moved, smoothed, decimated or re-meshed. The body keeps its ID, "
          "name, material and appearance, and one undo takes the repair back. If nothing needed repairing the reply "
          "says changed false and NOTHING is recorded - no timeline step - so it is safe to call on every scan. The "
          "reply counts each fix, says how many openings were left and how many edges carry three or more "
          "triangles (which no repair here splits), and whether the result now closes up into a solid. An exact "
          "body is refused.",
      .schema = object_schema({fields.body, fields.fill_holes, fields.max_hole_edges, fields.group}),
      .handler = repair_mesh,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
