#pragma once
// Sentences about the entities and ids that several command families and the modelling readers
// answer, each with a hint of its own where it is answered but the few shared whole; declared once,
// so that an id names one text wherever it is answered.
#include <string_view>

#include "bus/command/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// A body or an edge the kernel could not read.
inline constexpr MessageTemplate kEntityUnreadableHint{"entity.unreadable.hint",
                                                       "Call query.tree to check the body is still there."};
inline constexpr MessageTemplate kEntityUnreadableEdgesOf{"entity.unreadable_edges_of",
                                                          "Could not read the edges of {body}: {reason}"};
inline constexpr MessageTemplate kEntityUnreadableEdge{"entity.unreadable_edge",
                                                       "Could not read edge {edge}: {reason}"};
inline constexpr MessageTemplate kEntityUnreadableEdgeHint{"entity.unreadable_edge.hint_edges",
                                                           "Call query.edges for this body's live edge IDs."};

// A text that is no id of the kind asked for.
inline constexpr MessageTemplate not_body_id{"id_text.not_body", "\"{text}\" is not a body ID."};
inline constexpr MessageTemplate not_body_id_hint{
    "id_text.not_body.hint", "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists the bodies this document holds."};
inline constexpr Refusal not_body_refusal = Refusal::of(ErrorCode::invalid_argument, not_body_id, not_body_id_hint);
// What an import reads in as it was is a reference mesh, and a command that takes a mesh body is
// where a person meets it first: the hint names the step that makes one of the other.
inline constexpr MessageTemplate reference_mesh_not_body_hint{
    "id_text.not_body.hint_reference_mesh",
    "\"{text}\" is a reference mesh: body.from_reference_mesh makes a mesh body of it; send the body it answers."};
// The hint for a text that is no body id: the reference mesh's where it names one, else `otherwise`.
inline const MessageTemplate& not_body_hint_for(std::string_view text, const MessageTemplate& otherwise) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  return id && id->kind == doc::EntityKind::reference_mesh ? reference_mesh_not_body_hint : otherwise;
}
inline constexpr MessageTemplate not_face_id_hint{
    "id_text.not_face.hint",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.5\". query.tree at depth 3 lists the faces of one body."};
inline constexpr MessageTemplate not_entity_id{"provenance.entity_id", "\"{id}\" is not an entity ID."};
inline constexpr MessageTemplate entity_argument_not_id{"metadata.entity_not_entity_id",
                                                        "`entity` is {id}, which is not an entity ID."};
inline constexpr MessageTemplate entities_not_id{"sketch.entities_contains_entity_id",
                                                 "`entities` contains {text}, which is not an entity ID."};
inline constexpr MessageTemplate entities_not_id_hint{
    "sketch.entities_contains_entity_id.hint_2",
    "Name bodies by ID, e.g. \"bd:1\". query.tree lists every one this document holds."};
inline constexpr MessageTemplate entities_named_twice{"sketch.entities_names_twice", "`entities` names {text} twice."};

// An id that names nothing this document holds.
inline constexpr MessageTemplate body_face_missing_message{"body_face.missing", "Body {body} has no face {face}."};
inline constexpr MessageTemplate body_face_missing_counted_hint{
    "body_face.missing_counted.hint",
    "It has {count} faces \u2014 call query.tree at depth 3 for their live IDs, because a boolean retires the IDs of "
    "the faces it splits."};
inline constexpr MessageTemplate body_edge_missing_message{"body_edge.missing", "Body {body} has no edge {edge}."};
// An edge or a face its body does not hold, as {kind} says.
inline constexpr Refusal body_lacks_element{
    ErrorCode::unknown_entity, "project_pick.body_lacks_element",
    "{kind, select, face {Body {body} has no face {id}.} other {Body {body} has no edge {id}.}}",
    "{kind, select, face {query.tree at depth 3 lists this body's live face IDs \u2014 a boolean retires the ones it "
    "splits.} other {query.edges lists this body's live edge IDs \u2014 a boolean retires the ones it splits.}}"};
inline constexpr MessageTemplate no_entity_called{"entity.none_called", "This document holds no entity called {id}."};
inline constexpr MessageTemplate unknown_entity_message{"entity.unknown_entity",
                                                        "No entity {id} exists in this document."};
inline constexpr MessageTemplate named_here_left_hint{"named_here_left.hint_tree",
                                                      "Re-query the tree (query.tree) and try again."};

// A colour channel outside 0 to 1, in a material's appearance or an entity's own.
inline constexpr MessageTemplate channel_out_of_range_hint{
    "materials.channel_out_of_range.hint",
    "Colour channels are fractions between 0 and 1 inclusive - divide a 0-255 byte by 255 before sending it."};

}  // namespace kelvo::bus
