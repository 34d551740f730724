// body.to_mesh: an exact body triangulated into a new mesh body beside it, measured on both sides.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/number_text.hpp"
#include "kernel/export_meshing.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/mesh_size.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/tessellation.hpp"
#include "mesh/solid.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_to_mesh_detail {

// Chosen in convert when the shape's solidity is no_faces, after the mesh and not-exact cases have
// been ruled out.
constexpr MessageTemplate wire_body{
    "wire_body.to_mesh",
    "{id} is a wire body - curves with no faces and no enclosed material. A mesh is made of a body's faces."};
// The reason is the mesher's own kernel error, turned into text by kernel_error_message once the
// work has come back to the command thread.
constexpr Refusal untriangulated{ErrorCode::result_invalid, "brep_to_mesh.untriangulated",
                                 "Body {body} could not be triangulated: {reason}.",
                                 "Try a coarser tolerance or a larger angularTolerance. Nothing was added."};

// One description of the arguments serves three places: convert and meshed_body read their values
// through it, and body_to_mesh builds the schema from it. A range or fallback changed here
// therefore changes both what callers are told and what the code uses.
struct ToMeshArguments {
  TextField body{"body",
                 "The exact body to triangulate, e.g. \"bd:1\" - a solid or a sheet. It is kept: the mesh is a new "
                 "body beside it.",
                 {.required = true}};
  NumberField tolerance{
      "tolerance",
      "The greatest distance, in millimetres, a triangle may stand off the exact surface - smaller is finer and more "
      "triangles. A length rather than a count, so the same value means the same accuracy on a bracket and on a "
      "chassis. Defaults to 0.05, the mesh exports' own default and finer than a consumer 3D printer can resolve; "
      "0.2 is coarse, 0.01 fine.",
      {.minimum = 0.001, .maximum = 10, .fallback = 0.05}};
  NumberField angular_tolerance{
      "angularTolerance",
      "The greatest angle, in degrees, a curved face may turn through across one triangle - smaller rounds off small "
      "radii (a fillet, a thin pin) that the distance alone would leave as a few flat facets. Defaults to 15, the "
      "mesh exports' own limit.",
      {.minimum = 1, .maximum = 90, .fallback = 15}};
  // There is no fixed fallback because the default depends on the body found: one called Bracket
  // gives "Bracket (mesh)", put together in meshed_body.
  TextField name{"name", "What to call the new mesh body. Defaults to the body's name plus \" (mesh)\"."};
  FlagField preview{"preview",
                    "Tell me, do not do it: the triangles are made and measured exactly as a real call makes them, "
                    "the reply carries every number but bodyId, name and featureId (and preview true), and nothing "
                    "is added. This is how to choose a tolerance - ask at two or three values, then convert at the "
                    "one you want."};
  SchemaField group{"group", group_schema()};
};

// What one face may take: the mesher's work on one face grows faster than its triangles, and this
// many take it a few seconds.
constexpr std::uint64_t kMostFaceTriangles = 100000;

// Shared by both size refusals, so any refusal that uses it must be given a value for {coarser};
// refuse_triangles supplies it.
constexpr PlainSentence coarser_hint{
    "Convert at a coarser tolerance - about {coarser} mm should fit - or a larger angularTolerance. Nothing was "
    "added."};
// Used at two points: in convert with an estimated count, before any meshing, and in meshed_body
// with the count really made.
constexpr PlainRefusal too_many{
    ErrorCode::invalid_argument,
    {"Body {id} at a tolerance of {tolerance} mm makes {triangles} triangles, more than the {most} one mesh body may "
     "hold."},
    coarser_hint};
// Says "about" because its number is always the estimate for the largest face; the faces are not
// counted again after meshing.
constexpr PlainRefusal face_too_many{
    ErrorCode::invalid_argument,
    {"Body {id} at a tolerance of {tolerance} mm would lay about {triangles} triangles on one of its faces, more than "
     "the {most} one face may take."},
    coarser_hint};
