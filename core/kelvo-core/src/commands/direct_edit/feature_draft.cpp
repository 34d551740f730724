// feature.draft: taper named faces of one body about a neutral plane, each face to its own angle,
// the body edited in place; a failure the kernel does not pin on a face is pinned by the search
// the analysis library runs.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/draft_build.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "document/recipe_json.hpp"
#include "feature/failing_subset.hpp"
#include "kernel/draft.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/planar_support.hpp"
#include "sketch/support.hpp"

namespace kelvo::bus {
namespace feature_draft_detail {

using Kind = kernel::KernelError::Kind;

// Serves twice: as the template argument of the faces field, for entries that are not face ids,
// and in draft_faces when the list turns out empty.
constexpr MessageTemplate not_face_hint{
    "id_text.not_face.hint_draft",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.3\". query.tree at depth 3 lists the faces of one body."};
// Used only once the other body is known to exist; a face of an unknown body gets the unknown-body
// refusal instead.
constexpr Refusal face_of_other_body{ErrorCode::invalid_argument, "draft.face_belongs_draft_already",
                                     "Face {face} belongs to {owner}, and this draft is already tapering {body}.",
                                     "Send one feature.draft per body \u2014 a draft edits the body it was given."};
// Sending "fc:1.3" twice takes the yes branch. The other branch is for two different texts that
// resolve to the same face, and it quotes both.
constexpr Refusal face_named_twice{
    ErrorCode::invalid_argument, "draft.face_named_twice",
    "{same, select, yes {{face} is named twice, with an angle each.} other {{face} and {other} are the same face, "
    "named twice with an angle each.}}",
    "Taper a face once, or make two drafts \u2014 two angles for one taper is not something Kelvo guesses between."};
// Also the answer for an entry whose angle is missing, since add_draft_face reads that as zero.
constexpr Refusal zero_degrees{ErrorCode::invalid_argument, "draft.draft_zero_degrees_leans",
                               "A draft of zero degrees leans nothing, and {face} asks for one.",
                               "Give that face an angle, or leave it out of `faces`."};
// Shared by the refusal that knows its face and by the one that may only know a count, so both
// give the same advice.
constexpr const char* kCannotTaperHint =
    "A draft treats flat, cylindrical and conical faces, and the neutral plane has to cross the face it leans \u2014 "
    "name a different face, or move the neutral plane so it passes through this one.";
constexpr Refusal face_not_tapered{ErrorCode::invalid_argument, "draft.face_tapered", "Face {face} cannot be tapered.",
                                   kCannotTaperHint};
// Chosen when the kernel blames a face the request did not name, which the taper reached by
// following tangency.
constexpr Refusal tangency_face{
    ErrorCode::invalid_argument, "draft.taper_ran_along_tangency",
    "The taper ran along tangency into face {face}, which the kernel could not recompute about this neutral plane.",
    "This happens where a tangent chain (a fillet, say) reaches a wall already drafted about a DIFFERENT neutral "
    "plane. Draft that region about this same plane first, or fillet the chain AFTER drafting its walls, so one draft "
    "does not have to undo another."};
// With a single culprit the text names it. Otherwise the select falls to its other branch, as in
// "One of the 4 faces named cannot be tapered."
constexpr MessageTemplate cannot_taper_message{
    "draft.face_cannot_be_tapered",
    "{named, select, one {Face {face}} other {One of the {count} faces named}} cannot be tapered."};
constexpr MessageTemplate cannot_taper_hint{"draft.face_cannot_be_tapered.hint", kCannotTaperHint};
constexpr Refusal angle_too_large{
    ErrorCode::result_invalid, "draft.angle_too_large",
    "That draft angle is too large for the geometry around {named, select, one {{face}} other {one of the {count} "
    "faces named}} \u2014 the leaned wall consumes something it has to meet.",
    "Use a smaller angle, or taper fewer faces at once."};
// Returned when replace_bodies reports false, at which point the taper itself has already been
// computed successfully.
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "draft.document_refused_record_draft", "The document refused to record that draft.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};
constexpr MessageTemplate curved_neutral_plane_hint{
    "support_curved_face.neutral_plane",
    "A draft is measured from a flat section \u2014 pick a planar face, a base plane (XY, XZ or YZ) or a construction "
    "plane."};

// The members of one `faces` entry.
struct DraftFaceMembers {
  IdArgument face{"face",
                  "A face id such as \"fc:1.3\". query.tree at depth 3 lists one body's live face ids and "
                  "query.tessellate reports them beside the mesh; a boolean retires the ids of the faces it splits. "
                  "Only flat, cylindrical and conical faces can be tapered."};
  // Both bounds are exclusive, so 89.5 passes the schema and 90 does not. Zero lies inside the
  // range and is caught later, in add_draft_face. Because the angle is absolute, sending 5 for a
  // wall already leaning 3 gives 5, not 8.
  NumberField angle{"angle",
                    {{"type", "number"},
                     {"exclusiveMinimum", -90},
                     {"exclusiveMaximum", 90},
                     {"description",
                      "The face's resulting draft angle in degrees, signed and absolute. Positive: material grows "
                      "along the neutral plane's normal (the same convention as the taper of feature.extrude, the "
                      "opposite of the mould shop's reading). A face lying in the neutral plane keeps its size "
                      "whatever the angle. Zero is refused. To steepen an existing draft send the total, or edit the "
                      "earlier draft feature with feature.edit."}},
                    true};
};

// Built from the same members that add_draft_face reads, so an entry's schema and its parsing stay
// in step.
json face_item_schema() {
  const DraftFaceMembers& members = argument_fields<DraftFaceMembers>();
  return object_schema({members.face, members.angle});
}

json neutral_plane_schema() {
  json schema = support_object_schema("taper about");
  // Replaces only the description; the properties stay those of the shared support schema.
  schema["description"] =
      "The section that does not move; its normal is the pull direction, so the sign of each angle says on which "
      "side matter goes. Required, no default. Exactly one of its three properties must be given.";
  return schema;
}

struct DraftArguments {
  // The element type also parses each entry's id, through read_entry, so the id rules and their
  // hint live in this declaration.
  IdsField<ListField, FaceIds<not_face_hint>> faces{
      "faces",
      "The faces to taper, each with its own angle. Every face must belong to one body \u2014 send one "
      "feature.draft per body \u2014 and no face twice, because two angles for one taper is not something "
      "Kelvo guesses between.",
      face_item_schema(),
      {.least = 1, .most = 1000, .required = true}};
  SchemaField neutral_plane{"neutralPlane", neutral_plane_schema(), true};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// The faces of one body a request names, resolved in request order, with the angle of each.
struct NamedDraft {
  // Null until the first entry has been resolved, and then fixed for the whole request. It borrows
  // from the document, so it must not be read after replace_bodies has changed that body; body_id
  // is an owned copy and stays usable.
  const doc::Body* body = nullptr;
  std::string body_id;
  // Grows in step with faces, one entry each per accepted item. The failure search is matched
  // against the texts held here, so the two must keep the same order.
  NamedFaces named;
  std::vector<kernel::DraftFace> faces;
};

// The checks of one item, all of them before the next item is looked at.
std::optional<Outcome> add_draft_face(const DocumentSlot& slot, const json& item, NamedDraft& draft) {
  const DraftFaceMembers& members = argument_fields<DraftFaceMembers>();
  // A refusal must return before the id is dereferenced below, since the id is optional.
  SentId sent = argument_fields<DraftArguments>().faces.read_entry(members.face.text(item));
  if (sent.refusal) return std::move(sent.refusal);
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  const std::string owner = body_id_of(*id->owner);
  // Skipped for the first entry, which has no body to compare with. If "fc:1.3" is followed by
  // "fc:2.1", the second owner differs: the request is refused as an unknown body if that body
  // does not exist, and otherwise as a face of another body.
  if (draft.body && owner != draft.body_id) {
    if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
    return Outcome::failure(face_of_other_body, {{"face", text}, {"owner", owner}, {"body", draft.body_id}},
                            {text, owner, draft.body_id});
  }
  // The first entry binds the whole request to its body. Later entries reach this point only with
  // the same owner, so the lookup happens once, and body_id is set only after the lookup has
  // succeeded.
  if (!draft.body) {
    draft.body = slot.document->find(doc::parse_number<doc::BodyNumber>(owner));
    if (!draft.body) return refuse_missing_body(owner, {text, owner});
    draft.body_id = owner;
  }
  std::uint64_t index = 0;
  // Checks the index in the id against the bound body and writes the usable one to index, which
  // the steps below rely on.
  if (std::optional<Outcome> refusal = resolve_counted_body_face(*draft.body, draft.body_id, text, id->index, index)) {
    return refusal;
  }
  // Compares resolved indices rather than texts, so one face written in two ways is still caught.
  // It has to run before the add below, or the face would collide with itself.
  if (std::optional<Outcome> refusal = draft.named.refuse_repeat(index, text, face_named_twice)) return refusal;
  // A missing angle becomes 0.0 and meets the same refusal as an explicit zero, so a face never
  // enters the draft without a lean.
  const double degrees = members.angle.find(item).value_or(0.0);
  if (degrees == 0.0) return Outcome::failure(zero_degrees, {{"face", text}}, {text});
  // Reached only when every check has passed, so a refused entry leaves neither list changed.
  draft.named.add(index, text);
  draft.faces.push_back({index, degrees});
  return std::nullopt;
}

// Goes from the most exact answer to the least: a face the kernel blamed, then kinds unrelated to
// tapering, and last whatever the search could narrow down. The earlier branches return, so the
// code below them deals with just two kinds of failure.
Outcome refuse_draft_failure(const analysis::DraftBuild& build, const NamedDraft& draft) {
  const kernel::KernelError& failure = build.error;
  if (failure.kind == Kind::face_not_tapered && failure.face) {
    // The index is looked up in the body as it stands in the document, because the failed draft
    // has changed nothing there.
    const std::string face = draft.body->face_id(failure.face->index);
    return Outcome::failure(failure.face->named ? face_not_tapered : tangency_face, {{"face", face}}, {face});
  }
  // From here on the kind is either face_not_tapered without a face or result_invalid, and both
  // are answered from the search.
  if (failure.kind != Kind::face_not_tapered && failure.kind != Kind::result_invalid) {
    return refuse_kernel_error(failure);
  }
  // Translates the search result back into the ids as the caller wrote them, which depends on
  // texts being in request order.
  const feature::IdSelection selection = feature::select_ids(draft.named.texts, build.search);
  std::vector<std::string> entities = selection.ids;
  entities.push_back(draft.body_id);
  // An empty primary means no single face could be blamed. "count" is not a branch of the select,
  // so the message falls to other and uses the number of faces.
  const json args = {{"named", selection.primary.empty() ? "count" : "one"},
                     {"face", selection.primary},
                     {"count", draft.faces.size()}};
  if (failure.kind == Kind::result_invalid) return Outcome::failure(angle_too_large, args, std::move(entities));
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, cannot_taper_message,
                                                   cannot_taper_hint, args, std::move(entities)));
}

// Looks the body up by id on each call instead of taking a pointer, so a call made after
// replace_bodies lists the new faces. A body that is not found gives an empty array.
json live_face_ids(const doc::Document& document, const std::string& body_id) {
  json ids = json::array();
  if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id))) {
    for (const std::string& id : naming::element_ids(*body, naming::ElementKind::face)) ids.push_back(id);
  }
  return ids;
}

