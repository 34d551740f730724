// body.subdiv_from_mesh: a freeform body whose smooth surface lies on a closed scan, made beside the
// scan, which stays as it was.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/subdiv_fit.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_subdiv_from_mesh_detail {

// Turns a mesh body into a fitted cage in two stages. fit_scan runs the quick checks on the
// command thread and hands a copy of the triangles to compute_beside; the callback that work
// returns brings the result to fitted_cage. There the scan is looked up again, a failure is
// refused, a preview is answered with numbers alone, and otherwise a new body is created. FitFound
// carries the result between the stages, and the document changes only in the last step.
constexpr MessageTemplate unfitted{"body.subdiv_from_mesh.unfitted", "Body {id} could not be fitted: {reason}."};
// Chosen only when the fit reports folds. {faces} is the number asked for, not the number the
// layout reached: a call that asked for 384 is advised to try 768 or more.
constexpr MessageTemplate unfitted_more_faces_hint{
    "body.subdiv_from_mesh.unfitted.hint_more_faces",
    "Fit it again with more faces - it was asked for {faces}; twice that or more gives the shape room. Nothing was "
    "added."};
// Covers the other failures, those from storing the cage included.
constexpr MessageTemplate unfitted_hint{"body.subdiv_from_mesh.unfitted.hint",
                                        "Mend the scan with feature.repair_mesh and fit it again. Nothing was added."};

// Also given when a body is labelled a mesh but has no triangles to hand out.
constexpr PlainRefusal not_mesh{
    ErrorCode::invalid_argument,
    {"Body {id} is not a mesh (representation \"{representation}\"); body.subdiv_from_mesh fits a freeform body to a "
     "scan's triangles."},
    {"An exact body needs no fitting. For a freeform copy of it, turn it into a mesh with body.to_mesh on {id} and "
     "fit that."}};
constexpr PlainRefusal not_closed{
    ErrorCode::result_invalid,
    {"Body {id}'s triangles do not close into one surface wound one way, so there is no closed shape to fit."},
    {"Mend the scan with feature.repair_mesh first, then fit it again. Nothing was added."}};

// Policy type for the body field below: it words the refusal for text that is not a body ID and
// leaves the rest to NamedBodies.
struct FittedScan : NamedBodies<> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_body_id,
                                                     not_body_hint_for(text, not_body_id_hint), {{"text", text}},
                                                     id_entities(text, is_an_id)));
  }
};

struct SubdivFromMeshArguments {
  IdField<doc::Body, FittedScan> body{"body",
                                      "The mesh body to fit, e.g. \"bd:1\" - a scan made with "
                                      "body.from_reference_mesh, whose triangles must close into one surface. It is "
                                      "kept: the freeform body is a new body beside it."};
  TextField name{"name", "What to call the freeform body. Defaults to the scan's name plus \" (freeform)\"."};
  FlagField preview{"preview", "true: lay out, fit and measure exactly as a real call, and add nothing."};
  // With 384 asked for, 192 triangles are laid out; if all pair up, that is 96 quads and 96 x 4 =
  // 384 faces. If 10 stay unpaired, it is 91 x 4 + 10 x 3 = 394.
  IntegerField faces{"faces",
                     "About how many four-sided cage faces the body gets: half this many even triangles are laid out "
                     "and paired into quads, each quad split into four faces and a leftover triangle into three, so "
                     "the count comes out near what was asked (the reply says what).",
                     {.minimum = 48, .maximum = 6000, .fallback = 384}};
  // Read only when the body is created, so it changes nothing in the fit or in a preview's
  // numbers.
  IntegerField segments{"segments",
                        "How finely the smooth surface is drawn, about this many facets round a full turn. Display "
                        "only - the cage is the body.",
                        {.minimum = 3, .maximum = 512, .fallback = 64}};
  SchemaField group{"group", group_schema()};
};

// The cage's numbers, which a preview answers as the real call does.
json fit_reply(const std::string& from, const mesh::SubdivFitResult& fit, const doc::Cage& cage) {
  // Counts the live points and faces of the stored cage, the one the body will hold. The deviation
  // and layout numbers come from the fit itself.
  return {{"fromBody", from},
          {"representation", "subdiv"},
          {"cagePoints", mesh::live_point_count(cage)},
          {"cageFaces", mesh::live_face_count(cage)},
          {"layoutQuads", fit.layout_quads},
          {"layoutTriangles", fit.layout_triangles},
          {"deviation", {{"max", fit.deviation_max}, {"mean", fit.deviation_mean}}},
          {"measuredPoints", fit.measured_points},
          {"rounds", fit.rounds},
          {"cageBoundingBox", cage_bounding_box_json(cage)}};
}

// What the fit made, beside the command thread.
struct FitFound {
  mesh::SubdivFitResult fit;
  // Filled only when the fit succeeded, so its failure means something only while fit.reason is
  // empty.
  mesh::StoredCage stored;
};

// Declared ahead because the callback made in fit_scan calls it.
Outcome fitted_cage(Context& context, FitFound fitted);