// Tested before not_exact, so a mesh body is pointed to the commands that work on meshes instead
// of being told only that it is not exact.
constexpr PlainRefusal already_mesh{
    ErrorCode::invalid_argument,
    {"Body {id} is already a mesh (representation \"mesh\"); body.to_mesh converts an exact body."},
    {"Nothing to convert. To make it exact, use body.from_mesh; to even out or simplify its triangles, "
     "feature.remesh_mesh or feature.decimate_mesh."}};
constexpr PlainRefusal not_exact{
    ErrorCode::invalid_argument,
    {"Body {id} is not exact geometry (representation \"{representation}\"), so it has no faces to triangulate."},
    {"body.to_mesh converts an exact (brep) body; query.tree marks a body's representation."}};
// The count picks the wording: 1 reads "1 face", 3 reads "3 faces".
constexpr PlainRefusal left_bare{
    ErrorCode::result_invalid,
    {"Body {id} could not be triangulated whole: the mesher left {count} {count, plural, one {face} other {faces}} "
     "with no triangles, so the mesh would have a hole there."},
    {"Try a slightly different tolerance. If it repeats, the face is likely degenerate - report it with Help > Copy "
     "diagnostics. Nothing was added."}};

// Over `most` triangles, answered with the tolerance that should bring them under it.
Outcome refuse_triangles(const PlainRefusal& refusal, const std::string& body, double tolerance,
                         std::uint64_t triangles, std::uint64_t most) {
  // Every placeholder of too_many and face_too_many, hint included, is filled from this one list.
  // The triangles, tolerance and limit shown are the same ones coarser_tolerance works from, so
  // the suggested value matches the numbers in the message.
  return Outcome::failure(refusal,
                          {{"id", body},
                           {"tolerance", format_fixed4(tolerance)},
                           {"triangles", std::to_string(triangles)},
                           {"most", std::to_string(most)},
                           {"coarser", format_fixed4(kernel::coarser_tolerance(triangles, tolerance, most))}},
                          {body});
}

// What the mesher made of the copy, beside the command thread.
struct MeshedShape {
  // Worth using only when error reports no failure and untriangulated_faces is zero; meshed_body
  // checks both before it touches the triangles.
  kernel::TriangulatedShape meshed;
  kernel::KernelError error;
  // Stays empty for a sheet, after a failed meshing and when measuring fails; the reply then
  // carries null for exactArea and exactVolume.
  std::optional<kernel::MassProperties> exact;  // of a solid, when it could be measured
  // Remains unknown for a preview, which skips the check because no body is made to carry the
  // result.
  mesh::SelfIntersection self_intersection = mesh::SelfIntersection::unknown;
};

