// body.from_mesh: a mesh body, typically a scan, read as exact faces and built beside it as a solid
// or, when part of it is curved and `partial` allows, as an exact sheet plus a mesh of the rest.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "feature/mesh_conversion.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_from_mesh_detail {

using feature::MeshConversionStatus;
using mesh::MeshPlanes;
using mesh::MeshPlanesStatus;

constexpr Refusal already_exact{
    ErrorCode::invalid_argument, "from_mesh.already_exact",
    "Body {body} is already exact geometry (representation \"{representation}\"); body.from_mesh converts a mesh body.",
    "Nothing to convert. body.from_mesh takes a body made from a scan with body.from_reference_mesh; query.tree marks "
    "one representation \"mesh\"."};
constexpr Refusal not_finite{
    ErrorCode::result_invalid, "body.from_mesh.not_finite",
    "Body {id} has a corner whose position is not a finite number, so its triangles bound no solid to convert.",
    "Make the body again from its reference mesh with body.from_reference_mesh. The scan stays a mesh."};
constexpr Refusal open{ErrorCode::result_invalid, "body.from_mesh.open",
                       "Body {id}'s triangles do not close into one surface wound one way, so they bound no solid to "
                       "convert.",
                       "Mend the scan with feature.repair_mesh first, then convert it again."};
// Used when partial was asked for and there was still nothing exact to keep. The converts argument
// carries either a tolerance or the word "none", and "none" removes the clause about a tolerance
// that works; the other refusals with a converts argument follow the same convention.
constexpr Refusal curved_all_over{
    ErrorCode::result_invalid, "body.from_mesh.curved_all_over",
    "Body {id} is curved all over: none of its {triangles} triangles lies on a flat face or on a cylinder, cone or "
    "sphere that fits it, so there is no exact part to keep.",
    "The scan stays a mesh. If its faces are really flat or round and only noisy, convert again with a larger "
    "tolerance (it was {tolerance}{converts, select, none {} other {; at {converts} it converts}}); to fit the whole "
    "scan with one smooth freeform surface instead, use body.subdiv_from_mesh."};
// The answer to a curved scan when partial was not asked for, which is why its hint offers
// partial: true while curved_all_over does not.
constexpr Refusal curved_in_places{
    ErrorCode::result_invalid, "body.from_mesh.curved_in_places",
    "Body {id} is curved in places: {curved} of its {triangles} triangles lie on faceted curves that no cylinder, "
    "cone or sphere fits ({boundaries} places where two flat regions meet at less than 20 degrees), and "
    "body.from_mesh rebuilds flat, cylindrical, conical and spherical faces only.",
    "The scan stays a mesh. If those faces are really flat or round and only noisy, convert again with a larger "
    "tolerance (it was {tolerance}{converts, select, none {} other {; at {converts} it converts}}). To rebuild the "
    "flat and round faces anyway and leave the curved part as a mesh beside them, convert again with partial: true; "
    "to fit the whole scan with one smooth freeform surface instead, use body.subdiv_from_mesh."};
constexpr Refusal faces_tangled{
    ErrorCode::result_invalid, "body.from_mesh.faces_tangled",
    "Body {id}'s flat faces within {tolerance} could not be read as polygons: {reason}.",
    "Try a slightly larger tolerance{converts, select, none {} other { - at {converts} it converts}}, or mend the scan "
    "with feature.repair_mesh first. The scan stays a mesh."};
// The noise argument is either a measured length or the word "unknown", which selects a wording
// without a number. The handler's text for a missing measurement has to match that word exactly.
constexpr Refusal noisier_than_tolerance{
    ErrorCode::result_invalid, "body.from_mesh.below_noise",
    "Body {id} is noisier than the tolerance of {tolerance}: its corners scatter about its faces {noise, select, "
    "unknown {as far as that tolerance lets them, and farther} other {up to {noise}}}, and below a scan's noise no "
    "flat face holds together.",
    "The scan stays a mesh. Convert again with a tolerance above its noise{converts, select, none {} other { - at "
    "{converts} it converts}}."};
