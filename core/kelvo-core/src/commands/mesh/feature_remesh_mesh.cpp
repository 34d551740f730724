// feature.remesh_mesh: a mesh body's triangles evened out toward one edge length where it stands,
// as one undo step, or nothing recorded when nothing changed.
#include <memory>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "mesh/remesh.hpp"

namespace kelvo::bus {
namespace feature_remesh_mesh_detail {

// Evens out a mesh body's triangles toward one edge length without holding up the command thread.
// The handler checks the body, copies its triangles and starts the work beside the thread; that
// work fills a shared finding with the new mesh, its self-intersection check and its description.
// A closure then runs back on the command thread, looks the body up again, and either refuses or
// commits through finish_mesh_change. The slow measures are taken in the first phase so that the
// second has little left to do. The document is touched only in the second phase.
constexpr MeshCommandWords remesh_words{
    .exact_body = {ErrorCode::invalid_argument, "mesh_remesh.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.remesh_mesh "
                   "evens out a mesh body's triangles.",
                   "An exact body has no triangles to remesh. Remesh a body made from a scan with "
                   "body.from_reference_mesh; query.tree marks one representation \"mesh\"."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "mesh_remesh.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to remesh.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {
        ErrorCode::kernel_op_failed, "mesh_remesh.document_refused_record_remesh",
        "The document refused to record that remesh.",
        "Call query.tree and try again -- the body this remesh was about is no longer in the document."}};

// Worded in remesh_outcome, where {fits} comes from shortest_fitting_edge for the same limit that
// {limit} shows, so the hint offers a length matched to the bound that refused the request.
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "mesh_remesh.too_many_triangles",
    "An edge length of {edge} would need about {triangles} triangles to cover body {body}, and a remesh may make at "
    "most {limit}.",
    "Give an edgeLength of {fits} or more, or leave it out to use the body's own mean edge length."};

// Used when the skin check calls the result broken. That return comes before finish_mesh_change,
// which is why the text can say that nothing was changed.
constexpr Refusal skin_passes_through{
    ErrorCode::result_invalid, "mesh_remesh.skin_passes_through",
    "Evening out body {body} at {edge} would leave its triangles passing through one another, which no mesh boolean "
    "reads as a solid, so nothing was changed.",
    "Try a larger edgeLength, or a smaller creaseAngle so that more of its edges are kept where they are."};

// The numeric arguments are all optional, and their defaults are filled in by remesh_mesh and not
// here. A default changed there must be changed in these descriptions too.
struct RemeshMeshArguments {
  TextField body{"body",
                 "The mesh body to remesh, e.g. \"bd:1\" - a body made from a scan with body.from_reference_mesh "
                 "(query.tree marks it representation \"mesh\"). An exact body is refused: it has no triangles to "
                 "remesh.",
                 {.required = true}};
  // Zero is excluded from the accepted range, which leaves it free as the handler's sign that no
  // length was given.
  NumberField edge_length{
      "edgeLength",
      json{{"type", "number"},
           {"exclusiveMinimum", 0},
           {"maximum", 1000000},
           {"description",
            "The edge length to aim for, in millimetres. Leave it out to use the body's own mean edge length, which "
            "evens the triangles out without making the scan heavier or lighter overall; the reply says the length "
            "used. Smaller makes more, smaller triangles. A length that would need more than 5,000,000 triangles is "
            "refused."}},
      false};
  IntegerField iterations{"iterations",
                          "How many rounds of splitting, collapsing, flipping and sliding to run; 5 when left out, "
                          "which is where the triangles have settled.",
                          {.minimum = 1, .maximum = 100}};
  NumberField crease_angle{
      "creaseAngle",
      json{{"type", "number"},
           {"exclusiveMinimum", 0},
           {"maximum", 180},
           {"description",
            "In degrees: an edge whose two triangles meet at this angle or more is a crease, and is kept exactly - a "
            "corner on it is never slid off it. 45 when left out; 180 keeps no creases."}},
      false};
  SchemaField group{"group", group_schema()};
};

// Shared by the lengths before and after, so both appear in the reply under the same three keys
// and can be compared directly.
json lengths_json(const mesh::EdgeLengthStats& lengths) {
  return {{"min", lengths.min}, {"mean", lengths.mean}, {"max", lengths.max}};
}

// What the remesh found beside the command thread, with the checks and measures of its result
// that take time in its size: the finish only words them and commits.
struct RemeshFinding {
  // Stays false when the remesh rejects the triangles; the finishing closure then answers with the
  // broken-mesh refusal and leaves the other fields alone.
  bool read = false;
  mesh::RemeshStats stats;
  // Filled only for a run that changed the mesh and was neither stopped in the remesh nor over the
  // triangle limit. Empty therefore means the check was not made, not that it passed.
  std::optional<mesh::RemeshedSkin> skin;
  // Also left empty when the skin is broken or the work is stopped, since such a result is refused
  // and its measures would go unused.
  std::optional<MeshDescription> described;
};

// Takes no Context and reads just the copies it is given, which is what lets it run away from the
// command thread while the document changes. Refusals are not worded here: outcomes are left as
// flags in the finding for the later phase to turn into replies.
void remesh_beside(const mesh::Triangles& input, mesh::SelfIntersection known, const mesh::RemeshOptions& options,
                   RemeshFinding& finding) {
  finding.read = mesh::remesh(input, options, finding.stats);
  // These three endings leave no result worth checking, so the costly steps below are skipped and
  // the flags already set say which refusal to give.
  if (!finding.read || finding.stats.too_many || finding.stats.stopped) return;
  const bool changed = mesh::remesh_changed(finding.stats);
  if (changed) {
    // Compares the new mesh against the input together with what was already known of the input's
    // self-intersection, so the verdict covers both and not the result alone.
    finding.skin = mesh::check_remeshed_skin(input, known, finding.stats.mesh);
    if (finding.skin->broken) return;
    // A stop can arrive after the remesh itself has finished. Asking again between two steps that
    // take time in the mesh's size avoids starting the second, and setting the flag sends this
    // case to the same refusal as a stop inside the remesh.
    if (mesh::work_stopped("the remesh", options.stop)) {
      finding.stats.stopped = true;
      return;
    }
  }
  // Describes the mesh the body will end up with: the new one after a change, or the input when
  // the run is not going to be recorded.
  finding.described = describe_mesh(changed ? finding.stats.mesh : input, {});
}

// What the remesh found, put into the body on the command thread, found again as it stands.
Outcome remesh_outcome(Context& context, const mesh::RemeshOptions& options, RemeshFinding finding) {
  // The finding was passed by value, so moving the mesh out through this reference further down
  // consumes this function's own copy.
  mesh::RemeshStats& stats = finding.stats;
  // Other commands may have run while the work was going on, so the record from the first lookup
  // cannot be relied on. A body that is no longer found is refused here, before its triangles are
  // replaced.
  FoundMeshBody found = find_mesh_body(context, remesh_words);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& id = found.text;
  // Comes before the reply is built, because a run over the limit has an estimate to report and
  // not a finished mesh.
  if (stats.too_many) {
    return Outcome::failure(too_many_triangles,
                            {{"edge", mesh::format_length_mm(stats.edge_length)},
                             {"triangles", stats.estimated_triangles},
                             {"body", id},
                             {"limit", kMostMeshTriangles},
                             {"fits", mesh::format_length_mm(mesh::shortest_fitting_edge(stats, kMostMeshTriangles))}},
                            {id});
  }
  // Vertices merged where they sat together is no change: such a run records nothing.
  const bool changed = mesh::remesh_changed(stats);
  // Work done in a run that is not recorded must not be reported as done: the counts then read 0
  // and edgeLengths repeats the lengths before. A run that flips nothing and only merges corners
  // thus shows equal lengths and no operations. The counts are copied here, ahead of the move out
  // of stats.
  json reply = {{"trianglesBefore", stats.triangles_before},
                {"edgeLength", stats.edge_length},
                {"iterations", options.iterations},
                {"edgeLengthsBefore", lengths_json(stats.lengths_before)},
                {"fixedCorners", stats.fixed_corners},
                {"creaseEdges", stats.crease_edges},
                {"edgeLengths", lengths_json(changed ? stats.lengths_after : stats.lengths_before)},
                {"splits", changed ? stats.splits : 0},
                {"collapses", changed ? stats.collapses : 0},
                {"flips", changed ? stats.flips : 0}};
  std::optional<mesh::Triangles> result;
  // Remains unknown when the mesh did not change, as no new skin was checked.
  mesh::SelfIntersection known = mesh::SelfIntersection::unknown;
  if (changed) {
    // Reuses the verdict reached beside the command thread when there is one, so this costly check
    // is not repeated here. Without one it is made against the body as it now stands.
    const mesh::RemeshedSkin skin =
        finding.skin ? *finding.skin : mesh::check_remeshed_skin(body.mesh, body.mesh_self_intersection, stats.mesh);
    // Refusing here, before finish_mesh_change, leaves the body with its old triangles.
    if (skin.broken) {
      return Outcome::failure(skin_passes_through, {{"body", id}, {"edge", mesh::format_length_mm(stats.edge_length)}},
                              {id});
    }
    // Carries the verdict on to finish_mesh_change alongside the mesh it belongs to; the two must
    // be set together, or a verdict would describe some other mesh.
    known = skin.result;
    result = std::move(stats.mesh);
  }
  // The description is passed as a pointer into finding, which outlives the call, and as null when
  // none was made.
  return finish_mesh_change(context, body, remesh_words, std::move(reply), std::move(result), "Even out " + body.name,
                            {}, known, finding.described ? &*finding.described : nullptr);
}

// Runs the quick first phase: it refuses a wrong body at once, settles the options and hands the
// rest to compute_beside. The outcome of the remesh itself comes from the closure that the work
// returns.
Outcome remesh_mesh(Context& context) {
  const RemeshMeshArguments& fields = argument_fields<RemeshMeshArguments>();
  FoundMeshBody found = find_mesh_body(context, remesh_words);
  if (found.refusal) return std::move(*found.refusal);

  const json& args = context.args;
  mesh::RemeshOptions options;
  // Zero stands for a length left out, and the remesh then settles the length itself. That is why
  // the reply quotes stats.edge_length and not this option.
  options.edge_length = fields.edge_length.find(args).value_or(0.0);
  options.iterations = static_cast<std::uint64_t>(fields.iterations.find(args).value_or(5));
  options.crease_angle = fields.crease_angle.find(args).value_or(45.0);
  // The same constant appears as the limit in the refusal, so the bound enforced and the bound
  // quoted cannot drift apart.
  options.triangle_limit = kMostMeshTriangles;
  // A fine target takes seconds: the remesh works on a copy of the triangles while the command
  // thread answers others.
  return compute_beside(context, [mesh = found.record->mesh, known = found.record->mesh_self_intersection,
                                   options](std::stop_token stop) mutable -> BesideRest {
    // The stop token exists only once the work starts, so it is put into the lambda's own copy of
    // the options; that write is why the lambda is mutable.
    options.stop = std::move(stop);
    // Held by shared pointer so that the closure returned below keeps the finding alive after this
    // lambda ends, and copying that closure copies a pointer and not a whole mesh.
    auto finding = std::make_shared<RemeshFinding>();
    remesh_beside(mesh, known, options, *finding);
    // Takes a Context of its own instead of capturing the one remesh_mesh was given, which may be
    // gone by the time this runs.
    return [finding, options](Context& context) {
      // The order matters: a mesh that could not be read has no meaningful stats, and a stopped
      // run must be turned away before remesh_outcome can treat its partial mesh as a result.
      if (!finding->read) return refuse_broken_mesh(context, remesh_words);
      if (finding->stats.stopped) return refuse_stopped_mesh_work(context);
      // Moves the finding out of the shared object, so this closure is good for one call.
      return remesh_outcome(context, options, std::move(*finding));
    };
  });
}

}  // namespace feature_remesh_mesh_detail