// The mesh made a body on the command thread, beside the exact body found again as it stands.
Outcome meshed_body(Context& context, double tolerance, double angular, MeshedShape made) {
  // Second half of the command, run with the worker's result. It refuses a failed or partial mesh,
  // then an oversized one, then measures, and only after all that either answers a preview or adds
  // the body. Nothing in the document is touched before the last refusal has been passed.
  const ToMeshArguments& fields = argument_fields<ToMeshArguments>();
  const json& args = context.args;
  // Looked up afresh from the arguments, because the record convert found is not carried across
  // the background work. If this lookup refuses, the finished mesh is simply dropped.
  FoundMeshBody found = find_named_body(context, fields.body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& text = found.text;
  const kernel::KernelError& error = made.error;
  kernel::TriangulatedShape& meshed = made.meshed;
  if (error.reports_failure()) {
    return Outcome::failure(untriangulated, {{"body", text}, {"reason", kernel::kernel_error_message(error)}}, {text});
  }
  // All or nothing: a single face without triangles refuses the whole body, since the result would
  // have a hole.
  if (meshed.untriangulated_faces > 0) {
    return Outcome::failure(left_bare, {{"id", text}, {"count", meshed.untriangulated_faces}}, {text});
  }
  mesh::Triangles& mesh = meshed.mesh;
  // Three indices make a triangle and three coordinates a vertex, so a welded cube with 36 indices
  // and 24 coordinates counts as 12 triangles and 8 vertices.
  const std::uint64_t triangles = mesh.triangles.size() / 3;
  // The binding limit, on the real count. It is needed even after convert's estimate, which lets
  // through bodies estimated at up to twice the limit.
  if (triangles > kMostMeshTriangles) return refuse_triangles(too_many, text, tolerance, triangles, kMostMeshTriangles);

  const kernel::MeshMeasure measured = kernel::mesh_measure(mesh.positions, mesh.triangles);
  // Null rather than zero when there is no exact measurement, so a missing value can't be taken
  // for a measured one.
  json exact_area = nullptr;
  json exact_volume = nullptr;
  if (made.exact) {
    exact_area = made.exact->area;
    exact_volume = made.exact->volume;
  }
  // Built in full before the draft is filled, because it reads the mesh that is later moved into
  // the draft.
  json reply = {{"fromBody", text},
                {"representation", "mesh"},
                {"triangles", triangles},
                {"vertices", mesh.positions.size() / 3},
                {"closed", measured.closed},
                {"tolerance", tolerance},
                {"angularTolerance", angular},
                {"area", measured.area},
                {"volume", measured.volume ? json(*measured.volume) : json(nullptr)},
                {"exactArea", exact_area},
                {"exactVolume", exact_volume},
                {"boundingBox", mesh_bounding_box_json(mesh)}};
  // Placed after every check and measurement, so a preview is refused for the same reasons as a
  // real call and reports the same numbers.
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "to_mesh";
  draft.name = fields.name.find(args).value_or(body.name + " (mesh)");
  draft.mesh_self_intersection = made.self_intersection;
  // Moved, not copied, as a mesh can hold millions of triangles. From here on the local mesh must
  // not be read.
  draft.mesh = std::move(mesh);
  draft.segments = body.segments;
  // Links the new body to the exact one it was made from, which is itself left unchanged.
  draft.source_body = body.number;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  return made_body_reply(document.create_body(std::move(draft)), std::move(reply));
}

// First half of the command: it turns away what can't be meshed, from the cheapest test to the
// dearest, then copies the shape and hands the heavy work to compute_beside. The body is added
// later, by meshed_body.
Outcome convert(Context& context) {
  const ToMeshArguments& fields = argument_fields<ToMeshArguments>();
  const json& args = context.args;
  FoundMeshBody found = find_named_body(context, argument_fields<ToMeshArguments>().body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& text = found.text;
  if (body.representation == "mesh") {
    return Outcome::failure(already_mesh, {{"id", text}}, {text});
  }
  // Both no solid and an empty one count as not exact; the null test has to come first because the
  // second reads through the pointer.
  const kernel::Solid* exact = body.find_brep_solid();
  if (!exact || exact->empty()) {
    return Outcome::failure(not_exact, {{"id", text}, {"representation", body.representation}}, {text});
  }
  const kernel::Solidity solidity = exact->shape.solidity();
  if (solidity == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_body, wire_body_hint, json::object());
  }
  const double tolerance = fields.tolerance.read(args);
  // In degrees, and passed on so to to_mesh and the reply; only the size estimate takes radians,
  // where 15 becomes about 0.262.
  const double angular = fields.angular_tolerance.read(args);

  // A body whose triangles would plainly outnumber a limit is refused before the mesh takes minutes
  // and gigabytes to say so; the estimate may run up to about twice over the count.
  const kernel::MeshSizeEstimate estimate = kernel::estimate_mesh_size(exact->shape, tolerance, angular * M_PI / 180.0);
  // Compared without the allowance given to the total below: an estimate of 100000 passes, 100001
  // is refused.
  if (estimate.largest_face > static_cast<double>(kMostFaceTriangles)) {
    return refuse_triangles(face_too_many, text, tolerance, static_cast<std::uint64_t>(estimate.largest_face),
                            kMostFaceTriangles);
  }
  // The estimate may be about double the truth, so only more than twice the limit is certain to be
  // too many. With a limit of 5000000, an estimate of 12000000 means at least some 6000000 and is
  // refused, while 8000000 might really be 4000000 and goes on to be meshed and counted.
  if (estimate.triangles > 2.0 * static_cast<double>(kMostMeshTriangles)) {
    return refuse_triangles(too_many, text, tolerance, static_cast<std::uint64_t>(estimate.triangles),
                            kMostMeshTriangles);
  }
  // The mesher writes its triangles onto the shape it is given: it works on a copy that shares
  // nothing with the document's, which other readers share.
  kernel::Shape copy = kernel::deep_copy_shape(exact->shape);
  const bool solid = solidity == kernel::Solidity::solid;
  const bool preview = fields.preview.read(args);
  // Everything is captured by value, with the copied shape moved in, so the work holds no
  // reference to the context, the body record or the arguments.
  return compute_beside(context, [shape = std::move(copy), tolerance, angular, solid, preview](std::stop_token) -> BesideRest {
    // Shared between this work and the continuation it returns, so the triangles are handed over
    // without copying.
    auto made = std::make_shared<MeshedShape>();
    made->meshed = kernel::to_mesh(shape, tolerance, angular, made->error);
    if (!made->error.reports_failure() && made->meshed.untriangulated_faces == 0) {
      if (solid) {
        // Kept apart from made->error: a solid that meshes well but can't be measured is still
        // converted, just without its exact figures.
        kernel::KernelError unmeasured;
        const kernel::MassProperties properties = kernel::mass_properties(shape, unmeasured);
        if (!unmeasured.reports_failure()) made->exact = properties;
      }
      // Checked once, here where the mesher made it: a mesh of a valid solid may still fold where
      // faces meet closer than the tolerance.
      if (!preview) made->self_intersection = mesh::self_intersection_of(made->meshed.mesh);
    }
    // Moves the result out of the shared object, so this continuation can give a meaningful answer
    // only once.
    return [made, tolerance, angular](Context& context) { return meshed_body(context, tolerance, angular, std::move(*made)); };
  });
}

}  // namespace body_to_mesh_detail

