#pragma once
// Turning id texts from arguments into entities of the open document, and the refusals for ids
// that name nothing, each naming the id, what was expected and which query lists the valid ones.
// None of them changes the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "bus/command/record_lookups.hpp"
#include "document/document.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "modelling/entity_sentences.hpp"
#include "sketch/support.hpp"

namespace kelvo::bus {

// The refusals of an edge id, shared by every command that reads one.
inline constexpr MessageTemplate not_edge_id{"id_text.not_edge", "\"{text}\" is not an edge ID."};
inline constexpr MessageTemplate not_edge_id_hint{
    "id_text.not_edge.hint", "An edge is \"eg:<body>.<edge>\", e.g. \"eg:1.3\". query.edges lists the edges of one body."};
inline constexpr MessageTemplate body_edge_missing_hint{
    "body_edge.missing.hint",
    "query.edges lists this body's live edge IDs \u2014 a boolean retires the IDs of the edges it splits or consumes, so "
    "the list is the answer, not a range."};
inline constexpr Refusal body_edge_missing =
    Refusal::of(ErrorCode::unknown_entity, body_edge_missing_message, body_edge_missing_hint);

// An edge id ("eg:1.3") or a face id ("fc:1.5") to its body and the element's current position in
// the body's exact shape. False with the refusal in `refusal`; nothing else is written then.
bool lookup_body_edge(const doc::Document& document, std::string_view text, const doc::Body*& body,
                      std::uint64_t& edge_index, Outcome& refusal);
bool lookup_body_of_entity(const doc::Document& document, std::string_view text, const doc::Body*& body,
                           std::uint64_t& face_index, Outcome& refusal);

// The face measured by the kernel; on a failed measurement `face` holds the empty record. `index`,
// when given, gets the face's position in its body's exact shape.
bool read_face_argument(const doc::Document& document, std::string_view text, kernel::Face& face, Outcome& refusal,
                        std::uint64_t* index = nullptr);
// A planar face as a support in the frame of its plane; `not_flat_hint` is what the caller tells
// the client to do instead when the face is curved.
bool resolve_face_support(const doc::Document& document, std::string_view text, const MessageTemplate& not_flat_hint,
                          sketch::Support& support, Outcome& refusal);
// An extrude's `to_object` end: a base plane, a construction plane or a planar face, as a point on
// it and its unit normal.
bool read_to_object_target(const doc::Document& document, std::string_view text, Vec3& origin, Vec3& normal,
                           Outcome& refusal);

// "a cone", "an offset surface", "neither flat nor cylindrical".
std::string surface_kind_text(const kernel::Face& face);
std::optional<MessageTemplate> surface_kind_sentence(std::string_view word);
// The surface-kind words as a message object, for a template argument.
json surface_kind_message(const kernel::Face& face);


}  // namespace kelvo::bus
