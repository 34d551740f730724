/*
 * Carries a two-piece joint from the ids in a request to its recorded step and reply. The lookups
 * fill a JointPieces, whose body pointers the geometry helpers, the cut and fuse and the recording
 * then read without testing them, so the lookup has to succeed first. Kernel trouble travels
 * through a KernelError the caller passes in, and it must be tested before a returned value is
 * believed. The tool's naming tags ride beside the boolean histories in JointResult until
 * recording turns both into body replacements. Replies read face ids out of the document, so they
 * belong after the step is applied.
 */
#include <cmath>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "joinery_commands.hpp"
#include "document/document.hpp"
#include "feature/boolean_results.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/separation.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {

const doc::Body* JoineryBody::find(const doc::Document& document, std::string_view id) {
  return document.find(doc::parse_number<doc::BodyNumber>(id));
}

// Shares the missing-body refusal with `unknown`; the two differ only in the entities, which here
// depend on `is_an_id`.
Outcome JoineryBody::malformed(const std::string& text, bool is_an_id) {
  return refuse_missing_body(text, id_entities(text, is_an_id));
}

Outcome JoineryBody::unknown(std::string_view id) { return refuse_missing_body(id, {std::string(id)}); }

// The schema holds the list to exactly two texts.
std::optional<Outcome> find_joint_pieces(const doc::Document& document, const JointPiecesField& field, const json& args,
                                         const JointWords& words, JointPieces& pieces) {
  const json& ids = *field.find(args);
  pieces.first_id = id_text_of(ids.at(0));
  pieces.second_id = id_text_of(ids.at(1));
  // Both entries are resolved and stored in `pieces` before a refusal is returned, so after a
  // refusal `pieces` may be partly filled and its pointers must not be used.
  const Found<doc::Body> first = field.resolve_entry(document, pieces.first_id);
  const Found<doc::Body> second = field.resolve_entry(document, pieces.second_id);
  pieces.first = first.record;
  pieces.second = second.record;
  if (first.refusal) return first.refusal;
  if (second.refusal) return second.refusal;
  // Compares the records found, not the texts, so two different texts that lead to the same body
  // are refused as well.
  if (pieces.first == pieces.second) {
    return invalid_argument_with_details(words.named_twice, {{"id", pieces.first_id}}, {pieces.first_id});
  }
  return std::nullopt;
}

std::optional<Outcome> refuse_inexact_piece(const doc::Body& body, const JointWords& words) {
  const kernel::Solid* solid = body.find_brep_solid();
  // A missing or empty solid has to be turned away first, because the checks below read its shape.
  if (!solid || solid->empty()) return refuse_not_exact(body, words.not_exact, json::object());
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(body.id, words.wire_body, wire_body_hint, json::object());
  }
  if (solid->shape.is_sheet()) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, words.sheet_body, sheet_body_hint, {{"id", body.id}}, {body.id}));
  }
  return std::nullopt;
}

json joint_pieces_args(const JointPieces& pieces) { return {{"first", pieces.first_id}, {"second", pieces.second_id}}; }
std::vector<std::string> joint_piece_ids(const JointPieces& pieces) { return {pieces.first_id, pieces.second_id}; }

double result_volume(const kernel::Solid& result, kernel::KernelError& error) {
  return feature::result_volume(result, error);
}

std::size_t result_solid_count(const kernel::Solid& result, kernel::KernelError& error) {
  return feature::result_solid_count(result, error);
}

std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error) {
  JointPlanarFaces faces;
  return shared_plane_of(pieces, error, faces);
}

// An empty result has two meanings: the kernel failed, or the pieces share no plane. Only `error`
// tells them apart, so callers test it first. On a failure `faces` is left as it was passed in.
std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error,
                                                    JointPlanarFaces& faces) {
  feature::PiecesPlanarFaces listed = feature::list_pieces_planar_faces(exact_pieces(pieces), error);
  if (error.reports_failure()) return std::nullopt;
  faces.first = std::move(listed.first);
  faces.second = std::move(listed.second);
  return feature::find_shared_plane(faces.first, faces.second);
}

