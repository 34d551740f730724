/*
 * Turns the ids that a body-editing command received into live bodies and face indices, and
 * records the shape that the edit produced as one document step with a reply. The resolving half
 * runs first: it parses ids, finds the body, checks that it has exact faces and is a solid or a
 * sheet as required, and hands back pointers into the document. The committing half takes the
 * kernel's result and history, names the new topology under one feature number, applies the step
 * and builds the reply from the document as it stands afterwards. Failures travel as an Outcome,
 * either returned in an optional, where nullopt means go on, or written to a `refusal` argument
 * beside a null pointer.
 */
#include "modelling/direct_edit_frame.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/naming_builders.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/lineage.hpp"
#include "kernel/separation.hpp"
#include "kernel/split.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {

namespace direct_edit_frame_detail {

constexpr Refusal not_face = Refusal::of(ErrorCode::invalid_argument, doc::not_face_id, not_face_id_hint);
// The select matches the key that phrase_select_key returns for `noun`. A phrase without an arm of
// its own falls to `other`, which prints `nounText`, so a refusal has to send both arguments.
constexpr Refusal solid_operand_is_sheet{
    ErrorCode::invalid_argument, "body_edit.solid_operand_is_sheet",
    "{body} is a sheet \u2014 {noun, select, press_pull {a press-pull} face_removal {a face removal} face_split {a "
    "face split} other {{nounText}}} edits SOLID bodies, and this one has no enclosed material.",
    "A sheet's faces move through the surface toolset: feature.offset builds an offset sheet, feature.trim and "
    "feature.extend reshape one, feature.thicken gives it material."};
constexpr Refusal face_belongs_other_body{ErrorCode::invalid_argument, "body_edit.face_belongs_other_body",
                                          "Face {face} belongs to {owner}, and this call is about {body}.",
                                          "Send one {command} per body."};
constexpr MessageTemplate body_face_missing_hint{"body_face.missing.hint",
                                                "Call query.tree at depth 3 for its live face IDs."};
constexpr Refusal body_face_missing =
    Refusal::of(ErrorCode::unknown_entity, body_face_missing_message, body_face_missing_hint);
constexpr Refusal face_named_twice{ErrorCode::invalid_argument, "named_twice.face_resolved",
                                   "{id} resolves to a face already named in `faces`.", "Name each face once."};
constexpr Refusal sheet_operand_is_solid{
    ErrorCode::invalid_argument, "body_edit.sheet_operand_is_solid",
    "{body} is a solid \u2014 {verb, select, untrim {an untrim} extend {an extend} flip {a flip} other {{verbText}}} "
    "works on SHEET bodies, and this one has enclosed material.",
    "A sheet's tree row carries \"sheet\": true (a surface extrude makes one, and feature.unstitch takes a body apart "
    "into them). A solid's own edits go through its features."};
constexpr MessageTemplate sheet_named_twice_hint{"named_twice.bodies.hint_modify", "Name each sheet body once."};
// Used when splitting the result succeeded but gave no pieces, as opposed to a kernel error, which
// has its own refusal.
constexpr Refusal edit_consumes_whole_body{
    ErrorCode::result_invalid, "body_edit.edit_consumes_whole_body",
    "That edit consumes the whole body \u2014 nothing would be left.",
    "Change the faces, or feature.combine with \"cut\" to remove material deliberately."};
// The fallback for commits whose caller passed no refusal of its own for a step that the document
// did not apply.
constexpr Refusal document_refused_edit{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_edit", "The document refused to record that edit.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// Face ids carry their owner as a bare number. The text form lets the owner be compared with the
// operand's body id and quoted in refusals.
std::string body_id_of(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
}

// The checks of the body the first face names: exact, with faces, and a solid.
std::optional<Outcome> refuse_operand_body(const doc::Body& body, std::string_view noun_phrase,
                                           const RepresentationRefusals& refusals) {
  // Holds a value worth returning only when exact_faces_of gives null; on the way to nullopt it is
  // dropped.
  Outcome refusal;
  const kernel::Solid* solid = exact_faces_of(body, refusals, refusal);
  if (!solid) return refusal;
  // Comes after the exactness check because it reads the shape through the pointer which that
  // check returns.
  if (solid->shape.is_sheet()) {
    return Outcome::failure(solid_operand_is_sheet,
                            {{"body", body.id},
                             {"noun", phrase_select_key(noun_phrase)},
                             {"nounText", std::string(noun_phrase)}},
                            {body.id});
  }
  return std::nullopt;
}

// The ids of a body's current faces, in face order.
json face_id_list(const doc::Body& body) {
  // Entry i is the id at face position i, so a client can match the list to the order of the
  // body's face names.
  json ids = json::array();
  for (std::uint64_t i = 0; i < body.face_names.size(); ++i) ids.push_back(body.face_id(i));
  return ids;
}

// The two opposite corners of each piece's box are enough to bound them all: pieces spanning x 0
// to 1 and 3 to 5 give corners 0, 1, 3, 5 and a union of 0 to 5. The pieces must still hold their
// shapes, so this has to run before any of them is moved from.
Box union_box(const std::vector<kernel::Solid>& pieces) {
  std::vector<Vec3> corners;
  corners.reserve(2 * pieces.size());
  for (const kernel::Solid& piece : pieces) {
    const Box box = piece.bounds();
    corners.push_back(box.min);
    corners.push_back(box.max);
  }
  return points_bounds(corners);
}

// The body's edge ids, in edge order, that are not among `prior`.
json new_edge_ids(const doc::Body* body, const std::vector<std::string>& prior) {
  // An edge that kept its id through the edit is left out; with prior ids e1 and e2 and current
  // ids e1, e2 and e7, the result is just e7. A null body gives an empty array. The search is
  // linear for each edge, so the cost grows with the product of both lists.
  json edges = json::array();
  if (!body) return edges;
  for (const std::string& id : naming::element_ids(*body, naming::ElementKind::edge)) {
    if (std::find(prior.begin(), prior.end(), id) == prior.end()) edges.push_back(id);
  }
  return edges;
}

json feature_id_text(std::uint64_t feature) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature));
}

}  // namespace direct_edit_frame_detail