// Refuses what can be refused quickly before the long work starts. Everything that work needs is
// read from the context here, since the lambda below captures only the triangles and the options.
Outcome fit_scan(Context& context) {
  const SubdivFromMeshArguments& fields = argument_fields<SubdivFromMeshArguments>();
  const json& args = context.args;
  const Found<doc::Body> found = fields.body.resolve(*context.document_slot().document, args);
  if (found.refusal) return *found.refusal;
  const std::string& id = found.text;
  const doc::Body* scan = found.record;
  const mesh::Triangles* triangles = scan->mesh_triangles();
  // Both tests are needed: the label gives the refusal its wording, and the pointer is
  // dereferenced just below.
  if (scan->representation != "mesh" || !triangles) {
    return Outcome::failure(not_mesh, {{"id", id}, {"representation", scan->representation}}, {id});
  }
  if (!kernel::mesh_is_closed_manifold(triangles->positions, triangles->triangles)) {
    return Outcome::failure(not_closed, {{"id", id}}, {id});
  }

  mesh::SubdivFitOptions options;
  options.faces = fields.faces.read(args);
  // Laying a scan out and solving its cage takes seconds: it works on a copy of the triangles while
  // the command thread answers others, and the freeform body is made when it is done.
  return compute_beside(context, [scan = *triangles, options](std::stop_token stop) mutable -> BesideRest {
    // Shared ownership keeps the result alive after this lambda returns, and copying the callback
    // copies a pointer rather than a whole cage.
    auto fitted = std::make_shared<FitFound>();
    // Lets the fit see a request to stop. Writing to the captured options is why the lambda is
    // mutable.
    options.stop = std::move(stop);
    mesh::fit_subdiv_cage(fitted->fit, scan.positions, scan.triangles, options);
    // An empty reason means the fit succeeded; after a failure there is no cage worth storing, and
    // fitted_cage reports the reason.
    if (fitted->fit.reason.empty()) fitted->stored = mesh::store_cage(fitted->fit.cage);
    // Moves the result out of the shared object, so the callback is good for one run. It uses the
    // context it is handed when it runs, not the one fit_scan had.
    return [fitted](Context& context) { return fitted_cage(context, std::move(*fitted)); };
  });
}

// The fitted cage made a body on the command thread, beside the scan found again as it stands.
Outcome fitted_cage(Context& context, FitFound fitted) {
  const SubdivFromMeshArguments& fields = argument_fields<SubdivFromMeshArguments>();
  const json& args = context.args;
  // The document may have changed while the fit ran, so the scan is resolved afresh from the
  // arguments. The pointer fit_scan held is not carried over, and a scan that no longer resolves
  // ends in a refusal here.
  const Found<doc::Body> found = fields.body.resolve(*context.document_slot().document, args);
  if (found.refusal) return *found.refusal;
  const std::string& id = found.text;
  const doc::Body* scan = found.record;
  const std::int64_t faces = fields.faces.read(args);
  const mesh::SubdivFitResult& fit = fitted.fit;
  mesh::StoredCage& stored = fitted.stored;
  // The fit's own reason comes first; the storing failure counts only if the fit gave none.
  const Reason& failure = fit.reason.empty() ? stored.failure : fit.reason;
  if (!failure.empty()) {
    // The hint follows the cause: folds call for more faces, anything else for a mended scan.
    // {faces} is passed either way, though only the first hint uses it.
    return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, unfitted,
                                                     fit.folded > 0 ? unfitted_more_faces_hint : unfitted_hint,
                                                     {{"id", id}, {"reason", failure.to_message()}, {"faces", faces}},
                                                     {id}));
  }
  // Must be built before stored.cage is moved into the draft below.
  json reply = fit_reply(id, fit, stored.cage);
  // Leaves after the fit, the storing and their refusals, so a preview fails where a real call
  // would, but before any draft or step is made.
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "subdiv_from_mesh";
  // Without a name argument, a scan called "Grip" gives "Grip (freeform)".
  draft.name = fields.name.find(args).value_or(scan->name + " (freeform)");
  draft.cage = std::move(stored.cage);
  draft.segments = read_segments(fields.segments, args);
  // Ties the new body to its scan by number; the scan itself is not touched.
  draft.source_body = scan->number;
  // Taken just before create_body, with no other change to the document in between.
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  return made_body_reply(document.create_body(std::move(draft)), std::move(reply));
}

}  // namespace body_subdiv_from_mesh_detail

// Declares that the command works on meshes, while fit_scan still checks the body itself. The 384
// in the summary repeats the fallback of the faces field and must change with it.
CommandDef body_subdiv_from_mesh() {
  using namespace body_subdiv_from_mesh_detail;
  const SubdivFromMeshArguments& fields = argument_fields<SubdivFromMeshArguments>();
  return {
      .name = "body.subdiv_from_mesh",
      .summary =
          "Fit a closed MESH body (a scan) with a SUBDIV body - a freeform, smooth body whose surface lies on the scan "
          "- for the organic shapes body.from_mesh cannot rebuild from flat and round faces (a figurine, a handle, a "
          "shell, a sculpted grip). The scan is laid out in even triangles paired into quads, each split into "
          "four-sided cage faces (about faces of them, 384 by default), and the cage's points are solved so that the "
          "smooth limit surface sits on the scan. The reply says how close it came: deviation.max is the farthest the "
          "surface and the scan stand apart, either way, and deviation.mean the mean, in millimetres. The surface "
          "never follows the scan's noise, and sharp edges are rounded. The scan is kept and the freeform body is new "
          "beside it, born with the scan's material, one undo taking it away. Its cage can then be shaped with the "
          "cage editing commands and made exact with body.from_subdiv, whose default 0.5-degree seams a fitted "
          "scan's cage meets. The reply's cageBoundingBox is the cage's box, which the surface lies inside. Refused: "
          "an exact body (turn it into a mesh with body.to_mesh first), a scan whose triangles do not close (mend it "
          "with feature.repair_mesh), and too few faces for the shape (the surface would fold; ask for more). Set "
          "preview true to see the fit's numbers without adding anything.",
      .schema = object_schema({fields.body, fields.name, fields.preview, fields.faces, fields.segments, fields.group}),
      .handler = fit_scan,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
