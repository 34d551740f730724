/*
 * Resolves ids in text to bodies, edges, faces and planes of a document, and words the refusal
 * when that fails. Edge and face lookups share lookup_element, which checks the kind, finds the
 * owning body and translates the stable number to a position. Faces then pass through a chain:
 * lookup_body_of_entity finds the position, read_face_argument reads the face from the kernel,
 * resolve_face_support insists on a plane, and read_to_object_target uses that for face targets.
 * The surface kind functions at the end supply the words for a face that is not flat.
 */
#include "modelling/entity_lookups.hpp"

#include <array>
#include <utility>

#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/entity_sentences.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/topology_reference.hpp"
#include "sketch/plane_frames.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {

namespace entity_lookups_detail {

// Lists the text as the refusal's entity even when it did not parse as an id, so the caller can
// see which argument was turned down.
Outcome invalid_naming(const MessageTemplate& message, const MessageTemplate& hint, json args, std::string_view text) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), {std::string(text)}));
}

constexpr MessageTemplate not_face_hint{
    "id_text.not_face.hint_sketch",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.5\". query.tree lists the bodies this document holds."};
constexpr MessageTemplate face_missing_hint{"body_face.missing_count.hint",
                                            "It has {count} faces \u2014 call query.tree at depth 3 for their IDs."};
constexpr MessageTemplate unreadable_face{"entity.unreadable_face", "Could not read face {face}: {reason}"};
constexpr MessageTemplate face_not_flat{"sketch.support_face_not_flat", "Face {face} is {surface}."};
constexpr MessageTemplate target_not_id_hint{"provenance.entity_id.hint_4",
                                             "A to_object target is a base plane (\"dp:1\"), a construction plane "
                                             "(\"pl:2\") or a planar face (\"fc:1.5\")."};
constexpr MessageTemplate target_wrong_kind{"sketch.something_extrude_stop_level",
                                            "\"{target}\" is not something an extrude can stop level with."};
// Borrows the wording of target_not_id_hint under a different message id, so editing that text
// changes both hints, and it must stay declared above this line.
constexpr MessageTemplate target_wrong_kind_hint{"sketch.something_extrude_stop_level.hint", target_not_id_hint.text};
constexpr MessageTemplate extent_end_curved_hint{
    "support_curved_face.extent_end",
    "An extrude can only stop level with a flat target. Pick a planar face, or give this end a distance instead."};

// Rows are matched to kSurfaceKindWords by position, so a new kind needs an entry at the same
// place in both arrays. Each sentence must also equal the phrase from surface_kind_text once its
// first letter is lowered, or surface_kind_message sends that phrase without an id.
constexpr std::array<MessageTemplate, 10> kSurfaceKindSentences{{
    {"surface_kind.plane", "A plane"},
    {"surface_kind.cylinder", "A cylinder"},
    {"surface_kind.cone", "A cone"},
    {"surface_kind.sphere", "A sphere"},
    {"surface_kind.torus", "A torus"},
    {"surface_kind.spline_surface", "A spline surface"},
    {"surface_kind.surface_of_revolution", "A surface of revolution"},
    {"surface_kind.surface_of_extrusion", "A surface of extrusion"},
    {"surface_kind.offset_surface", "An offset surface"},
    {"surface_kind.other", "Neither flat nor cylindrical"},
}};
// The words of the sentences above, in the same order.
constexpr std::array<std::string_view, 10> kSurfaceKindWords{
    "plane", "cylinder", "cone", "sphere", "torus", "spline surface", "surface of revolution",
    "surface of extrusion", "offset surface", "other"};

// When this is false, the wording falls back to the coarser surface field.
bool has_finer_kind(const kernel::Face& face) { return !face.surface_kind.empty() && face.surface_kind != "other"; }

// The body that owns a face or edge id, by its formatted id.
std::string owner_body_id(const doc::EntityId& id) {
  // Dereferences the owner untested, so it must be given an id that has one.
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id.owner));
}