// The first face chooses the body and the later ones must lie on it. A value that is not an array,
// or an empty array, returns nullopt with operand.body unchanged, so a caller must look at the
// body before passing the operand to commit_solid_edit, which dereferences it. After a refusal the
// operand may be partly filled and should be discarded.
std::optional<Outcome> resolve_solid_faces_operand(const Context& context, const json& faces,
                                                   std::string_view noun_phrase,
                                                   const RepresentationRefusals& refusals, FaceEditOperand& operand) {
  using namespace direct_edit_frame_detail;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  if (!faces.is_array()) return std::nullopt;
  for (const json& element : faces) {
    // A non-string element becomes empty text and takes the same id check as the rest, because
    // get<std::string> on a number or object would throw.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    // A face id without an owner cannot select a body, so it is refused along with ids of other
    // kinds.
    if (!id || id->kind != doc::EntityKind::face || !id->owner) return refuse_not_face_id(text);
    const std::string owner = body_id_of(*id->owner);
    if (!operand.body) {
      // Set before the lookup, while operand.body is set after the checks. A non-null body
      // therefore means that it exists, is exact, has faces and is a solid, and the checks need
      // not run again for later faces.
      operand.body_id = owner;
      const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(owner));
      if (!body) return refuse_missing_body(owner, {owner});
      if (std::optional<Outcome> refusal = refuse_operand_body(*body, noun_phrase, refusals)) return refusal;
      operand.body = body;
    } else if (owner != operand.body_id) {
      // An owner that the document does not know gets its own refusal first; the message about
      // another body is for the remaining case, where the face's owner raises no such objection.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
      return Outcome::failure(
          face_belongs_other_body,
          {{"face", text}, {"owner", owner}, {"body", operand.body_id}, {"command", context.running_command_name()}},
          {text, owner, operand.body_id});
    }
    std::uint64_t index = 0;
    // The number in the id is not used as a face index directly: it is resolved against the body
    // as it is now, and `index` receives the current position.
    if (std::optional<Outcome> refusal = resolve_body_face(*operand.body, operand.body_id, text, id->index, index)) {
      return refusal;
    }
    // Compares resolved indices rather than texts, since two different ids may lead to the same
    // face. If both resolve to 4, the second is refused and its own text is quoted.
    if (std::find(operand.face_indices.begin(), operand.face_indices.end(), index) != operand.face_indices.end()) {
      return refuse_face_named_twice(text);
    }
    operand.face_indices.push_back(index);
  }
  return std::nullopt;
}

