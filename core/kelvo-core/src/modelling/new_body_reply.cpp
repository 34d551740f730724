// The new-body tail shared by primitives, extrusions, offsets, flanges and generated bodies, and
// the `occurrence` argument that files the new body inside a component placement.
#include "modelling/new_body_reply.hpp"

#include <algorithm>
#include <memory>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace new_body_reply_detail {

// Covers text that does not parse as an ID as well as an ID of another kind. A well-formed
// placement ID that finds nothing gets placement_not_found instead.
constexpr Refusal not_a_placement{
    ErrorCode::invalid_argument, "registry.component_placement_id",
    "\"{id}\" is not a component placement ID.",
    "A placement is \"oc:<n>\", e.g. \"oc:1\". query.tree lists every one of them in the Placements folder. A \"cp:\" "
    "is the component itself, which is not a place in the tree - name one of its placements."};
constexpr Refusal placement_not_found =
    Refusal::of(ErrorCode::unknown_entity, doc::placement_not_found, doc::placement_not_found_hint);

// Written as the document tree writes a body's rule: a relief width or depth that is absent is
// left out, never written as zero.
std::string name_argument(const json& args) {
  // A missing name comes back as an empty string, not as a refusal.
  return operation_fields().name.find(args).value_or(std::string());
}

json face_ids(const doc::Body& body) {
  json ids = json::array();
  // IDs follow the order of `face_names`, so entry i of the reply is face i of the body.
  for (std::uint64_t i = 0; i < body.face_names.size(); ++i) ids.push_back(body.face_id(i));
  return ids;
}

// The optional keys are written only when they apply, so whoever reads the reply must take a
// missing `sheet`, `wire`, `sheetMetalRule` or `featureId` as "does not apply". `sheet` and `wire`
// cannot appear together, because solidity has a single value.
json new_body_result(const doc::Body& body, const kernel::Box& box, doc::FeatureNumber feature) {
  json result = {
      {"bodyId", body.id}, {"name", body.name}, {"faceIds", face_ids(body)}, {"boundingBox", bounding_box_json(box)}};
  const kernel::Solidity solidity = body.brep_solid().shape.solidity();
  if (solidity == kernel::Solidity::sheet) result["sheet"] = true;
  if (solidity == kernel::Solidity::no_faces) result["wire"] = true;
  if (body.sheet_metal_rule) result["sheetMetalRule"] = doc::sheet_metal_rule_to_json(*body.sheet_metal_rule);
  if (feature) result["featureId"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature.value));
  return result;
}

}  // namespace new_body_reply_detail

json occurrence_schema() {
  return {{"type", "string"},
          {"description",
           "The component placement the new body is born inside, e.g. \"oc:1\". Left out, the body is loose in the "
           "document - where every body went before this argument existed, so existing callers and replayed "
           "documents behave identically. query.tree lists every placement in the Placements folder."}};
}

json new_body_placement_schema() {
  // Builds on occurrence_schema, so a change to the shared description reaches both schemas and
  // just the sentence about join, cut and intersect is added here.
  json schema = occurrence_schema();
  schema["description"] = schema["description"].get<std::string>() +
                          " For new_body only. Refused with join, cut and intersect: those file their result where the body "
                          "they modified already is, so there is no new body for this to place.";
  return schema;
}

// Has three results: an absent argument gives an empty Resolved, a good one gives the placement
// number, and a bad one gives a refusal. The number is left at its default both when the argument
// is absent and when it is refused, so callers must test the refusal first.
Resolved resolve_occurrence_argument(const Context& context) {
  using namespace new_body_reply_detail;
  const json* given = operation_fields().occurrence.find(context.args);
  if (!given) return {};
  // A value that is not a string is turned into its JSON text, so a bare 1 is refused with "1"
  // quoted in the message, where get<std::string>() would have thrown.
  const std::string text = given->is_string() ? given->get<std::string>() : given->dump();
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::occurrence) {
    std::vector<std::string> entities;
    // The text is listed among the refusal's entities only if it parsed as an ID, so free text
    // appears in the message alone.
    if (id) entities.push_back(text);
    return {{}, Outcome::failure(not_a_placement, json{{"id", text}}, std::move(entities))};
  }
  const DocumentSlot& slot = context.document_slot();
  // With no document in the slot the lookup is skipped, and the request is refused in the same way
  // as an unknown placement.
  const doc::Occurrence* placement = slot.document ? slot.document->find(
      doc::parse_number<doc::PlacementNumber>(text)) : nullptr;
  if (!placement) {
    return {{}, refuse_unknown_placement(text)};
  }
  return {doc::PlacementNumber{placement->number}, std::nullopt};
}