constexpr Refusal empty{ErrorCode::result_invalid, "body.from_mesh.empty", "Body {id} has no triangle with any area.",
                        "Make the body again from its reference mesh with body.from_reference_mesh."};
// Kept as separate message and hint templates, because refuse_status builds this error through
// make_error_with_entities instead of handing one Refusal to Outcome::failure.
constexpr MessageTemplate round_unfitted{"body.from_mesh.round_unfitted",
                                         "Body {id} has a round face body.from_mesh cannot build yet: {reason}."};
constexpr MessageTemplate round_unfitted_hint{
    "from_mesh_partial.round_unfitted_hint",
    "The scan stays a mesh. A round face converts when each end is a flat face (square to its axis, or one slanted "
    "cut) or another round face on the same axis, and a sphere when it is whole, cut by flat faces, or met by one "
    "cylinder or cone on its axis. To rebuild everything else and leave that round face as a mesh beside it, convert "
    "again with partial: true.{converts, select, none {} other { If the scan is only noisy there, at a tolerance of "
    "{converts} it converts.}}"};
// Only the kind "sheet" has its own wording; "solid" falls under other. The two words come from
// refuse_status, which derives them from the conversion's sheet flag.
constexpr Refusal faces_unsewn{
    ErrorCode::result_invalid, "mesh_convert.faces_unsewn",
    "Body {body}'s {faces} faces did not make {kind, select, sheet {a sheet} other {a solid}}: {reason}.",
    "Try a slightly larger tolerance{converts, select, none {} other { - at {converts} it converts}}, or mend the scan "
    "with feature.repair_mesh first. The scan stays a mesh."};
constexpr Refusal preview_undrawn{
    ErrorCode::result_invalid, "edition.from_mesh_preview.undrawn",
    "Body {body}'s converted {kind, select, sheet {sheet} other {solid}} could not be drawn: {reason}.",
    "Nothing changed. Try a slightly larger tolerance; if it repeats, report it with Help > Copy diagnostics."};
constexpr Refusal unrecorded{ErrorCode::result_invalid, "body.from_mesh.unrecorded",
                             "Body {id}'s conversion could not be recorded.",
                             "Nothing changed. Try again; if it repeats, report it with Help > Copy diagnostics."};

// The schema's bound on the tolerance, and the largest a refusal may name to try.
constexpr double kLargestTolerance = 10.0;

// One set of fields serves the schema in body_from_mesh, the lookup in find_scan and the reads in
// convert, so names and defaults are stated in one place.
struct FromMeshArguments {
  TextField body{"body",
                 "The mesh body to convert, e.g. \"bd:1\" - a body made from a scan with body.from_reference_mesh "
                 "(query.tree marks it representation \"mesh\"). It is kept: the solid is a new body beside it.",
                 {.required = true}};
  // Written as a raw schema because the lower bound is exclusive: zero itself is not a valid
  // tolerance. The maximum is the constant that convert also puts in the conversion request, so
  // both limits move together.
  NumberField tolerance{
      "tolerance",
      json{{"type", "number"},
           {"exclusiveMinimum", 0},
           {"maximum", kLargestTolerance},
           {"default", 0.01},
           {"description",
            "Millimetres: how far a triangle's corner may sit from the flat or round face it is merged into. 0.01 "
            "suits a mesh exported from CAD; a 3D scan usually needs 0.05 to 0.2. Too small and a noisy flat face "
            "reads as a curve and is refused; too large and two faces that meet at a shallow angle merge."}},
      false};
  TextField name{"name",
                 "What to call the new exact body. Defaults to the scan's name plus \" (solid)\", or plus \" "
                 "(surfaces)\" when a partial conversion left part of it as mesh."};
  FlagField partial{
      "partial",
      "Default false: all or nothing - a scan with a curve no cylinder, cone or sphere fits is refused. true: rebuild "
      "every flat and fitted face anyway and LEAVE the curved part as a mesh. The answer is then TWO new bodies in one "
      "step - an open exact SHEET of the faces (bodyId) and a mesh of what was left (unfittedBodyId), meeting edge for "
      "edge - rather than a solid. When nothing is curved, true converts to a solid exactly as false does."};
  FlagField preview{
      "preview",
      "true: run the whole fit and answer the exact result to DRAW - its triangles (positions, normals, indices, "
      "faceTriangleCounts, as query.tessellate answers them), its bounds and its counts - without adding anything to "
      "the model: no body, no timeline step, no undo. Every refusal is the one the real call would give."};
  SchemaField group{"group", group_schema()};
};

