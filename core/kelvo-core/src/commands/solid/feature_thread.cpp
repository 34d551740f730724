// feature.thread: a screw thread on cylindrical faces of one body, the face itself being the crest.
// Cosmetic by default (a timeline feature, the body untouched); modelled, the helical grooves are
// cut into the exact body in the same undo step.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "feature/hole_records.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "kernel/thread.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"
#include "named_rounds.hpp"

namespace kelvo::bus {
namespace feature_thread_detail {

// Filled by position in the order of NamedFaceRefusals: the hint for a text that is no face id,
// the refusal for a second body, the hint for a missing face, the refusal for a repeat. In the
// last, walk_named_faces sends {same} as "yes" when both texts are equal, so naming fc:1.2 twice
// reads "is named twice"; two different texts that resolve to one face take the other branch and
// name both.
const NamedFaceRefusals thread_face_refusals{
    {"id_text.not_face.hint_thread",
     "A face is \"fc:<body>.<face>\", e.g. \"fc:1.2\". query.tree at depth 3 lists the faces of one body."},
    {ErrorCode::invalid_argument, "thread_feature.face_belongs_thread_already",
     "Face {face} belongs to {owner}, and this thread is already cutting {body}.",
     "Send one feature.thread per body \u2014 a thread edits the body it was given."},
    body_face_missing_counted_hint,
    {ErrorCode::invalid_argument, "thread_feature.face_named_twice",
     "{same, select, yes {{face} is named twice.} other {{face} and {other} are the same face, named twice.}}",
     "Thread a face once \u2014 two threads on one wall is one thread, and asking for it twice is a mistake worth "
     "reporting rather than absorbing."}};

// Sent by thread_face_check, which fills {surface} with the kind the kernel found, so the caller
// learns what the face is as well as what it is not.
constexpr Refusal not_cylindrical{
    ErrorCode::invalid_argument, "thread_refusal.face_not_cylindrical",
    "Face {face} is not cylindrical \u2014 it is {surface} \u2014 and a thread's crest is the face itself.",
    "Name a cylindrical boss or hole wall. query.measure reports each face's surface kind. (A cone is a tapered pipe "
    "thread, which is a different standard Kelvo does not cut yet.)"};
// {thread} is the id of the feature that already names this face, so both remedies in the hint can
// be sent as they read.
constexpr Refusal already_threaded{
    ErrorCode::invalid_argument, "thread_feature.face_already_threaded",
    "Face {face} already carries a thread, {thread} (pitch {pitch} mm) - one wall has one crest and one pitch.",
    "To change that thread, feature.edit {thread} with the new pitch, handedness or clearance; to replace it, "
    "feature.suppress {thread} first - a suppressed thread's wall is plain."};
// Answers only the kernel's degenerate kind; {reason} is the kernel's own sentence about the form.
constexpr Refusal uncuttable{ErrorCode::invalid_argument, "thread.uncuttable", "Kelvo cannot cut that thread: {reason}",
                             "Use a finer pitch or less clearance, or thread a larger face."};
// Answers the kernel's result_invalid kind in cut_thread. The body stays in the document as it
// was, because the check comes before the replacement.
constexpr Refusal consumes_body{
    ErrorCode::result_invalid, "thread_cut.consumes_body",
    "That thread consumes {name} ({id}) \u2014 nothing with volume survives the cut.",
    "Use a finer pitch, or thread fewer faces at once. A body reduced to nothing is refused rather than deleted, "
    "because deletion is a decision and not an arithmetic outcome."};
// {count} only picks the singular or plural, while {faces} is the joined list: two walls read
// "into faces fc:1.2, fc:1.4". It takes the same arguments as groove_outside_body, so cut_thread
// can fill either from one place.
constexpr Refusal groove_cut_short{
    ErrorCode::kernel_op_failed, "thread_cut.groove_cut_short",
    "Kelvo could not cut the whole thread groove into {count, plural, one {face} other {faces}} {faces}: every way "
    "it tried left far less cut there than the thread's form takes out, so nothing was cut.",
    "A slightly different face length or pitch usually cuts; the cosmetic thread (modeled false) records the same "
    "thread without cutting it."};
// Known from the body before any groove is built: the model's refusal, not a failure of the cut.
constexpr Refusal groove_outside_body{
    ErrorCode::result_invalid, "thread_cut.groove_breaks_out_of_body",
    "That thread would break out of the body: {count, plural, one {face {faces} runs} other {faces {faces} run}} too "
    "near its side, which lacks the material beside {count, plural, one {that wall} other {those walls}} to hold the "
    "thread's whole groove. Nothing was cut.",
    "A wall further from the body's side or a finer pitch cuts; the cosmetic thread (modeled false) records the same "
    "thread without cutting it."};
// The cut itself succeeded here; it is replace_bodies that returned false.
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "thread_feature.document_refused_record_thread",
    "The document refused to record that thread.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// Reaches the kernel as a bool that is true for right, see thread_faces.
enum class Handedness : std::uint8_t { right, left };

// The key decides whether zero itself passes: "exclusiveMinimum" refuses 0, as pitch needs, and
// "minimum" accepts it, as clearance needs.
json zero_minimum(const char* key, const char* description) {
  return {{"type", "number"}, {key, 0.0}, {"description", description}};
}

// One declaration serves twice: feature_thread builds the schema from these fields and
// thread_faces reads the arguments through them, so a name or default changed here changes both.
struct FeatureThreadArguments {
  // The schema can only ask for a list of at least one string. That the faces share a body, differ
  // from each other and are cylinders depends on the live document, so walk_named_faces and
  // thread_face_check decide it.
  NamedFacesField faces{
      "faces",
      {{"type", "array"},
       {"minItems", 1},
       {"description",
        "The faces to thread \u2014 threading four bosses of one bracket in one feature is the ordinary case. Every "
        "face must belong to one body (send one feature.thread per body), no face twice, and every face in one call "
        "takes the same pitch, handedness and clearance: two different threads are two features."},
       {"items",
        {{"type", "string"},
         {"description",
          "A cylindrical face to thread, e.g. \"fc:1.2\". query.tree at depth 3 lists one body's live face IDs and "
          "query.measure reports which are cylindrical (surface \"cylinder\"). Flat, conical and freeform faces are "
          "refused \u2014 a cone is a tapered pipe thread, which is a different standard Kelvo does not cut yet."}}}},
      true};
  NumberField pitch{
      "pitch",
      zero_minimum("exclusiveMinimum",
                   "Millimetres from one crest to the next, along the axis \u2014 the ONE number the form needs (H = "
                   "(sqrt(3)/2) * pitch, and the standard's crest and root truncations follow). For a standard thread "
                   "read it off query.hole_standards' threads list rather than remembering it; any positive pitch is "
                   "accepted, so fine and custom pitches work too. The groove runs the full face, single-start."),
      true};
  // The last value is what a call without handedness gets.
  ChoiceField<Handedness> handedness{
      "handedness",
      "Which way the helix winds. \"right\" is the hardware-store default; a thread's handedness is intrinsic (the "
      "same screw is right-handed viewed from either end), which is why this is a word and not a sign on pitch.",
      {{"right", Handedness::right}, {"left", Handedness::left}},
      Handedness::right};
  // The schema is built by a lambda called on the spot, because the default has to be added to the
  // object zero_minimum returns before the field takes it.
  NumberField clearance{
      "clearance",
      [] {
        json schema = zero_minimum(
            "minimum",
            "A radial printed-fit allowance in millimetres, applied in the LOOSENING direction for whichever side the "
            "face is \u2014 an external thread's whole form moves inward by this much, an internal thread's moves "
            "outward \u2014 so 0.2 means 0.2 mm of play on either operand, a mating pair threaded with the same "
            "clearance gains it twice, and no caller ever flips a sign. Negative is refused: a tightening allowance "
            "is an interference fit wearing a clearance's name \u2014 change the model's own diameter instead. On a "
            "cosmetic thread it is recorded and changes nothing today.");
        schema["default"] = 0.0;
        return schema;
      }(),
      false};
  // Chooses the path in thread_faces: true goes to cut_thread, false to
  // record_feature_without_geometry. The face checks run before that choice, so a cosmetic thread
  // is refused for the same faces as a modelled one.
  BoolField modeled{
      "modeled",
      "False (the default) records a COSMETIC thread: the feature is in the timeline and in drawings, and the 3D "
      "view, tessellation, exports and mass properties keep the plain cylinder. True cuts the real helical grooves "
      "into the B-Rep, so the mesh \u2014 and every STL/3MF/OBJ export \u2014 carries them; expect it to be the most "
      "expensive tessellation in the document per feature. feature.edit flips this either way later, so \"I decided "
      "to print it after all\" costs one edit rather than a recreate.",
      false};
  // Not read by thread_faces itself; on the cosmetic path record_feature_without_geometry picks it
  // out of the raw arguments with group_argument.
  SchemaField group{"group", group_schema()};
};

// The faces' checks after the shared walk: a cylinder, not threaded already under the same text.
NamedFaceCheck thread_face_check(const doc::Document& document, const NamedFaces& named) {
  // Both captures are references, and named.body is still null when this is built. The walk sets
  // it before the first call, so it must be read inside the lambda and not copied out beforehand;
  // the lambda must not outlive the caller's NamedFaces.
  return [&document, &named](std::uint64_t index, const std::string& text) -> std::optional<Outcome> {
    kernel::KernelError error;
    // The index is the position the walk resolved in this same shape, not the number written in
    // the id text.
    const kernel::Face face = kernel::face_at(named.body->brep_solid().shape, index, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (face.surface != "cylinder") {
      return Outcome::failure(not_cylindrical, {{"face", text}, {"surface", surface_kind_message(face)}}, {text});
    }
    // A match names the earlier thread as well as the face, in the sentence and in the list of
    // entities the refusal points at.
    if (const std::optional<feature::ThreadRecord> threaded = feature::thread_naming_face(document, text)) {
      const std::string thread_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, threaded->feature));
      return Outcome::failure(already_threaded,
                              {{"face", text}, {"thread", thread_id}, {"pitch", format_number(threaded->pitch)}},
                              {text, thread_id});
    }
    // No refusal tells the walk to keep this face and go on to the next.
    return std::nullopt;
  };
}

// The grooves cut into the body and the body replaced by the result, its new faces named by the
// part of the thread they came from.
Outcome cut_thread(Context& context, doc::Document& document, const NamedFaces& named, const kernel::ThreadNumbers& form,
                   const std::string& label) {
  kernel::KernelError error;
  kernel::CombineHistory history;
  // All walls go to the kernel in one call, so they share one form and one history, and either
  // every groove is cut or the call fails as a whole. The indices are positions in exactly the
  // shape passed here.
  kernel::Solid cut = kernel::thread_with_history(named.body->brep_solid().shape, named.indices, form, error, history);
  // Every failure returns before the document is touched. The kinds with a thread-specific answer
  // are picked out first; whatever is left gets the general kernel refusal at the end.
  if (error.reports_failure()) {
    if (error.kind == kernel::KernelError::Kind::degenerate) {
      return Outcome::failure(uncuttable, {{"reason", kernel::kernel_error_message(error)}}, {named.body_id});
    }
    if (error.kind == kernel::KernelError::Kind::material_lost) return refuse_uncut_body(document, *named.body, "thread");
    // Both kinds report the walls concerned in error.faces and differ only in the sentence, so
    // they share the code that lists them.
    if (error.kind == kernel::KernelError::Kind::groove_short ||
        error.kind == kernel::KernelError::Kind::groove_outside_body) {
      std::vector<std::string> walls;
      std::string list;
      // The kernel answers with positions; face_id turns each into the id the caller knows. The
      // ids are kept twice, as separate entities and as one text.
      for (const std::uint64_t face : error.faces) {
        walls.push_back(named.body->face_id(face));
        // The first wall gets no separator, so two walls give "fc:1.2, fc:1.4".
        list += (list.empty() ? "" : ", ") + walls.back();
      }
      // Counted before the walls move into the refusal, whose arguments are built in no set order.
      const std::size_t count = walls.size();
      return Outcome::failure(error.kind == kernel::KernelError::Kind::groove_short ? groove_cut_short : groove_outside_body,
                              {{"count", count}, {"faces", list}}, std::move(walls));
    }
    if (error.kind == kernel::KernelError::Kind::result_invalid) {
      return Outcome::failure(consumes_body, {{"name", named.body->name}, {"id", named.body_id}}, {named.body_id});
    }
    return refuse_kernel_error(error);
  }
  // The names that mark a new face as crest, flank or root of the thread; replacement_for gets the
  // same table in all three of its places.
  const naming::SeedTable roles = {{"thread:crest"}, {"thread:flank"}, {"thread:root"}};
  // Read once, before the edit, and used for the new names, the step and the reply, so all three
  // speak of the same feature.
  const std::uint64_t feature = document.next_entity_number();
  // Must be taken before the next lines move the solid into the replacement.
  const kernel::Box box = cut.bounds();
  std::vector<doc::BodyReplacement> replacements;
  replacements.push_back(replacement_for(*named.body, std::move(cut), history, {roles, roles, roles}, feature));
  doc::EditStep step = context.step<doc::EditStep>(label);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  const std::string body_id = named.body_id;
  // Body and timeline step go in together, which is what makes the cut and its feature a single
  // undo.
  if (!document.replace_bodies(std::move(replacements), std::move(step))) {
    return Outcome::failure(document_refused, json::object(), {body_id});
  }
  // Looked up afresh by id: named.body was found before the replacement and must not be used for
  // the new faces.
  const doc::Body* now = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  json face_ids = json::array();
  if (now) {
    // Lists every face of the new body, not only those of the thread, in the order of its face
    // names. If the body is not found the list stays empty.
    for (std::uint64_t i = 0; i < now->face_names.size(); ++i) face_ids.push_back(now->face_id(i));
  }
  return Outcome::success({{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                           {"bodyId", body_id},
                           {"faceIds", std::move(face_ids)},
                           {"boundingBox", bounding_box_json(box)}},
                          {Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}}});
}