// Runs three gates in order: the text names an existing body, the body has exact faces, and its
// shape is a sheet. A null return means that `refusal` holds the reason from the first gate that
// failed.
const doc::Body* find_sheet_operand(const doc::Document& document, std::string_view id_text, std::string_view verb_phrase,
                                    const RepresentationRefusals& refusals, Outcome& refusal) {
  using namespace direct_edit_frame_detail;
  const std::string text(id_text);
  const doc::Body* body = find_body_operand(document, text, refusal);
  if (!body) return nullptr;
  const kernel::Solid* exact = exact_faces_of(*body, refusals, refusal);
  if (!exact) return nullptr;
  if (exact->shape.is_sheet()) return body;
  refusal = Outcome::failure(
      sheet_operand_is_solid,
      {{"body", text}, {"verb", phrase_select_key(verb_phrase)}, {"verbText", std::string(verb_phrase)}}, {text});
  return nullptr;
}

// The returned pointer refers to the body's own solid, so it must not be kept across a change to
// the document. On null, `refusal` has been filled; on success it is left untouched.
const kernel::Solid* exact_faces_of(const doc::Body& body, const RepresentationRefusals& refusals, Outcome& refusal) {
  const kernel::Solid* exact = body.find_brep_solid();
  if (!exact) {
    refusal = refuse_not_exact(body, refusals.not_exact, json::object());
    return nullptr;
  }
  // The body does have a boundary representation here, but no faces to edit, so it gets the wire
  // refusal and not the one about inexact bodies.
  if (exact->empty() || exact->shape.face_count() == 0) {
    refusal = invalid_argument_for_entity(body.id, refusals.wire_body, wire_body_hint, json::object());
    return nullptr;
  }
  return exact;
}

const doc::Body* find_body_operand(const doc::Document& document, const std::string& text, Outcome& refusal) {
  using namespace direct_edit_frame_detail;
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::body) {
    // The text is listed as an entity only if it parsed as an id of some other kind; text that is
    // no id at all names nothing a client could look up.
    refusal = Outcome::failure(not_body_refusal, {{"text", text}},
                               id ? std::vector<std::string>{text} : std::vector<std::string>{});
    return nullptr;
  }
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
  if (!body) refusal = refuse_missing_body(text, {text});
  return body;
}

Outcome refuse_not_face_id(const std::string& text) {
  using namespace direct_edit_frame_detail;
  return Outcome::failure(not_face, {{"text", text}});
}

// `number` comes from the parsed id and `index` is the output. brep_solid() is read without a
// test, so the body must already have passed exact_faces_of, as the operand in
// resolve_solid_faces_operand has.
std::optional<Outcome> resolve_body_face(const doc::Body& body, const std::string& body_id, const std::string& text,
                                         std::uint64_t number, std::uint64_t& index) {
  using namespace direct_edit_frame_detail;
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(body, naming::ElementKind::face, text, body_id, number, index, refusal);
  // Has to precede the next test, because in this case the resolver has already written a more
  // specific refusal than "missing".
  if (resolution == ReferenceResolution::refused) return refusal;
  // The bound keeps a resolved index within the current shape: on a body with 6 faces, 0 to 5 pass
  // and 6 is reported as a missing face.
  if (resolution == ReferenceResolution::not_found || index >= body.brep_solid().shape.face_count()) {
    return Outcome::failure(body_face_missing, {{"body", body_id}, {"face", text}}, {text, body_id});
  }
  return std::nullopt;
}

Outcome refuse_face_named_twice(const std::string& text) {
  using namespace direct_edit_frame_detail;
  return Outcome::failure(face_named_twice, {{"id", text}}, {text});
}