// Names the elements of the new solid, swaps it in for the old one in a single edit step, and only
// then builds the reply. It expects a build that succeeded and tapered at least one face;
// draft_faces checks both.
Outcome record_draft(Context& context, const NamedDraft& draft, const analysis::DraftBuild& build) {
  doc::Document& document = *context.document_slot().document;
  const doc::Body& body = *draft.body;
  // Taken once and reused for the three naming steps, the edit step and the reply's featureId,
  // which must all carry the same number.
  const std::uint64_t feature = document.next_entity_number();
  const naming::SlotHistory slots = {build.history.faces, build.history.edges, build.history.vertices};
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  // The three naming steps combine the kernel's history with the body's present numbers, so they
  // must run before replace_bodies. Edges go through the blend naming, faces and vertices through
  // the draft naming.
  replacement.face_step = naming::name_draft_faces(feature, build.result, slots, body.face_numbers);
  replacement.edge_step = naming::name_blend_edges(feature, build.result, slots, body.edge_numbers);
  replacement.vertex_step = naming::name_draft_vertices(feature, build.result, slots, body.vertex_numbers);
  replacement.face_names = build.result.face_labels;
  // A copy, so build.result can still supply the bounds for the reply once the replacement has
  // been moved away.
  replacement.shape = std::make_shared<const kernel::Solid>(build.result);
  doc::EditStep step = context.step<doc::EditStep>("Draft " + body.name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  const std::string body_id = draft.body_id;
  // Both arguments are moved from and must not be read afterwards. A false result returns a
  // refusal, so no success reply or geometry event is produced for a draft that was not recorded.
  if (!document.replace_bodies({std::move(replacement)}, std::move(step))) {
    return Outcome::failure(record_refused, json::object(), {body_id});
  }
  // draftedFaces counts what the kernel leaned, not what was named: one named wall that takes a
  // tangent fillet with it reports 2. The face ids are read after the replacement, so they are the
  // body's new ones.
  return Outcome::success(
      {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
       {"bodyId", body_id},
       {"draftedFaces", build.history.tapered.size()},
       {"faceIds", live_face_ids(document, body_id)},
       {"boundingBox", bounding_box_json(build.result.bounds())}},
      {Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}}});
}

