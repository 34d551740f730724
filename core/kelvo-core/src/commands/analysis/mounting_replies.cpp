/*
 * Finds the body that a mounting or recognition read works on, and writes the round features and
 * face contacts found on it as JSON. The lookup comes first and returns either a body or a
 * refusal. The writers then need that same body, because the analysis results hold face references
 * that only it can turn into face ids.
 */
#include "mounting_replies.hpp"

#include "document/document.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

const doc::Body* find_faced_body(const doc::Document& document, const std::string& id, const MessageTemplate& wire_body,
                                 const MessageTemplate& wire_body_hint, std::optional<Outcome>& refusal) {
  // The result is null exactly when `refusal` has been set, so callers may dereference the refusal
  // after a null.
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id));
  if (!body) {
    refusal = refuse_missing_body(id, {id});
    return nullptr;
  }
  const kernel::Shape& shape = body->brep_solid().shape;
  // An empty shape is caught before its solidity is asked for. A sheet has faces and gets through,
  // so a caller that needs a solid must test for that itself, as the board read does.
  if (!shape || shape.solidity() == kernel::Solidity::no_faces) {
    refusal = invalid_argument_for_entity(id, wire_body, wire_body_hint, json::object());
    return nullptr;
  }
  return body;
}

json face_contacts_to_json(const doc::Body& body, const std::vector<analysis::FaceContact>& contacts) {
  json written = json::array();
  for (const analysis::FaceContact& contact : contacts) {
    written.push_back({{"face", body.face_id(contact.face)}, {"at", point3_to_json_snapped(contact.at, 1e-9)}});
  }
  return written;
}

json round_feature_to_json(const doc::Body& body, const analysis::RoundFeature& feature) {
  json written = {{"face", body.face_id(feature.face)},
                  {"diameter", snap_to_step(feature.diameter, 1e-9)},
                  {"direction", point3_to_json_snapped(feature.direction, 1e-12)},
                  {"start", point3_to_json_snapped(feature.start, 1e-9)},
                  {"end", point3_to_json_snapped(feature.end, 1e-9)}};
  // The same length is written under different names: a length of 5 becomes a depth of 5 for a
  // hole and a height of 5 for a boss. The two sets of keys do not overlap, so a reader can tell
  // the kinds apart by them.
  if (feature.hole) {
    written["depth"] = snap_to_step(feature.length, 1e-9);
    written["openings"] = face_contacts_to_json(body, feature.openings);
    written["through"] = feature.through;
  } else {
    written["height"] = snap_to_step(feature.length, 1e-9);
    written["standsOn"] = face_contacts_to_json(body, feature.stands_on);
  }
  return written;
}

}  // namespace kelvo::bus