// Appends to `bodies` in the order of the texts. Bodies already in the vector count as duplicates,
// and after a refusal the ones accepted so far stay in it, so callers should pass an empty vector
// and use it only on nullopt.
std::optional<Outcome> resolve_sheet_bodies(const doc::Document& document, const std::vector<std::string>& texts,
                                            const SheetListRefusals& refusals, std::vector<const doc::Body*>& bodies) {
  using namespace direct_edit_frame_detail;
  for (const std::string& text : texts) {
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
    if (!body) {
      std::vector<std::string> entities;
      if (doc::parse_entity_id(text)) entities.push_back(text);
      return refuse_missing_body(text, std::move(entities));
    }
    // Compares addresses within the document's own storage, so two texts that lead to one body are
    // caught even if they are spelled differently.
    if (std::find(bodies.begin(), bodies.end(), body) != bodies.end()) {
      return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, doc::bodies_named_twice,
                                                       sheet_named_twice_hint, {{"id", text}}, {text}));
    }
    const kernel::Solid* solid = body->find_brep_solid();
    if (!solid) return refuse_not_exact(*body, refusals.not_exact, json::object());
    // Wires are tested before sheets so that a body with no faces is not told that it is a solid.
    if (solid->shape.solidity() == kernel::Solidity::no_faces) {
      return invalid_argument_for_entity(text, refusals.wire_body, wire_body_hint, json::object());
    }
    if (!solid->shape.is_sheet()) return Outcome::failure(refusals.solid, {{"id", text}}, {text});
    bodies.push_back(body);
  }
  return std::nullopt;
}

// The result may fall into several pieces. The first takes over the operand's body and keeps its
// id, and the others become new bodies of the same feature. Kernel errors, empty results and
// previews all return before the document is changed.
Outcome commit_solid_edit(Context& context, doc::Document& document, const FaceEditOperand& operand,
                          const kernel::Solid& result, const kernel::CombineHistory& history,
                          const SolidEditCommit& commit) {
  using namespace direct_edit_frame_detail;
  kernel::KernelError error;
  std::vector<kernel::LumpOrigins> lumps;
  // Both calls fill `lumps` in step with the pieces, and the naming below relies on lumps.front()
  // describing pieces.front().
  std::vector<kernel::Solid> pieces = commit.sheet ? kernel::sheet_pieces(result.shape, error, &lumps)
                                                   : kernel::separate_solids(result.shape, error, lumps);
  // Tested before the empty check; otherwise a failed separation would be reported as an edit that
  // consumed the body.
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (pieces.empty()) return Outcome::failure(edit_consumes_whole_body, json::object(), {operand.body_id});
  // For edits that must divide the body: when the caller supplied this outcome, fewer than two
  // pieces is a refusal.
  if (commit.one_piece && pieces.size() < 2) return *commit.one_piece;
  const Box box = union_box(pieces);
  // A preview stops here, before a feature number is asked for or a step is built, and replies
  // with the box alone.
  if (preview_requested(context.args)) return preview_reply(operand.body_id, box);

  // The body is read before the document changes, which may move it.
  const doc::Body& body = *operand.body;
  const std::string body_id = operand.body_id;
  // One number ties together the element names, the split-off bodies and the recorded step, so it
  // is read once and passed to all three.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  // The combine history covers the whole result, so it is first narrowed with the origins of this
  // lump before it names the replacement's elements.
  changes.replacements.push_back(
      replacement_for(body, pieces.front(), naming::history_from_combine(history, lumps.front()), {}, feature));
  // The ordinal passed on is k + 1, counting the kept piece as 1: with three pieces, indices 1 and
  // 2 become parts 2 and 3. Moving the shapes is possible because the box was taken earlier and
  // the front piece is not touched here.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    changes.new_bodies.push_back(split_off_body(body, std::move(pieces[k]), k + 1, commit.shape_word, feature));
  }
  doc::EditStep step = context.step<doc::EditStep>(commit.label);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) {
    return Outcome::failure(commit.document_refused ? *commit.document_refused : document_refused_edit, json::object(),
                            {body_id});
  }

  // The edited body comes first and the split-off ones follow. The same list drives the face ids
  // and the change event, so the reply and the event agree.
  json body_ids = json::array({body_id});
  for (const std::string& id : applied.new_body_ids) body_ids.push_back(id);
  json face_ids = json::object();
  for (const json& id : body_ids) {
    // Looked up again by id, since applying the step may have moved the bodies and the earlier
    // reference can no longer be relied on. A body that is not found gets an empty list, so its
    // key is still present.
    const doc::Body* now = document.find(doc::parse_number<doc::BodyNumber>(id.get<std::string>()));
    face_ids[id.get<std::string>()] = now ? face_id_list(*now) : json::array();
  }
  json reply = {{"featureId", feature_id_text(feature)},
                {"bodyIds", body_ids},
                {"faceIds", std::move(face_ids)},
                {"boundingBox", bounding_box_json(box)}};
  if (commit.sheet) {
    if (const doc::Body* now = document.find(
        doc::parse_number<doc::BodyNumber>(body_id)); now && now->brep_solid().shape.is_sheet()) {
      reply["sheet"] = true;
    }
  }
  // Covers the body that kept its id; edges on split-off bodies are not listed.
  if (commit.prior_edge_ids) reply["edgeIds"] = new_edge_ids(
      document.find(doc::parse_number<doc::BodyNumber>(body_id)), *commit.prior_edge_ids);
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