// Gathers the faces, resolves the neutral plane, and builds the taper on the current solid without
// touching the document. The built result then ends in one of three ways: a preview, an unrecorded
// success when nothing leaned, or a recorded edit.
Outcome draft_faces(Context& context) {
  const DraftArguments& fields = argument_fields<DraftArguments>();
  const DocumentSlot& slot = context.document_slot();
  NamedDraft draft;
  // The first bad entry ends the request, so with several faulty entries the caller hears about
  // the earliest one.
  for (const json& item : fields.faces.list(context.args)) {
    if (std::optional<Outcome> refusal = add_draft_face(slot, item, draft)) return std::move(*refusal);
  }
  // An empty list never binds a body, and the build below dereferences it.
  if (!draft.body) return not_face_refusal("", not_face_hint);
  const json* plane = fields.neutral_plane.find(context.args);
  sketch::Support support;
  Outcome refusal;
  // A missing plane is passed as an empty object, so this call does the refusing. It returns false
  // with refusal filled in; support may be used only when it returns true.
  if (!resolve_support(*slot.document, plane ? *plane : json::object(), "A neutral plane",
                       curved_neutral_plane_hint, support, refusal)) {
    return refusal;
  }
  const analysis::DraftBuild build = analysis::build_draft(draft.body->brep_solid(), draft.faces, support.frame);
  // Must precede every use of build.result and build.history, which describe a taper only if the
  // build succeeded.
  if (!build.built()) return refuse_draft_failure(build, draft);
  // Answered before the empty check and before recording, so a preview leaves the document
  // unchanged, and one that leans nothing still gets the ordinary preview reply.
  if (preview_requested(context.args)) return preview_reply(draft.body_id, build.result.bounds());
  if (build.history.tapered.empty()) {
    // Nothing enters the timeline either: replayed on a rebuild, the same call could lean what an
    // edit before it changed.
    Outcome unchanged = Outcome::success({{"featureId", nullptr},
                                          {"bodyId", draft.body_id},
                                          {"draftedFaces", 0},
                                          {"faceIds", live_face_ids(*slot.document, draft.body_id)},
                                          {"boundingBox", bounding_box_json(build.result.bounds())}});
    // The command is declared as recorded, so this particular outcome has to mark itself as the
    // exception.
    unchanged.unrecorded = true;
    return unchanged;
  }
  return record_draft(context, draft, build);
}

}  // namespace feature_draft_detail

