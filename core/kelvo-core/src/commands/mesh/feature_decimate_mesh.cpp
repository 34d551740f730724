// feature.decimate_mesh: a mesh body's triangles reduced toward a target where it stands, as one
// undo step, or nothing recorded when no edge could be collapsed.
#include <cmath>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "mesh/decimate.hpp"
#include "mesh/remesh.hpp"

namespace kelvo::bus {
namespace feature_decimate_mesh_detail {

// Brings a mesh body's triangle count down toward a ceiling and records the result as a single
// change. The handler finds the body, turns exactly one of two size arguments into a triangle
// target, runs the decimation on the body's own positions and indices, and passes a reply with an
// optional new mesh to finish_mesh_change. Leaving that optional empty is how it reports that
// nothing changed. The refusal words are handed to the shared mesh helpers, so their failures read
// in this command's terms. The argument struct feeds both the schema and the reading of values,
// which keeps the two in step.
constexpr MeshCommandWords decimate_words{
    .exact_body = {ErrorCode::invalid_argument, "mesh_decimate.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.decimate_mesh "
                   "reduces a mesh body's triangles.",
                   "An exact body has no triangles to decimate. Decimate a body made from a scan with "
                   "body.from_reference_mesh; query.tree marks one representation \"mesh\"."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "mesh_decimate.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to decimate.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {ErrorCode::kernel_op_failed, "mesh_decimate.document_refused_record_decimation",
                       "The document refused to record that decimation.",
                       "Call query.tree and try again -- the body this decimation was about is no longer in the "
                       "document."}};

// Both refusals of the size share one hint, under the first one's id.
constexpr MessageTemplate how_many_hint{
    "mesh_decimate.targettriangles_ratio_both_say.hint",
    "Give exactly one: targetTriangles (the most triangles the result may have) or ratio (the fraction to keep, "
    "e.g. 0.5 for half)."};
// Chosen when both size arguments are present; it is refused rather than settled by precedence,
// because 500 triangles and a ratio of 0.5 agree only on a 1000-triangle body.
constexpr MessageTemplate both_sizes{"mesh_decimate.targettriangles_ratio_both_say",
                                     "targetTriangles and ratio both say how many triangles to keep, and they may "
                                     "disagree."};
constexpr MessageTemplate no_size{"mesh_decimate.feature_decimate_mesh_needs_know",
                                  "feature.decimate_mesh needs to know how many triangles to keep."};

// Holds the names, help texts and limits of the arguments, not their values; the handler reads the
// values out of context.args through these fields. Both sizes are optional here, so the rule that
// exactly one is given is enforced in the handler and not by the field declarations.
struct DecimateMeshArguments {
  TextField body{"body",
                 "The mesh body to decimate, e.g. \"bd:1\" - a body made from a scan with body.from_reference_mesh "
                 "(query.tree marks it representation \"mesh\"). An exact body is refused: it has no triangles to "
                 "decimate.",
                 {.required = true}};
  // The handler casts this to an unsigned count without a range check of its own, so it leans on
  // the minimum of 1 declared here.
  IntegerField target_triangles{
      "targetTriangles",
      "The most triangles the result may have. Give this or ratio, not both. It is a ceiling: the decimation stops "
      "early when every remaining collapse would move the surface more than the tolerance, fold the surface, "
      "change its shape's topology or move a corner on an open or faulty edge, and the reply says whether the "
      "target was reached. A target at or above the body's own count changes nothing.",
      {.minimum = 1, .maximum = 1000000000}};
  // Both ends are exclusive: 0 would ask for no surface and 1 would ask for no reduction. The
  // trailing false makes the field optional.
  NumberField ratio{"ratio",
                    json{{"type", "number"},
                         {"exclusiveMinimum", 0},
                         {"exclusiveMaximum", 1},
                         {"description",
                          "The fraction of the body's triangles to keep, e.g. 0.5 for half. Give this or "
                          "targetTriangles, not both; the target is this fraction of the current count, rounded down "
                          "and never below one."}},
                    false};
  SchemaField group{"group", group_schema()};
};

// Does the whole reduction before it returns, reading the body's triangles in place. The decimated
// mesh is built in stats, so an early return leaves the document as it was.
Outcome decimate_mesh(Context& context) {
  const DecimateMeshArguments& fields = argument_fields<DecimateMeshArguments>();
  FoundMeshBody found = find_mesh_body(context, decimate_words);
  // Must come before the dereference below: the record is read only once the lookup has not
  // refused.
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;

  const json& args = context.args;
  const bool by_count = fields.target_triangles.present(args), by_ratio = fields.ratio.present(args);
  // Equality catches two cases at once: both arguments present, or neither. Inside the branch
  // by_count alone tells them apart, true meaning both were given and false meaning none was.
  if (by_count == by_ratio) {
    return Outcome::failure(
        make_error(ErrorCode::invalid_argument, by_count ? both_sizes : no_size, how_many_hint, json::object()));
  }
  // The triangle list is flat, three corner indices to a triangle, so 36 indices make 12
  // triangles.
  const std::uint64_t before = body.mesh.triangles.size() / 3;
  std::uint64_t target = 1;
  if (by_count) {
    target = static_cast<std::uint64_t>(fields.target_triangles.read(args));
  } else {
    // Rounding down keeps the target from exceeding the asked fraction: 1001 triangles at 0.5 give
    // 500.5 and so 500.
    const double kept = std::floor(static_cast<double>(before) * fields.ratio.read(args));
    // Small bodies can round down to nothing: 3 triangles at 0.2 give 0.6, floored to 0 and raised
    // to 1, so the ratio path matches the lowest count targetTriangles accepts.
    target = kept < 1 ? 1 : static_cast<std::uint64_t>(kept);
  }

  mesh::DecimateStats stats;
  // A false return is reported as triangles that name a missing corner, so the contents of stats
  // are used only after this test has passed.
  if (!mesh::decimate(body.mesh.positions, body.mesh.triangles, target, stats, true)) {
    return refuse_broken_mesh(context, decimate_words);
  }
  // A stopped run is not a broken mesh: it gets its own refusal, and returning here keeps a
  // half-finished reduction from being recorded.
  if (stats.stopped) return refuse_stopped_mesh_work(context);
  // The number of collapses decides whether there is a change, not a comparison with the target,
  // so a run that falls short of the target is still recorded if it collapsed anything.
  const bool changed = stats.collapses > 0;
  // Without a collapse the body keeps its own triangles, so the count is taken from it and
  // stats.mesh is not consulted. This has to be read before stats.mesh is moved out below.
  const std::uint64_t after = changed ? stats.mesh.triangles.size() / 3 : before;
  // A target above the current count reads as reached: a body of 100 triangles with a target of
  // 200 stays at 100, and 100 <= 200 gives true although nothing changed.
  json reply = {{"trianglesBefore", before},
                {"targetTriangles", target},
                {"fixedCorners", stats.fixed_corners},
                {"reachedTarget", after <= target},
                {"tolerance", stats.tolerance}};
  // The exact opposite of reachedTarget, so the shortfall text appears just when that flag is
  // false. A target of 100 that ends at 240 gives "Kept 240 triangles, above the 100 asked for".
  if (after > target) {
    reply["shortfall"] = "Kept " + std::to_string(after) + " triangles, above the " + std::to_string(target) +
                         " asked for: every further collapse would move the surface more than " +
                         mesh::format_length_mm(stats.tolerance) +
                         ", fold it, change its topology or move a corner on an open or faulty edge.";
  }
  // Stays empty when nothing collapsed, which tells finish_mesh_change that there is no new mesh
  // to record.
  std::optional<mesh::Triangles> result;
  if (changed) result = std::move(stats.mesh);
  return finish_mesh_change(context, body, decimate_words, std::move(reply), std::move(result),
                            "Simplify " + body.name);
}

}  // namespace feature_decimate_mesh_detail

// Pairs the handler with its schema. Both go through argument_fields for the same struct, so a
// field added there must also be listed in the schema call below before callers can see it.
CommandDef feature_decimate_mesh() {
  using namespace feature_decimate_mesh_detail;
  const DecimateMeshArguments& fields = argument_fields<DecimateMeshArguments>();
  return {
      .name = "feature.decimate_mesh",
      .summary =
          "Reduce a MESH body's triangle count where it stands, keeping its shape - the step that makes a dense scan "
          "light enough to work with. Edges are collapsed cheapest first by how far each collapse would move the "
          "surface (quadric error), so flat regions melt to the few triangles their outline needs while creases and "
          "corners are kept: no collapse moves the surface by more than 0.2 % of the body's box diagonal (the reply's "
          "tolerance, mm), so a shape with no triangles to spare keeps them all. Give the size as targetTriangles or "
          "as ratio (the fraction to keep), exactly one. "
          "Corners on an open edge or on an edge a repair would call faulty are never moved, so a hole keeps its rim "
          "and a fault is left for feature.repair_mesh; no collapse is made that would fold the surface or change "
          "whether it closes, so a closed scan stays closed. The target is a ceiling: the reply says whether it "
          "was reached, and shortfall says why when it was not. The body keeps its ID, name, material and appearance, and one undo takes the decimation "
          "back. If nothing could be collapsed the reply says changed false and NOTHING is recorded. An exact body "
          "is refused.",
      .schema = object_schema({fields.body, fields.target_triangles, fields.ratio, fields.group}),
      .handler = decimate_mesh,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