// Six decimals with the trailing zeros and point dropped: 0.05 reads "0.05 mm", 10 reads "10 mm".
std::string tolerance_text(double tolerance) {
  // The format writes six decimals, so there is a point for the trimming to stop at: 10 is written
  // "10.000000", loses its zeros down to "10.", then the point, and ends as "10". Without the
  // decimals the zero of 10 itself would be trimmed away.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", tolerance);
  std::string written = text;
  while (written.size() > 1 && written.back() == '0') written.pop_back();
  // Runs after the zeros are gone, as the point is last only then. A value too small for six
  // decimals, such as 0.0000001, ends as "0 mm".
  if (written.size() > 1 && written.back() == '.') written.pop_back();
  return written + " mm";
}

// A scatter to three figures: 0.0199 reads "0.0199 mm".
std::string noise_text(double noise) {
  // Three significant figures, not three decimals: 0.012345 reads "0.0123 mm". Below 0.0001 the
  // format changes to an exponent, so 0.00001 reads "1e-05 mm".
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", noise);
  return std::string(text) + " mm";
}

// The counts the reply and the preview share.
json conversion_counts(const MeshPlanes& fitted, const std::string& from, std::uint64_t triangles, double tolerance) {
  // Cylinders and cones share the list of round faces and differ by slope, zero being a cylinder.
  // With five round faces of which two have a slope, the reply says three cylinders and two cones.
  std::uint64_t cones = 0;
  for (const mesh::RoundFace& face : fitted.round_faces) {
    if (!(face.slope == 0.0)) ++cones;
  }
  // The tolerance goes in as a number here, not as the text with a unit used in refusals. None of
  // these keys occurs in the replies they are merged into, so the merge adds entries without
  // replacing one.
  return {{"fromBody", from},
          {"trianglesUsed", triangles},
          {"corners", fitted.corner_count},
          {"cylinders", fitted.round_faces.size() - cones},
          {"cones", cones},
          {"spheres", fitted.spheres.size()},
          {"tolerance", tolerance},
          {"maxDeviation", fitted.max_deviation},
          {"unfittedTriangles", fitted.leftover_triangles}};
}

// Ids follow the index order of the body's face names, so entry i of the reply is the id of face
// i.
json face_ids_of(const doc::Body& body) {
  json ids = json::array();
  for (std::uint64_t i = 0; i < body.face_names.size(); ++i) ids.push_back(body.face_id(i));
  return ids;
}

