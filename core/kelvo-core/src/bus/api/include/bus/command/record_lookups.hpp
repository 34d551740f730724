#pragma once
// The refusals for record ids that name nothing in the open document, each naming the id, what was
// expected and which query lists the valid ones. None of them changes the document.
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"

namespace kelvo::bus {

// The sentences of a record id that names nothing, where commands answer them with hints of their
// own; each is declared once, so that its id names one text.
inline constexpr MessageTemplate unknown_sketch_message{"entity.unknown_sketch",
                                                        "No sketch {id} exists in this document."};
inline constexpr MessageTemplate unknown_sketch_listed_hint{"entity.unknown_sketch.hint_2",
                                                            "Call query.tree for the sketches this document holds."};
inline constexpr MessageTemplate unknown_construction_point_message{
    "entity.unknown_construction_point", "No construction point {id} exists in this document."};
inline constexpr MessageTemplate unknown_coordinate_system_message{
    "entity.unknown_coordinate_system", "No coordinate system {id} exists in this document."};
inline constexpr MessageTemplate unknown_explode_state_message{"entity.unknown_explode_state",
                                                               "No explode state {id} exists in this document."};
inline constexpr MessageTemplate unknown_section_state_message{"entity.unknown_section_state",
                                                               "No section state {id} exists in this document."};
inline constexpr MessageTemplate unknown_named_view_message{"entity.unknown_named_view",
                                                            "No named view {id} exists in this document."};
inline constexpr MessageTemplate unknown_folder_message{"entity.unknown_folder",
                                                        "No folder {id} exists in this document."};
inline constexpr MessageTemplate unknown_joint_message{"entity.unknown_joint",
                                                       "No joint {id} exists in this document."};
inline constexpr MessageTemplate unknown_reference_mesh_message{"entity.unknown_reference_mesh",
                                                                "No reference mesh {id} exists in this document."};
inline constexpr MessageTemplate unknown_body_requery_hint{
    "entity.unknown_body.hint_requery", "Re-query the tree (query.tree) - IDs change when a feature is deleted."};

// For ids the caller looked up with the document's own finder and did not find: UNKNOWN_ENTITY
// naming the id.
Outcome unknown_construction_axis_refusal(std::string_view id);
Outcome unknown_coordinate_system_refusal(std::string_view id);
Outcome unknown_base_plane_refusal(std::string_view id);
Outcome unknown_construction_plane_refusal(std::string_view id);
Outcome unknown_construction_point_refusal(std::string_view id);
Outcome lookup_sketch(std::string_view id);
Outcome unknown_canvas_refusal(std::string_view id);
// A body id that names no body, with the hint that ids change when features are deleted.
Outcome unknown_body_requery_refusal(std::string_view id);
// A face, edge, corner or sketch curve id (`text`) whose owner (`owner_id`, "bd:1", "sk:2") does not
// exist: UNKNOWN_ENTITY naming the owner, with the id as sent first among the entities.
Outcome unknown_owner_body_refusal(std::string_view text, const std::string& owner_id);
Outcome unknown_owner_sketch_refusal(std::string_view text, const std::string& owner_id);

// UNKNOWN_ENTITY naming `id`, as every command that names a record of that kind words it: for
// reference meshes, canvases and the assembly, view, folder and drawing records (any other kind is
// a broken invariant and throws std::invalid_argument).
Outcome unknown_record_refusal(doc::EntityKind kind, std::string_view id);

// For the kinds a display command names directly (bodies, sketches, construction geometry, base
// planes, reference meshes, canvases, the assembly, view, folder and drawing records): the
// refusal when the document holds no entity of that id, nothing when it does. `text` is the id
// as sent. Kinds outside that list are the caller's to refuse first.
std::optional<Outcome> missing_entity_refusal(const doc::Document& document, doc::EntityKind kind, std::string_view text);

}  // namespace kelvo::bus