// Steps shared by the face and edge lookups: the id's kind, its body and the stable number
// resolved to a position. `count` is the element count of the body's exact shape.
enum class ElementLookup { found, refused, missing };
// What the outputs hold depends on the result. On found, body, body_id and index are all set. On
// missing, body and body_id are set but not index, and the caller words its own refusal. On
// refused, the refusal is ready to return and body is still as the caller passed it.
ElementLookup lookup_element(const doc::Document& document, std::string_view text, doc::EntityKind kind,
                             const MessageTemplate& wrong_kind, const MessageTemplate& wrong_kind_hint,
                             const doc::Body*& body, std::string& body_id, std::uint64_t& index, Outcome& refusal) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != kind) {
    refusal = invalid_naming(wrong_kind, wrong_kind_hint, {{"text", std::string(text)}}, text);
    return ElementLookup::refused;
  }
  body_id = owner_body_id(*id);
  const doc::Body* found = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!found) {
    refusal = unknown_owner_body_refusal(text, body_id);
    return ElementLookup::refused;
  }
  // Every kind other than edge is treated as a face, so a caller passing a third kind would need a
  // branch here.
  const naming::ElementKind element = kind == doc::EntityKind::edge ? naming::ElementKind::edge : naming::ElementKind::face;
  std::uint64_t position = 0;
  // For "fc:1.5" the body is 1 and the stable number is 5. The position that comes back may differ
  // from 5, and it is the position, not the number, that indexes the shape.
  switch (resolve_topology_reference(*found, element, text, body_id, id->index, position, refusal)) {
    case ReferenceResolution::refused:
      return ElementLookup::refused;
    case ReferenceResolution::not_found:
      // The body is handed out even though the element is missing, because the face lookup reads
      // its face count for the hint.
      body = found;
      return ElementLookup::missing;
    case ReferenceResolution::resolved:
      break;
  }
  body = found;
  index = position;
  return ElementLookup::found;
}

}  // namespace entity_lookups_detail

// Works on local copies and writes body and edge_index only on success, so a refused call leaves
// the caller's values alone.
bool lookup_body_edge(const doc::Document& document, std::string_view text, const doc::Body*& body,
                      std::uint64_t& edge_index, Outcome& refusal) {
  using namespace entity_lookups_detail;
  const doc::Body* found = nullptr;
  std::string body_id;
  std::uint64_t index = 0;
  const ElementLookup result =
      lookup_element(document, text, doc::EntityKind::edge, not_edge_id, not_edge_id_hint, found, body_id, index, refusal);
  if (result == ElementLookup::refused) return false;
  // The edge translation does not bound the number by the shape's edges; the count does.
  if (result == ElementLookup::missing || index >= found->brep_solid().shape.edge_count()) {
    refusal = Outcome::failure(body_edge_missing, {{"body", body_id}, {"edge", std::string(text)}},
                               {std::string(text), body_id});
    return false;
  }
  body = found;
  edge_index = index;
  return true;
}

// Accepts face ids only; an edge or body id is refused as the wrong kind. As with edges, the
// outputs change only on success.
bool lookup_body_of_entity(const doc::Document& document, std::string_view text, const doc::Body*& body,
                           std::uint64_t& face_index, Outcome& refusal) {
  using namespace entity_lookups_detail;
  const doc::Body* found = nullptr;
  std::string body_id;
  std::uint64_t index = 0;
  const ElementLookup result = lookup_element(document, text, doc::EntityKind::face, doc::not_face_id, not_face_hint,
                                              found, body_id, index, refusal);
  if (result == ElementLookup::refused) return false;
  if (result == ElementLookup::missing) {
    refusal = Outcome::failure(make_error_with_entities(
        ErrorCode::unknown_entity, body_face_missing_message, face_missing_hint,
        {{"body", body_id}, {"face", std::string(text)}, {"count", found->brep_solid().shape.face_count()}},
        {std::string(text), body_id}));
    return false;
  }
  body = found;
  face_index = index;
  return true;
}

// index is optional and may be null; it receives the face's position in the shape, not the number
// written in the id.
bool read_face_argument(const doc::Document& document, std::string_view text, kernel::Face& face, Outcome& refusal,
                        std::uint64_t* index) {
  using namespace entity_lookups_detail;
  const doc::Body* body = nullptr;
  std::uint64_t position = 0;
  if (!lookup_body_of_entity(document, text, body, position, refusal)) return false;
  kernel::KernelError error;
  // The caller's face is overwritten before the error is looked at, so its content means nothing
  // after false.
  face = kernel::face_at(body->brep_solid().shape, position, error);
  if (!error.reports_failure()) {
    if (index) *index = position;
    return true;
  }
  // The kernel's key and arguments go along only while the message is still exactly their
  // rendering. If the two differ, the text is sent as it stands with no id, so that the id cannot
  // stand for other words than those shown.
  const bool identified = !error.key.empty() && error.message == error.rendering;
  const json reason = message_payload(error.message, identified ? error.key : std::string_view{},
                                      identified ? message_arguments_json(error.arguments) : json::object());
  refusal = invalid_naming(unreadable_face, kEntityUnreadableHint, {{"face", std::string(text)}, {"reason", reason}}, text);
  return false;
}