// The conversion's verdict as the command's refusal; nothing when it converted.
std::optional<Outcome> refuse_status(const feature::MeshConversion& conversion, const std::string& id,
                                     std::uint64_t triangles, double tolerance, bool partial) {
  // Attached to the refusals built below, so a caller can see which body is meant without reading
  // the message.
  const std::vector<std::string> entities{id};
  const MeshPlanes& fitted = conversion.fitted;
  // These words are also the selectors in the messages for faces that did not sew and for a
  // preview that could not be drawn.
  const char* kind = conversion.sheet ? "sheet" : "solid";
  // The tolerance a refusal names to try, where a larger one was found to convert.
  const std::string converts = conversion.converts_at ? tolerance_text(*conversion.converts_at) : "none";
  // The verdict is read in two stages. The conversion's own status covers corners that are not
  // finite, sewing, drawing and a stop; when it says unfitted, the cause lies in the face fitting
  // and the second switch reads it from there.
  switch (conversion.status) {
    case MeshConversionStatus::converted: return std::nullopt;
    case MeshConversionStatus::not_finite: return Outcome::failure(not_finite, {{"id", id}}, entities);
    // Reuses the refusal for tangled faces, but supplies its own reason text here, where the
    // tangled case further down takes the reason the fit recorded.
    case MeshConversionStatus::not_finite_faces: {
      Reason reason;
      reason.set("mesh_planes.face_not_finite", "A fitted face holds a number that is not finite or a direction of no length");
      return Outcome::failure(
          faces_tangled,
          {{"id", id}, {"tolerance", tolerance_text(tolerance)}, {"reason", reason.to_message()}, {"converts", converts}},
          entities);
    }
    case MeshConversionStatus::unsewn: {
      // A face is held in one of three lists according to its shape, so the number in the message
      // is their sum: six flat faces, two round ones and one sphere make nine.
      const std::size_t faces = fitted.flat_faces.size() + fitted.round_faces.size() + fitted.spheres.size();
      return Outcome::failure(faces_unsewn,
                              {{"body", id},
                               {"faces", faces},
                               {"kind", kind},
                               {"reason", kernel::kernel_error_message(conversion.error)},
                               {"converts", converts}},
                              entities);
    }
    case MeshConversionStatus::undrawn:
      return Outcome::failure(preview_undrawn,
                              {{"body", id}, {"kind", kind}, {"reason", kernel::kernel_error_message(conversion.error)}},
                              entities);
    // Answered with the kernel's own error and not as a fault of the scan, so no advice about
    // tolerance is attached.
    case MeshConversionStatus::stopped: return refuse_kernel_error(conversion.error);
    // Leaves this switch for the one below, which has the details of what the fit could not do.
    case MeshConversionStatus::unfitted: break;
  }
  switch (fitted.status) {
    case MeshPlanesStatus::open:
      return Outcome::failure(open, {{"id", id}}, entities);
    // The same verdict gets two answers. With partial requested, curved parts could have been left
    // over, so being refused means that no face fitted at all; without it, the refusal counts the
    // curved triangles and points to partial.
    case MeshPlanesStatus::curved:
      if (partial) {
        return Outcome::failure(
            curved_all_over,
            {{"id", id}, {"triangles", triangles}, {"tolerance", tolerance_text(tolerance)}, {"converts", converts}},
            entities);
      }
      return Outcome::failure(curved_in_places,
                              {{"id", id},
                               {"curved", fitted.curved_triangles},
                               {"triangles", triangles},
                               {"boundaries", fitted.boundary_count},
                               {"tolerance", tolerance_text(tolerance)},
                               {"converts", converts}},
                              entities);
    case MeshPlanesStatus::tangled:
      return Outcome::failure(faces_tangled,
                              {{"id", id},
                               {"tolerance", tolerance_text(tolerance)},
                               {"reason", fitted.reason.to_message()},
                               {"converts", converts}},
                              entities);
    case MeshPlanesStatus::empty:
      return Outcome::failure(empty, {{"id", id}}, entities);
    // The noise is optional, and "unknown" is the word the message selects on when there is no
    // measurement, so it must not be replaced by an empty text.
    case MeshPlanesStatus::noisy:
      return Outcome::failure(noisier_than_tolerance,
                              {{"id", id},
                               {"tolerance", tolerance_text(tolerance)},
                               {"noise", conversion.noise ? noise_text(*conversion.noise) : "unknown"},
                               {"converts", converts}},
                              entities);
    // The reason comes from the fit, and the hint adds a tolerance only when converts holds
    // something other than "none".
    case MeshPlanesStatus::round_unfitted:
      return Outcome::failure(make_error_with_entities(
          ErrorCode::result_invalid, round_unfitted, round_unfitted_hint,
          {{"id", id}, {"reason", fitted.reason.to_message()}, {"converts", converts}}, entities));
    case MeshPlanesStatus::fitted:
    case MeshPlanesStatus::partial:
      break;
  }
  return std::nullopt;
}