CommandDef feature_draft() {
  using namespace feature_draft_detail;
  // These are the same declarations draft_faces reads from, preview included, so a field added to
  // the schema is also the one the handler parses.
  const DraftArguments& fields = argument_fields<DraftArguments>();
  return {
      .name = "feature.draft",
      .summary =
          "Taper the named faces of one body about a neutral plane \u2014 the draft a moulded or cast part needs so it "
          "can leave its tool. Each face carries its own angle, and that angle is the lean the face ends up with, not "
          "an amount added to its present lean: drafting a wall twice at the same angle changes nothing, and a "
          "positive angle on a wall that already leans further takes material off. Positive tilts a face so the "
          "material grows along the neutral plane's normal, negative shrinks it. The section where the neutral plane "
          "crosses a face keeps its size exactly; a face lying in the neutral plane has no section to keep and is "
          "refused. The body keeps its id, its name and its place in the tree \u2014 a draft creates nothing \u2014 "
          "and every face named must belong to that one body. The taper runs on along any face tangentially "
          "continuous with a named one, so a wall joined to its neighbour by a fillet leans the fillet too, and "
          "draftedFaces in the reply counts the faces actually leaned. A draft that leans nothing (draftedFaces 0) is "
          "a success that records nothing: featureId is null, no step enters the timeline and no event is emitted.",
      .schema = object_schema({fields.faces, fields.neutral_plane, fields.group, fields.preview}),
      .handler = draft_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