Outcome refuse_unknown_placement(const std::string& text) {
  using namespace new_body_reply_detail;
  return Outcome::failure(placement_not_found, json{{"id", text}}, {text});
}

// Stores a built solid as a new body, then writes the reply from the stored body, whose ID is
// known only once create_body has returned. `slot.document` is used without a test, so a document
// must be open before this is called.
Outcome add_built_body(Context& context, NewBody body) {
  using namespace new_body_reply_detail;
  DocumentSlot& slot = context.document_slot();
  // Measured up front because `body.built` is moved into the draft further down, and a moved-from
  // solid could no longer be relied on for its bounds.
  const kernel::Box box = body.built.bounds();

  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = std::move(body.base_name);
  // This copy of the labels also has to come before `body.built` is moved into `draft.shape`.
  draft.face_names = body.built.face_labels;
  draft.face_copies = std::move(body.face_copies);
  draft.name = name_argument(context.args);
  draft.shape = std::make_shared<const kernel::Solid>(std::move(body.built));
  draft.segments = body.segments;
  draft.feature_number = body.feature.value;
  draft.source_body = body.source_body.value;
  draft.occurrence = body.placement.value;
  draft.sheet_metal_rule = std::move(body.rule);
  draft.args = doc::recorded(context.args);
  const doc::Body& added = slot.document->create_body(std::move(draft));

  return Outcome::success(new_body_result(added, box, body.feature),
                          {Event{"geometry.changed", json{{"bodyIds", json::array({added.id})}}}});
}

// Completes a reply the caller has begun: `bodyId`, `name` and `featureId` replace keys of the
// same name, and the rest is kept. Unlike new_body_result, it writes `featureId` without testing
// the feature number.
Outcome made_body_reply(const doc::Body& made, json reply) {
  reply["bodyId"] = made.id;
  reply["name"] = made.name;
  reply["featureId"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made.feature_number));
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", json::array({made.id})}}}});
}

void widen_box(std::optional<Box>& whole, const Box& box) {
  // The first box is taken as it is instead of being merged with a zero box, which would drag the
  // origin in. Boxes spanning x 5 to 10 and x 8 to 20 give 5 to 20; starting from zeros would give
  // 0 to 20.
  if (!whole) {
    whole = box;
    return;
  }
  whole->min = {std::min(whole->min.x, box.min.x), std::min(whole->min.y, box.min.y), std::min(whole->min.z, box.min.z)};
  whole->max = {std::max(whole->max.x, box.max.x), std::max(whole->max.y, box.max.y), std::max(whole->max.z, box.max.z)};
}

// Answers for several bodies made by one feature. `bodyIds` keeps the order of `ids`, while
// `faceIds` is an object keyed by body ID, so the two are matched by ID and not by position.
Outcome added_bodies_reply(const doc::Document& document, const std::vector<std::string>& ids, std::uint64_t feature,
                           json result) {
  using namespace new_body_reply_detail;
  json face_lists = json::object();
  std::optional<Box> whole;
  for (const std::string& id : ids) {
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id));
    // An ID that finds no body still gets an entry, an empty list, so every ID in `bodyIds` can be
    // looked up in `faceIds`.
    face_lists[id] = body ? face_ids(*body) : json::array();
    widen_box(whole, body ? kernel::bounding_box_or_zero(body->brep_solid().shape) : Box{});
  }
  result["featureId"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature));
  result["bodyIds"] = ids;
  result["faceIds"] = std::move(face_lists);
  // With no IDs at all `whole` was never set, and a default Box is written so that the key is
  // still present.
  result["boundingBox"] = bounding_box_json(whole.value_or(Box{}));
  return Outcome::success(std::move(result), {Event{"geometry.changed", {{"bodyIds", ids}}}});
}

json point_json(double x, double y, double z) { return json{{"x", x}, {"y", y}, {"z", z}}; }

json point3_to_json_snapped(const Vec3& p, double step) {
  return point_json(snap_to_step(p.x, step), snap_to_step(p.y, step), snap_to_step(p.z, step));
}

json bounding_box_json(const kernel::Box& box) {
  return json{{"max", point_json(box.max.x, box.max.y, box.max.z)},
              {"min", point_json(box.min.x, box.min.y, box.min.z)}};
}

}  // namespace kelvo::bus