// Walks and checks the faces, then reads the numbers, then either cuts or only records. Nothing is
// written until every face has passed, so one bad face among four leaves all four unthreaded.
Outcome thread_faces(Context& context) {
  const FeatureThreadArguments& fields = argument_fields<FeatureThreadArguments>();
  doc::Document& document = *context.document_slot().document;
  NamedFaces named;
  // The same NamedFaces goes to the check and to the walk: the walk fills it and the check reads
  // the body from it.
  if (std::optional<Outcome> refusal =
          walk_named_faces(context, fields.faces, thread_face_refusals, thread_face_check(document, named), named)) {
    return std::move(*refusal);
  }
  // Only a caller past the schema can send no face: answered as the first face missing.
  if (!named.body) return refuse_missing_face(thread_face_refusals);
  // A left-handed thread of pitch 1.5 with clearance 0.2 becomes {1.5, false, 0.2}. Only
  // cut_thread uses it; the cosmetic path records the arguments as they were sent.
  const kernel::ThreadNumbers form{fields.pitch.read(context.args),
                                fields.handedness.read(context.args) == Handedness::right,
                                fields.clearance.read(context.args)};
  const std::string label = "Thread " + named.body->name;
  if (fields.modeled.read(context.args)) return cut_thread(context, document, named, form, label);
  const std::string feature_id = record_feature_without_geometry(context, label);
  // The event is sent with an empty list because no body's geometry changed, and the reply leaves
  // out the face ids and the box that a cut returns.
  return Outcome::success({{"featureId", feature_id}, {"bodyId", named.body_id}},
                          {Event{"geometry.changed", {{"bodyIds", json::array()}}}});
}

}  // namespace feature_thread_detail