// Records the result as a single replacement: it is not split into pieces and preview_requested is
// not consulted, so a command that supports previews has to answer them before calling this.
Outcome commit_sheet_edit(Context& context, doc::Document& document, const doc::Body& body, const kernel::Solid& result,
                          const kernel::CombineHistory& history, std::string label, const Refusal* document_refused,
                          const std::vector<std::string>* prior_edge_ids) {
  using namespace direct_edit_frame_detail;
  // Copied before the step is applied, because `body` may refer to storage that the change moves.
  const std::string body_id = body.id;
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  changes.replacements.push_back(replacement_for(body, result, history, {}, feature));
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  if (!document.apply_step_changes(std::move(changes), std::move(step)).ok) {
    return Outcome::failure(document_refused ? *document_refused : document_refused_edit, json::object(), {body_id});
  }
  const doc::Body* now = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  json reply = {{"featureId", feature_id_text(feature)},
                {"bodyId", body_id},
                {"faceIds", now ? face_id_list(*now) : json::array()},
                {"boundingBox", bounding_box_json(result.bounds())}};
  if (prior_edge_ids) reply["edgeIds"] = new_edge_ids(now, *prior_edge_ids);
  // Read from the recorded body and not assumed from the operation, so the flag is absent when the
  // outcome is no longer a sheet.
  if (now && now->brep_solid().shape.is_sheet()) reply["sheet"] = true;
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}}});
}

// The counterpart for offset results, whose history lists kept and generated elements by kind.
// Names are therefore derived separately for faces, edges and vertices, each from the old numbers
// and ids, which must be read before the step is applied. Unlike the other commits, it requires a
// refusal from the caller and has no fallback.
Outcome commit_offset_edit(Context& context, doc::Document& document, const doc::Body& body,
                           const kernel::Solid& result, const kernel::OffsetHistory& history, std::string label,
                           const Refusal& document_refused, json extra) {
  using namespace direct_edit_frame_detail;
  const std::string body_id = body.id;
  const std::uint64_t feature = document.next_entity_number();
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  replacement.face_step =
      naming::name_offset_faces(feature, result, {history.faces, history.faces_generated}, body.face_numbers,
                                naming::element_ids(body, naming::ElementKind::face));
  // The history argument is positional: the two leading empty slots are those that the face call
  // fills, and the vertex call below leaves four empty for the same reason.
  replacement.edge_step = naming::name_offset_edges(feature, result, {{}, {}, history.edges, history.edges_generated},
                                                    body.edge_numbers,
                                                    naming::element_ids(body, naming::ElementKind::edge));
  replacement.vertex_step = naming::name_offset_vertices(
      feature, result, {{}, {}, {}, {}, history.vertices, history.vertices_generated}, body.vertex_numbers,
      naming::element_ids(body, naming::ElementKind::vertex));
  replacement.face_names = result.face_labels;
  // The document shares ownership of an immutable copy, so the caller's `result` stays usable for
  // the bounding box below.
  replacement.shape = std::make_shared<const kernel::Solid>(result);
  doc::StepChanges changes;
  changes.replacements.push_back(std::move(replacement));
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  if (!document.apply_step_changes(std::move(changes), std::move(step)).ok) {
    return Outcome::failure(document_refused, json::object(), {body_id});
  }
  const doc::Body* now = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  json reply = {{"featureId", feature_id_text(feature)},
                {"bodyId", body_id},
                {"faceIds", now ? face_id_list(*now) : json::array()},
                {"boundingBox", bounding_box_json(result.bounds())}};
  // Runs last, so a key in `extra` replaces a standard one of the same name: passing "faceIds"
  // would override the list built above.
  for (auto& [key, value] : extra.items()) reply[key] = value;
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}}});
}

}  // namespace kelvo::bus