JointRegions flatten_joint_faces(const JointPieces& pieces, const feature::SharedPlane& plane, const PlaneFrame& frame,
                                 kernel::KernelError& error) {
  feature::PiecesRegions regions = feature::flatten_pieces_faces(exact_pieces(pieces), plane, frame, error);
  // The regions are handed back even when the kernel failed; `error` decides whether they mean
  // anything.
  return {std::move(regions.first), std::move(regions.second)};
}

// The solids are passed by address, so the result borrows from the two bodies and must not outlive
// them. Both pointers in `pieces` have to be set.
feature::ExactPieces exact_pieces(const JointPieces& pieces) {
  return {&pieces.first->brep_solid(), pieces.first->segments, &pieces.second->brep_solid(), pieces.second->segments};
}

std::vector<std::vector<std::string>> joint_name_tags(std::string_view prefix, const RunList<std::string>& keys,
                                                      std::size_t count, std::string_view kind,
                                                      std::string_view general) {
  std::vector<std::vector<std::string>> tags;
  tags.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string specific(prefix);
    specific += '-';
    // A key list that is shorter than `count`, or has empty entries, falls back to the index for
    // just those elements. With prefix "pin", keys {"side", ""}, count 3 and kind "face", the
    // specific texts are "pin-side", "pin-face:1" and "pin-face:2".
    if (i < keys.size() && !keys[i].empty()) {
      specific += keys[i];
    } else {
      specific += kind;
      specific += ':';
      specific += std::to_string(i);
    }
    tags.push_back({std::move(specific), std::string(general)});
  }
  return tags;
}

ElementTags tool_name_tags(const kernel::Solid& tool, bool keyed_faces, std::string_view prefix,
                           std::string_view general) {
  // An empty key list makes each element fall back to its index; edges and vertices take this path
  // whatever `keyed_faces` says.
  const RunList<std::string> none;
  return {joint_name_tags(prefix, keyed_faces ? tool.face_labels : none, tool.shape.face_count(), "face", general),
          joint_name_tags(prefix, none, tool.shape.edge_count(), "edge", general),
          joint_name_tags(prefix, none, tool.shape.vertex_count(), "vertex", general)};
}

// `history` must come from the fuse that took the tools in this same order, since it is what ties
// each element of the result to its sources in `first` and `second`.
ElementTags merge_tool_tags(const kernel::CombineHistory& history, const ElementTags& first,
                            const ElementTags& second) {
  return {merge_source_id_lists(history.faces, first.faces, second.faces),
          merge_source_id_lists(history.edges, first.edges, second.edges),
          merge_source_id_lists(history.vertices, first.vertices, second.vertices)};
}