// The caller supplies the hint for a curved face, since the advice depends on what the face was
// wanted for. support is touched only once the face is known to be flat.
bool resolve_face_support(const doc::Document& document, std::string_view text, const MessageTemplate& not_flat_hint,
                          sketch::Support& support, Outcome& refusal) {
  using namespace entity_lookups_detail;
  kernel::Face face;
  if (!read_face_argument(document, text, face, refusal)) return false;
  if (face.surface != "plane") {
    refusal = invalid_naming(face_not_flat, not_flat_hint,
                             {{"face", std::string(text)}, {"surface", surface_kind_message(face)}}, text);
    return false;
  }
  support.kind = 1;
  support.face = std::string(text);
  support.frame = sketch::frame_from_plane(face.normal, face.centroid);
  return true;
}

// Tries base planes, then construction planes, then faces, and reduces each to an origin and a
// normal. Both are written just before a successful return, so a refusal leaves them unchanged.
bool read_to_object_target(const doc::Document& document, std::string_view text, Vec3& origin, Vec3& normal,
                           Outcome& refusal) {
  using namespace entity_lookups_detail;
  // Base planes have their own parser and are tried first; they need no lookup in the document,
  // and their origin is a default Vec3.
  if (const std::optional<sketch::Plane> base = sketch::parse_base_plane_id(text)) {
    origin = {};
    normal = sketch::base_plane_frame(*base).normal;
    return true;
  }
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id) {
    refusal = invalid_naming(not_entity_id, target_not_id_hint, {{"id", std::string(text)}}, text);
    return false;
  }
  if (id->kind == doc::EntityKind::construction_plane) {
    const doc::ConstructionPlane* plane = document.find(doc::parse_number<doc::PlaneNumber>(text));
    if (!plane) {
      refusal = unknown_construction_plane_refusal(text);
      return false;
    }
    origin = plane->frame.origin;
    normal = plane->frame.normal;
    return true;
  }
  if (id->kind == doc::EntityKind::face) {
    sketch::Support support;
    // Going through the support code gives a face target the same flatness check as a sketch
    // support, but with a hint about extrude ends.
    if (!resolve_face_support(document, text, extent_end_curved_hint, support, refusal)) return false;
    origin = support.frame.origin;
    normal = support.frame.normal;
    return true;
  }
  refusal = invalid_naming(target_wrong_kind, target_wrong_kind_hint, {{"target", std::string(text)}}, text);
  return false;
}

// The finer kind wins when there is one: a face whose surface_kind is "cone" reads "a cone"
// whatever its surface field says.
std::string surface_kind_text(const kernel::Face& face) {
  using namespace entity_lookups_detail;
  if (has_finer_kind(face)) return doc::with_article(face.surface_kind, false);
  if (face.surface == "plane") return "a plane";
  if (face.surface == "cylinder") return "a cylinder";
  return "neither flat nor cylindrical";
}

// A word outside the table gives nullopt, which the caller must allow for.
std::optional<MessageTemplate> surface_kind_sentence(std::string_view word) {
  using namespace entity_lookups_detail;
  for (std::size_t i = 0; i < kSurfaceKindWords.size(); ++i) {
    if (kSurfaceKindWords[i] == word) return kSurfaceKindSentences[i];
  }
  return std::nullopt;
}

json surface_kind_message(const kernel::Face& face) {
  using namespace entity_lookups_detail;
  // Has to follow the same order of choice as surface_kind_text, or key and text would describe
  // different kinds.
  const std::string key = has_finer_kind(face)                                  ? face.surface_kind
                          : face.surface == "plane" || face.surface == "cylinder" ? face.surface
                                                                                  : std::string("other");
  const std::string text = surface_kind_text(face);
  std::string_view message_id;
  if (const std::optional<MessageTemplate> sentence = surface_kind_sentence(key)) {
    // For "cone" the sentence "A cone" is lowered to "a cone", equals the text, and its id is
    // attached. An unlisted kind, or wording that has drifted, leaves the id empty and still sends
    // the text. The id refers to constant table text, so it outlives the optional it was read
    // from.
    if (lower_first_letter(std::string(sentence->text)) == text) message_id = sentence->id;
  }
  return message_payload(text, message_id, json::object());
}

}  // namespace kelvo::bus