// The scan the `body` argument names, or the refusal: no such body, or one already exact. `text` is
// the id as sent.
struct FoundScan {
  // Both pointers are borrowed and own nothing: the body and its triangles belong to the document.
  // They are null whenever refusal is set, so refusal has to be tested first.
  const doc::Body* source = nullptr;
  const mesh::Triangles* scan = nullptr;
  std::optional<Outcome> refusal;
  std::string text;
};

// Resolves the body and then asks for its triangles. On either refusal both pointers are returned
// as null, while the id is still filled in.
FoundScan find_scan(const Context& context) {
  const FromMeshArguments& fields = argument_fields<FromMeshArguments>();
  FoundMeshBody found = find_named_body(context, fields.body);
  if (found.refusal) return {nullptr, nullptr, std::move(found.refusal), found.text};
  const mesh::Triangles* scan = found.record->mesh_triangles();
  const std::string& id = found.text;
  // A body without mesh triangles is taken to be exact already, and the refusal quotes its
  // representation.
  if (!scan) {
    return {nullptr, nullptr,
            Outcome::failure(already_exact, {{"body", id}, {"representation", found.record->representation}}, {id}), id};
  }
  return {found.record, scan, std::nullopt, id};
}

// What the handler found and read: the scan, and the arguments the conversion and its rest share.
// The rest runs with the document held still since, so the scan it was handed is the one found.
struct ScanRead {
  // Carries the borrowed pointers of FoundScan along, so this record does not keep the body alive
  // by itself.
  FoundScan found;
  double tolerance = 0.0;
  bool partial = false;
  bool preview = false;
  // Empty when no name was sent. An empty text is a separate case, and converted treats it the
  // same way.
  std::optional<std::string> name;
};

// Declared ahead of its definition because the closure inside convert calls it.
Outcome converted(Context& context, const ScanRead& read, feature::MeshConversion conversion);

// Works in two halves. This one reads the arguments, finds the scan and starts the long
// computation on a copy; converted, the second half, gets the result with a context again and is
// the one that reads or changes the document's bodies.
Outcome convert(Context& context) {
  const FromMeshArguments& fields = argument_fields<FromMeshArguments>();
  const json& args = context.args;
  ScanRead read{find_scan(context), fields.tolerance.read(args), fields.partial.read(args), fields.preview.read(args),
                fields.name.find(args)};
  // Must come before the request is put together, because a preview reads the source body's
  // segments there and source is null after a refusal.
  if (read.found.refusal) return std::move(*read.found.refusal);
  // The scan pointer starts as null and is filled in by the worker, which has its own copy of the
  // triangles. The segments value is present only for a preview, the one path that later reads the
  // drawn triangles. The last entry caps the tolerance a refusal may suggest.
  feature::MeshConversionRequest request{
      nullptr, read.tolerance, read.partial,
      read.preview ? std::optional<std::int32_t>(static_cast<std::int32_t>(read.found.source->segments)) : std::nullopt,
      kLargestTolerance};
  // Fitting a scan's faces and sewing them takes seconds: it works on a copy of the triangles while
  // the command thread answers others, and the new body is made when it is done.
  auto shared = std::make_shared<const ScanRead>(std::move(read));
  // The capture copies the triangles themselves, here and before the work begins, so the worker
  // does not read the document's mesh while other commands run. The closure is mutable because it
  // completes its own copy of the request.
  return compute_beside(
      context, [scan = *shared->found.scan, request, shared](std::stop_token stop) mutable -> BesideRest {
        // Points at the closure's own copy. This cannot be set while the request is being built,
        // because the address is that of a member of the closure, which may still be moved before
        // it runs.
        request.scan = &scan;
        // Handing the stop token to the conversion lets a long fit notice that it is no longer
        // wanted; the stopped verdict is turned into an outcome by refuse_status.
        request.stop = std::move(stop);
        // Held by a shared pointer so the result outlives this function and the closure that
        // carries it can be copied without copying the geometry.
        auto conversion = std::make_shared<feature::MeshConversion>(feature::convert_mesh(request));
        // The conversion is moved out of its holder, so this closure can do its work once; a
        // second run would find an emptied result.
        return [conversion, shared](Context& context) { return converted(context, *shared, std::move(*conversion)); };
      });
}

