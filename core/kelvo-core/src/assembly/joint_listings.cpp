/*
 * Turns a document's joints and rigid groups into JSON arrays, one row per record in document
 * order. Links between records are written as formatted entity IDs, and a joint's values and
 * limits are converted with its kind, because the kind decides what each slot means.
 */
#include "assembly/joint_listings.hpp"

#include "assembly/joint_frames.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::assembly {
namespace joint_listings_detail {

std::string id_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
}

}  // namespace joint_listings_detail

using namespace joint_listings_detail;

json joints_listing(const doc::Document& document) {
  // Starting from json::array() makes a document without joints list as [] and not as null.
  json rows = json::array();
  for (const doc::Joint& joint : document.joints()) {
    rows.push_back({{"id", joint.id},
                    {"name", joint.name},
                    {"type", doc::joint_kind_wire_name(joint.kind)},
                    {"parent", id_text(doc::EntityKind::occurrence, joint.parent.value)},
                    {"child", id_text(doc::EntityKind::occurrence, joint.child.value)},
                    {"parentOrigin", joint.parent_origin},
                    {"childOrigin", joint.child_origin},
                    {"offset", {{"x", joint.offset.x}, {"y", joint.offset.y}, {"z", joint.offset.z}}},
                    {"angle", joint.angle},
                    {"flip", joint.flip},
                    {"values", joint_values_json(joint.kind, joint.values)},
                    {"limits", joint_limits_json(joint.kind, joint.limits)},
                    {"featureId", id_text(doc::EntityKind::feature, joint.feature.value)}});
  }
  return rows;
}

json rigid_groups_listing(const doc::Document& document) {
  json rows = json::array();
  for (const doc::RigidGroup& group : document.rigid_groups()) {
    json members = json::array();
    // Membership is stored on the occurrence and not on the group, so each group scans the
    // occurrences for its own number. Members come out in document order, and a group that no
    // occurrence names gets an empty array.
    for (const doc::Occurrence& occurrence : document.occurrences()) {
      if (occurrence.rigid_group.value == group.number) members.push_back(occurrence.id);
    }
    rows.push_back({{"id", group.id},
                    {"name", group.name},
                    {"occurrences", std::move(members)},
                    {"featureId", id_text(doc::EntityKind::feature, group.feature.value)}});
  }
  return rows;
}

}  // namespace kelvo::assembly
