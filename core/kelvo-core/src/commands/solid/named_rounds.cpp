/*
 * Turns the face ids sent to a command into one body and a list of positions in its shape, and
 * records a feature that leaves geometry alone. The walk takes the faces in the order sent and
 * stops at the first refusal; the first face fixes the body and later ones must agree with it. The
 * caller hands in an empty NamedFaces, which the walk fills as it goes, so a check sharing that
 * object can already read the body. A list without faces is not refused by the walk, so callers
 * must test for a null body afterwards.
 */
#include "named_rounds.hpp"

#include <algorithm>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {

namespace named_rounds_detail {


std::string body_id_of(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
}

}  // namespace named_rounds_detail

std::optional<Outcome> walk_named_faces(const Context& context, const NamedFacesField& field,
                                        const NamedFaceRefusals& refusals, const NamedFaceCheck& check,
                                        NamedFaces& named) {
  using namespace named_rounds_detail;
  // Static so that the reference below has an object to bind to when the field was not sent.
  static const json none = json::array();
  const json* sent = field.find(context.args);
  const json& faces = sent ? *sent : none;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  if (!faces.is_array()) return std::nullopt;
  for (const json& element : faces) {
    const SentId face = field.read_entry(element);
    const std::string& text = face.text;
    const std::optional<doc::EntityId>& id = face.id;
    if (!id) {
      return Outcome::failure(
          make_error(ErrorCode::invalid_argument, doc::not_face_id, refusals.not_face_hint, {{"text", text}}));
    }
    const std::string owner = body_id_of(*id->owner);
    if (!named.body) {
      // Asked before the lookup, so a body that does not exist is refused here and the shape is
      // not read through a null pointer.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
      named.body = document.find(doc::parse_number<doc::BodyNumber>(owner));
      named.body_id = owner;
    } else if (owner != named.body_id) {
      // A second body that does not exist is reported as unknown, not as a mix of two bodies.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
      return Outcome::failure(refusals.other_body, {{"face", text}, {"owner", owner}, {"body", named.body_id}},
                              {text, owner, named.body_id});
    }
    const doc::Body& body = *named.body;
    const std::uint64_t count = body.brep_solid().shape.face_count();
    std::uint64_t index = 0;
    Outcome refusal;
    const ReferenceResolution resolution =
        resolve_topology_reference(body, naming::ElementKind::face, text, named.body_id, id->index, index, refusal);
    if (resolution == ReferenceResolution::refused) return refusal;
    // The bound is checked even when the id resolved, since the index is used directly on the
    // shape.
    if (resolution == ReferenceResolution::not_found || index >= count) {
      return Outcome::failure(
          make_error_with_entities(ErrorCode::unknown_entity, body_face_missing_message, refusals.missing_hint,
                                   {{"body", named.body_id}, {"face", text}, {"count", count}}, {text, named.body_id}));
    }
    // Compares resolved positions, not texts, so two different ids for one face count as a repeat.
    // The two lists grow together, so the position found here also finds the earlier text.
    const auto earlier = std::find(named.indices.begin(), named.indices.end(), index);
    if (earlier != named.indices.end()) {
      const std::string& other = named.texts[static_cast<std::size_t>(earlier - named.indices.begin())];
      return Outcome::failure(refusals.named_twice,
                              {{"same", other == text ? "yes" : "no"}, {"face", text}, {"other", other}}, {text, other});
    }
    // Runs before the face is stored, so the lists hold only faces that passed.
    if (std::optional<Outcome> refused = check(index, text)) return refused;
    named.indices.push_back(index);
    named.texts.push_back(text);
  }
  return std::nullopt;
}

Outcome refuse_missing_face(const NamedFaceRefusals& refusals) {
  using namespace named_rounds_detail;
  return Outcome::failure(
      make_error(ErrorCode::invalid_argument, doc::not_face_id, refusals.not_face_hint, {{"text", ""}}));
}

// The label is needed twice, so it is copied into the feature and moved into the step only at the
// end; the id is likewise formed before the feature is moved away.
std::string record_feature_without_geometry(Context& context, std::string label) {
  doc::Document& document = *context.document_slot().document;
  doc::Feature feature;
  feature.number = document.next_entity_number();
  feature.command = context.running_command_name();
  feature.label = label;
  feature.arguments = doc::recorded(context.args);
  const std::string id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature.number));
  document.append_feature_record(std::move(feature), context.step<doc::StepTexts>(std::move(label)),
                                 group_argument(context.args));
  return id;
}

}  // namespace kelvo::bus