// What the conversion built, made a body on the command thread beside the scan the handler found.
Outcome converted(Context& context, const ScanRead& read, feature::MeshConversion conversion) {
  const json& args = context.args;
  const doc::Body& source = *read.found.source;
  const std::string& id = read.found.text;
  const double tolerance = read.tolerance;
  const bool partial = read.partial;
  const bool preview = read.preview;
  // Three indices make a triangle, so 36 indices are 12 triangles. This counts the scan as it was
  // read, including triangles that were left unfitted.
  const std::uint64_t triangles = read.found.scan->triangles.size() / 3;
  // Everything below reads the built shape, so a conversion that did not succeed has to leave
  // here. A preview passes the same gate and so gets the same refusals.
  if (std::optional<Outcome> refused = refuse_status(conversion, id, triangles, tolerance, partial)) {
    return std::move(*refused);
  }

  const MeshPlanes& fitted = conversion.fitted;
  const bool sheet = conversion.sheet;
  const char* kind = sheet ? "sheet" : "solid";
  // Not const, because the solid is moved into the new body further down. Its bounds and face
  // labels have to be read before that move.
  kernel::Solid& built = conversion.built;
  // An empty name is no name: the preview must answer the name the body will carry.
  const std::optional<std::string>& sent_name = read.name;
  // With no usable name sent, the scan's name is extended by what was built: "Bracket" gives
  // "Bracket (solid)", or "Bracket (surfaces)" when the result is a sheet.
  const std::string name =
      sent_name && !sent_name->empty() ? *sent_name : source.name + (sheet ? " (surfaces)" : " (solid)");
  // Worked out once and merged into either reply, so a preview and the real conversion report the
  // same figures under the same keys.
  json counts = conversion_counts(fitted, id, triangles, tolerance);

  // Returns before a feature number is asked for or a step is begun, so the document is left as it
  // was.
  if (preview) {
    const DisplayMesh& drawn = conversion.drawn;
    json reply = {{"preview", true},
                  {"name", name},
                  {"kind", kind},
                  {"faces", built.shape.face_count()},
                  {"boundingBox", bounding_box_json(built.bounds())}};
    reply.update(counts);
    reply["faceTriangleCounts"] = drawn.faceTriangleCounts;
    Outcome previewed = Outcome::success(std::move(reply));
    // The three arrays are attached to the finished outcome, not placed in the JSON beforehand,
    // which is why the outcome has to exist by now.
    put_number_array(previewed, context, "positions", drawn.positions);
    put_number_array(previewed, context, "normals", drawn.normals);
    put_number_array(previewed, context, "indices", drawn.indices);
    return previewed;
  }

  doc::Document& document = *context.document_slot().document;
  // Asked for once and used for the new bodies, for the step and for featureId in the reply, so
  // that all of them name the same feature.
  const std::uint64_t feature = document.next_entity_number();
  // Taken now because both branches below move the solid away, and the reply still needs its
  // bounds.
  const kernel::Box box = built.bounds();
  const doc::Body* made = nullptr;
  json unfitted_id = nullptr;
  // A whole solid is one new body and goes through create_body. A sheet comes with a mesh of the
  // remainder, and the two are applied as one set of changes so that they form a single step.
  if (!sheet) {
    doc::BodyDraft draft = context.step<doc::BodyDraft>();
    draft.shape_text = "from_mesh";
    // Copied before the solid is moved two statements on; the labels belong to the same object.
    draft.face_names = built.face_labels;
    draft.name = name;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(built));
    draft.segments = source.segments;
    draft.feature_number = feature;
    // Ties the new body to the scan it came from. The scan itself is not altered by either branch.
    draft.source_body = source.number;
    draft.args = doc::recorded(args);
    made = &document.create_body(std::move(draft));
  } else {
    doc::StepChanges changes;
    doc::ResultBody& exact = changes.new_bodies.emplace_back();
    exact.shape_text = "from_mesh";
    exact.face_names = built.face_labels;
    exact.name = name;
    exact.shape = std::make_shared<const kernel::Solid>(std::move(built));
    doc::ResultBody& rest = changes.new_bodies.emplace_back();
    rest.shape_text = "from_mesh";
    rest.name = source.name + " (unfitted)";
    // The triangles that no face took up, with their own positions and indices. This body gets a
    // mesh and no exact shape, the reverse of its companion.
    rest.mesh = mesh::Triangles{fitted.leftover_positions, fitted.leftover_indices};
    for (doc::ResultBody* body : {&exact, &rest}) {
      body->segments = source.segments;
      body->feature_number = feature;
      body->source_body = source.number;
    }
    doc::EditStep step = context.step<doc::EditStep>("Create " + name);
    step.feature_number = feature;
    step.args = doc::recorded(args);
    const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
    // Both bodies have to be there, since the next two lines read entries 0 and 1 without a
    // further test. The refusal covers a step that failed as well as one that gave another number
    // of bodies.
    if (!applied.ok || applied.new_bodies.size() != 2) return Outcome::failure(unrecorded, {{"id", id}}, {id});
    // Results are read in the order the bodies were added to the changes: the exact sheet first,
    // the mesh of the remainder second.
    made = document.find(applied.new_bodies[0]);
    unfitted_id = applied.new_body_ids[1];
  }

  // From here on the two branches share one reply. It describes the exact body, whose face ids and
  // name are read back from the document and not from the draft.
  json reply = {{"bodyId", made->id},
                {"name", made->name},
                {"faceIds", face_ids_of(*made)},
                {"boundingBox", bounding_box_json(box)},
                {"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))}};
  reply.update(counts);
  // Present in each reply of a real conversion and null when the result is a solid, so a caller
  // can test this one key to learn whether something was left as mesh.
  reply["unfittedBodyId"] = unfitted_id;
  // The event names each body that was added: one id for a solid, two for a sheet and its
  // remainder. Leaving out the second would keep listeners from hearing about the mesh part.
  json body_ids = json::array({made->id});
  if (!unfitted_id.is_null()) body_ids.push_back(unfitted_id);
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace body_from_mesh_detail

// A preview goes through this same definition, so the command is classed as recorded even though
// that path returns without a step. The document it needs is dereferenced without a test in
// converted.
CommandDef body_from_mesh() {
  using namespace body_from_mesh_detail;
  const FromMeshArguments& fields = argument_fields<FromMeshArguments>();
  return {
      .name = "body.from_mesh",
      .summary =
          "Convert a MESH body with FLAT, CYLINDRICAL, CONICAL and SPHERICAL faces into an exact solid - scan-to-CAD. "
          "Triangles are merged into flat faces, a corner lying up to tolerance off its face. Corners are placed where "
          "neighbouring faces meet, and the faces are sewn into one closed boundary-representation solid that can be "
          "filleted, cut, dimensioned and exported as STEP; faces are never one per triangle. The scan remains: the "
          "solid is a new body beside it, and one undo takes it away. Refused, with the scan left a mesh: triangles "
          "that do not close (run feature.repair_mesh first); a curved part no face fits, the refusal giving the "
          "number of triangles; a round face that cannot be built yet, the refusal saying why; faces that cannot be read "
          "as polygons, the refusal saying why; a tolerance below the scan's noise, the refusal naming the noise "
          "measured. A refusal names the tolerance, two, four or eight times the one "
          "given, at which the same scan converts when there is one: a scan's noise asks for a larger tolerance. "
          "With partial true, a curve that nothing fits and a round face that "
          "cannot be built are left as a mesh instead: the exact faces become an open sheet and the rest a "
          "separate mesh body, both new, in one undoable step. An exact body is refused. preview true shows the "
          "result (its triangles to draw, its bounds and its counts) without adding anything.",
      .schema = object_schema({fields.body, fields.tolerance, fields.name, fields.partial, fields.preview, fields.group}),
      .handler = convert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