// The summary words the bound as a fiftieth of the edge length.
static_assert(mesh::remesh_surface_share == 0.02);

// The summary's figures follow from the share asserted above: 2 mm x 0.02 is 0.04 mm. Changing
// that constant stops the build here until the wording is brought into line.
CommandDef feature_remesh_mesh() {
  using namespace feature_remesh_mesh_detail;
  const RemeshMeshArguments& fields = argument_fields<RemeshMeshArguments>();
  return {
      .name = "feature.remesh_mesh",
      .summary =
          "Even out a MESH body's triangles where it stands, keeping its shape - every edge near one length, the way "
          "a subdivision cage, a mesh boolean or a clean wireframe wants them. Long edges are split, short ones "
          "collapsed and edges flipped until each corner has about six neighbours, then every free corner is slid "
          "along the surface and put back exactly ON the scan's original surface, so the part does not smooth or "
          "drift the way a plain averaging pass would. Every corner is on that surface, but a new triangle's face is "
          "a chord across the folds between the original triangles, so no collapse, flip or slide is made that "
          "would leave any point of the surface farther from the original one than a fiftieth of the edge length "
          "(0.04 mm at 2 mm), and the volume moves by at most the area times that: a faceted curve (a scanned or "
          "exported cylinder, say) loses a sliver - a quarter of a percent on a 48-sided puck evened out at 2 mm, "
          "half a percent with no creases kept - and a box whose creases are not kept keeps its edges and corners "
          "within that fiftieth. Creases (edges whose triangles meet at creaseAngle or more, 45 degrees by default) "
          "are kept exactly. Corners on an open edge or on an edge a repair would call faulty are never moved, so a hole "
          "keeps its rim and a fault is left for feature.repair_mesh; nothing is done that would fold the surface or "
          "change whether it closes, so a closed scan stays closed. The target length is edgeLength, or the body's "
          "own mean edge length when left out, and the reply gives it with the shortest, mean and longest edge "
          "before and after. The body keeps its ID, name, material and appearance, and one undo takes the remesh "
          "back. If nothing changed the reply says changed false and NOTHING is recorded. An exact body is refused.",
      .schema = object_schema({fields.body, fields.edge_length, fields.iterations, fields.crease_angle, fields.group}),
      .handler = remesh_mesh,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
