/*
 * Checks the two bodies a joint names, finds the plane their faces share, flattens those faces
 * into regions and stores the changed solids as one edit step. JointPieces carries the ids and
 * body pointers from find_joint_pieces into the later helpers, so that call has to succeed first.
 * Failures travel three ways, as an Outcome, through the KernelError argument or as an empty
 * optional, so a caller checks after each call.
 */
#include <utility>

#include "bus/context.hpp"
#include "bus/document_slot.hpp"
#include "commands/joinery/joinery_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/tool_application.hpp"
#include "pipeline/refusals.hpp"

namespace kelvo::bus {

// An empty result means both bodies exist and differ. On a refusal `pieces` is already partly
// filled and its body pointers may be null, so it must not be used then.
std::optional<Outcome> find_joint_pieces(const doc::Document& document, std::string first_id, std::string second_id,
                                         const JointWords& words, JointPieces& pieces) {
  pieces.first_id = std::move(first_id);
  pieces.second_id = std::move(second_id);
  pieces.first = document.find_body(pieces.first_id);
  pieces.second = document.find_body(pieces.second_id);
  // The first id is tested before the second, so when both are missing the refusal names only the
  // first.
  for (const auto& [text, body] : {std::pair{&pieces.first_id, pieces.first}, std::pair{&pieces.second_id, pieces.second}}) {
    if (body) continue;
    std::vector<std::string> entities;
    // Text that does not parse as an entity id is still passed to the refusal as text, but is left
    // out of its entity list.
    if (doc::parse_entity_id(*text)) entities.push_back(*text);
    return refuse_missing_body(*text, std::move(entities));
  }
  // Compares the bodies found, not the texts, so two spellings of one body are caught too. It has
  // to follow the loop, because two missing bodies would both be null and compare equal.
  if (pieces.first == pieces.second) {
    return invalid_argument_with_details(words.named_twice, {{"id", pieces.first_id}}, {pieces.first_id});
  }
  return std::nullopt;
}

// An empty result means the body passed. The null and empty tests come first because the later
// ones read solid->shape.
std::optional<Outcome> refuse_inexact_piece(const doc::Body& body, const JointWords& words) {
  const kernel::Solid* solid = body.find_brep_solid();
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

// An empty result with `error` set means listing the faces failed, so look at `error` before
// taking it to mean that no plane is shared.
std::optional<feature::SharedPlane> shared_plane_of(const JointPieces& pieces, kernel::KernelError& error) {
  const std::vector<feature::PlanarFace> first = feature::list_planar_faces(pieces.first->brep_solid(), error);
  if (error.reports_failure()) return std::nullopt;
  const std::vector<feature::PlanarFace> second = feature::list_planar_faces(pieces.second->brep_solid(), error);
  if (error.reports_failure()) return std::nullopt;
  return feature::find_shared_plane(first, second);
}

// Both sides are flattened in the same frame, so their regions can be compared directly. If the
// second side fails, the first side's regions are dropped as well and the result is empty.
JointRegions flatten_joint_faces(const JointPieces& pieces, const feature::SharedPlane& plane, const PlaneFrame& frame,
                                 kernel::KernelError& error) {
  JointRegions regions;
  regions.first =
      feature::flatten_faces(pieces.first->brep_solid(), pieces.first->segments, plane.first_faces, frame, error);
  if (error.reports_failure()) return {};
  regions.second =
      feature::flatten_faces(pieces.second->brep_solid(), pieces.second->segments, plane.second_faces, frame, error);
  if (error.reports_failure()) return {};
  return regions;
}

ElementTags merge_tool_tags(const kernel::CombineHistory& history, const ElementTags& first,
                            const ElementTags& second) {
  return {merge_source_id_lists(history.faces, first.faces, second.faces),
          merge_source_id_lists(history.edges, first.edges, second.edges),
          merge_source_id_lists(history.vertices, first.vertices, second.vertices)};
}

// Uses up `results`: solids and tags are moved out. The feature number is read once, before the
// step is applied, so the replaced bodies and the step carry the same number. Empty when the
// document does not accept the changes.
std::optional<std::uint64_t> record_joint(Context& context, std::vector<JointResult> results, std::string label) {
  doc::Document& document = *context.document_slot().document;
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  for (JointResult& result : results) {
    const ToolSeeds seeds{std::move(result.tool_tags.faces), std::move(result.tool_tags.edges),
                          std::move(result.tool_tags.vertices)};
    changes.replacements.push_back(replacement_for(*result.body, std::move(result.solid), result.history, seeds, feature));
  }
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = feature;
  step.args = context.args;
  if (!document.apply_step_changes(std::move(changes), std::move(step)).ok) return std::nullopt;
  return feature;
}

// Adding 0.0 turns -0.0 into 0.0 and leaves other values as they are, so a reply does not show a
// negative zero.
json point3_to_json_unsigned_zero(const Vec3& p) { return {{"x", p.x + 0.0}, {"y", p.y + 0.0}, {"z", p.z + 0.0}}; }

// Looks the bodies up again by id, since the pointers in `pieces` were taken before any
// replacement. Each body's nested face ids become one flat list, and a body that is not found gets
// an empty list.
json joint_reply(const doc::Document& document, std::uint64_t feature, const JointPieces& pieces) {
  json face_ids = json::object();
  for (const std::string* id : {&pieces.first_id, &pieces.second_id}) {
    json faces = json::array();
    if (const doc::Body* body = document.find_body(*id)) {
      for (const std::vector<std::string>& face : body->face_ids()) {
        for (const std::string& text : face) faces.push_back(text);
      }
    }
    face_ids[*id] = std::move(faces);
  }
  return {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
          {"bodyIds", {pieces.first_id, pieces.second_id}},
          {"faceIds", std::move(face_ids)}};
}

Event joint_event(const JointPieces& pieces) {
  return Event{"geometry.changed", {{"bodyIds", {pieces.first_id, pieces.second_id}}}};
}

}  // namespace kelvo::bus