CommandDef feature_thread() {
  using namespace feature_thread_detail;
  // The same field set that thread_faces asks for.
  const FeatureThreadArguments& fields = argument_fields<FeatureThreadArguments>();
  return {
      .name = "feature.thread",
      .summary =
          "Thread the named cylindrical faces of one body \u2014 the screw thread a bolt boss or a tapped hole carries. "
          "The form is ISO 68-1's 60-degree V, derived entirely from `pitch`, and it is cut AT the named face's own "
          "radius: THE FACE IS THE CREST, so there is no diameter argument anywhere \u2014 an external thread's major "
          "diameter is the boss's own diameter, an internal thread's minor diameter is the hole's own drilled size, "
          "and which side the thread is on is derived from the face itself (a boss threads external, a hole wall "
          "internal; there is no flip). A hole drilled at a standard's tapDrill (query.hole_standards) and threaded at "
          "the same row's pitch is that standard's internal thread with no number retyped. By default the thread is "
          "COSMETIC: the document records the feature \u2014 it appears in the timeline and will appear in drawings "
          "\u2014 and the 3D view, exports and mass properties keep the plain cylinder, which is what machined-part "
          "CAD wants and what keeps eight threaded holes from costing a mesher's bill. Send `modeled` true to cut the "
          "real helical grooves so STL/3MF/OBJ exports carry them \u2014 what a printed part needs \u2014 and expect a "
          "modeled thread to be the most expensive geometry in the document per feature. feature.edit flips "
          "`modeled` either way later.",
      .schema = object_schema(
          {fields.faces, fields.pitch, fields.handedness, fields.clearance, fields.modeled, fields.group}),
      .handler = thread_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