std::optional<Outcome> move_material(const JointPieces& pieces, MovedMaterial moved, const MoveRefusals& refusals,
                                     std::vector<JointResult>& results) {
  kernel::KernelError error;
  JointResult cut{pieces.second};
  cut.solid = kernel::combine(pieces.second->brep_solid(), *moved.socket, kernel::combine_cut, error, &cut.history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // Tested apart from the count below: an empty result counts 0 solids, which the test for two or
  // more would let through.
  if (cut.solid.empty()) return Outcome::failure(refusals.nothing_left, {{"id", pieces.second_id}}, {pieces.second_id});
  const std::size_t parts = result_solid_count(cut.solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (parts >= 2) {
    return invalid_argument_with_details(refusals.severs,
                                         {{"name", pieces.second->name}, {"id", pieces.second_id}, {"count", parts}},
                                         {pieces.second_id}, {{"reason", "severs"}});
  }
  JointResult grown{pieces.first};
  grown.solid = kernel::combine(pieces.first->brep_solid(), *moved.taken, kernel::combine_fuse, error, &grown.history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const std::size_t joined = result_solid_count(grown.solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // Anything but one solid is refused: 2 when the gained material does not touch the piece, 0 when
  // the fuse left nothing.
  if (joined != 1) {
    return Outcome::failure(refusals.would_not_join, {{"first", pieces.first_id}}, joint_piece_ids(pieces));
  }
  // The tags are moved and `results` is extended only once both booleans have passed, so a refusal
  // leaves `results` untouched. The cut was made first, yet the grown first piece is pushed first.
  grown.tool_tags = std::move(moved.taken_tags);
  cut.tool_tags = std::move(moved.socket_tags);
  results.push_back(std::move(grown));
  results.push_back(std::move(cut));
  return std::nullopt;
}

std::optional<std::uint64_t> record_joint(Context& context, std::vector<JointResult> results, std::string label,
                                          std::vector<std::uint64_t> removed) {
  doc::Document& document = *context.document_slot().document;
  // The number is taken before the replacements are built because they and the step must carry the
  // same one; it is also what the caller gets back for the reply.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  for (JointResult& result : results) {
    const ToolSeeds seeds{std::move(result.tool_tags.faces), std::move(result.tool_tags.edges),
                          std::move(result.tool_tags.vertices)};
    // The solid and the tags are moved out of `result`, so the results are spent here even if the
    // document then refuses the step.
    changes.replacements.push_back(replacement_for(*result.body, std::move(result.solid), result.history, seeds, feature));
  }
  changes.removed_bodies = std::move(removed);
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  if (!document.apply_step_changes(std::move(changes), std::move(step)).ok) return std::nullopt;
  return feature;
}

// Under the default rounding, adding 0.0 turns -0.0 into 0.0 and leaves other values unchanged.
// The addition looks idle but must stay, or a reply could show "-0.0".
json point3_to_json_unsigned_zero(const Vec3& p) { return {{"x", p.x + 0.0}, {"y", p.y + 0.0}, {"z", p.z + 0.0}}; }

json joint_plane_json(const feature::SharedPlane& plane) {
  return {{"origin", point3_to_json_unsigned_zero(plane.origin)}, {"normal", point3_to_json_unsigned_zero(plane.normal)}};
}

// Call it with the document as it stands after the step; before that, the face ids would be those
// of the uncut pieces.
json joint_reply(const doc::Document& document, std::uint64_t feature, const JointPieces& pieces) {
  return {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
          {"bodyIds", {pieces.first_id, pieces.second_id}},
          {"faceIds", body_face_ids(document, joint_piece_ids(pieces))}};
}

Event joint_event(const JointPieces& pieces) {
  return Event{"geometry.changed", {{"bodyIds", {pieces.first_id, pieces.second_id}}}};
}

json point3_to_json_zeroed(const Vec3& p) {
  // The bound is strict: -3e-13 becomes 0.0, while 1e-12 itself is kept. Unlike the unsigned-zero
  // form, this also drops rounding noise around zero.
  const auto zeroed = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; };
  return {{"x", zeroed(p.x)}, {"y", zeroed(p.y)}, {"z", zeroed(p.z)}};
}

json body_face_ids(const doc::Document& document, const std::vector<std::string>& ids) {
  json face_ids = json::object();
  for (const std::string& id : ids) {
    json faces = json::array();
    // An id with no body in the document, such as a piece the step removed, still gets its member,
    // holding an empty array.
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id))) {
      // A face can carry several ids; they are flattened into one list in face order, so the
      // list's length is not the number of faces.
      for (const std::vector<std::string>& face : body->face_ids()) {
        for (const std::string& text : face) faces.push_back(text);
      }
    }
    face_ids[id] = std::move(faces);
  }
  return face_ids;
}

std::optional<Outcome> find_exact_joint_pieces(const doc::Document& document, const JointPiecesField& field,
                                               const json& args, const JointWords& words, JointPieces& pieces) {
  if (std::optional<Outcome> refusal = find_joint_pieces(document, field, args, words, pieces)) return refusal;
  // Judging starts only after both lookups have passed, so an unknown second id is reported ahead
  // of a first piece that is not exact. When both pieces are unfit, the first one is reported.
  for (const doc::Body* body : {pieces.first, pieces.second}) {
    if (std::optional<Outcome> refusal = refuse_inexact_piece(*body, words)) return refusal;
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