// The defaults and both triangle limits are written out by hand in the summary text, so a change
// to the fields' fallbacks or to the limits has to be repeated there.
CommandDef body_to_mesh() {
  using namespace body_to_mesh_detail;
  const ToMeshArguments& fields = argument_fields<ToMeshArguments>();
  return {
      .name = "body.to_mesh",
      .summary =
          "Convert an EXACT body into a MESH body - triangles, at an accuracy you choose. tolerance is the greatest "
          "distance a triangle may stand off the exact surface (default 0.05 mm) and angularTolerance the greatest "
          "turn a curved face makes across one triangle (default 15 degrees); at the defaults the mesh is exactly the "
          "triangles export.3mf writes for the body. The triangles are welded into one surface: a solid's mesh is "
          "closed, a sheet's is open, and the reply says which (closed). The exact body is kept and the mesh is a new "
          "body beside it, born in the same component with the same material, one undo taking it away. The reply "
          "measures the accuracy on both sides - the mesh's area and volume beside the exact body's - and says how "
          "many triangles and corners it holds. A mesh body is what feature.combine joins to a scan, "
          "feature.remesh_mesh evens out, and feature.decimate_mesh simplifies; body.from_mesh goes the other way. "
          "Set preview true to see the numbers without adding anything. Refused: a mesh body (already triangles), a "
          "curve with no face, a body whose faces the mesher could not triangulate, and more than 5000000 triangles, or "
          "100000 on one face, told from the body's curvature before the mesh is made "
          "(the refusal names a coarser tolerance).",
      .schema = object_schema({fields.body, fields.tolerance, fields.angular_tolerance, fields.name, fields.preview,
                               fields.group}),
      .handler = convert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
