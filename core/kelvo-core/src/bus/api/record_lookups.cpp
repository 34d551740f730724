/*
 * Answers an id that names nothing in the document with a refusal that says so and hints where to
 * find a right one. missing_entity_refusal is the checking half: it looks the id up by the given
 * kind and returns nothing when the entity is there. Otherwise it hands over to the wording half,
 * either a function for that one kind or the switch in unknown_record_refusal. The wording
 * functions do no lookup themselves, so calling one is already the decision to refuse. They end in
 * Outcome::failure with the code unknown_entity and the id among the entities.
 */
#include "bus/command/record_lookups.hpp"

#include <stdexcept>

#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/drawing_steps.hpp"
#include "document/joint_steps.hpp"
#include "document/organisation_records.hpp"
#include "kelvo/messages.hpp"
#include "sketch/plane_frames.hpp"

namespace kelvo::bus {

namespace record_lookups_detail {

// The wording here matters to rewrite_wrong_kind, which reads finished refusals back. It needs the
// code unknown_entity, an opening of "No " or "There is no ", and then a lower-case noun of one to
// three words straight before the id. From "No construction axis bd:3 exists in this document." it
// takes "construction axis" and can tell that bd:3 is a body instead. A sentence reworded out of
// that shape is passed on unchanged, with nothing to show that the rewrite no longer happens.
constexpr Refusal unknown_construction_axis{
    ErrorCode::unknown_entity, "entity.unknown_construction_axis", "No construction axis {id} exists in this document.",
    "Call query.tree to list the construction geometry this document holds, or construct.axis "
    "to make one."};
// Filled with dp:9 this reads "There is no base plane dp:9." The hint can name the planes outright
// because their ids are the same in every document.
constexpr Refusal unknown_base_plane{
    ErrorCode::unknown_entity, "sketch.base_plane", "There is no base plane {id}.",
    "The three base planes are dp:1 (XY), dp:2 (XZ) and dp:3 (YZ), and every document has all "
    "three."};
constexpr Refusal unknown_construction_plane{
    ErrorCode::unknown_entity, "entity.unknown_construction_plane",
    "No construction plane {id} exists in this document.",
    "Call query.tree to list the construction planes this document holds, or construct.plane "
    "to make one."};
// Only the hint is stated here; unknown_construction_point_refusal pairs it with
// unknown_construction_point_message.
constexpr MessageTemplate unknown_construction_point_hint{
    "entity.unknown_construction_point.hint",
    "Call query.tree to list the construction geometry this document holds, or construct.point "
    "to make one."};
constexpr MessageTemplate unknown_sketch_hint{
    "entity.unknown_sketch.hint",
    "Call query.tree to list the sketches this document holds, or sketch.new to create one."};
constexpr Refusal unknown_canvas{
    ErrorCode::unknown_entity, "entity.unknown_canvas", "No canvas {id} exists in this document.",
    "Re-query the tree (query.tree) - the Reference folder lists every canvas this document holds."};
constexpr Refusal unknown_component{
    ErrorCode::unknown_entity, "entity.unknown_component", "No component {id} exists in this document.",
    "Re-query the tree (query.tree) - the Placements folder lists every placement, each naming the "
    "component it is of."};
constexpr Refusal unknown_rigid_group{
    ErrorCode::unknown_entity, "entity.unknown_rigid_group", "No rigid group {id} exists in this document.",
    "query.rigid_groups lists every group this document holds, each naming the placements it welds."};
// This hint and the ones for section states, folders and named views are paired with their
// messages in unknown_record_refusal.
constexpr MessageTemplate unknown_explode_state_hint{
    "entity.unknown_explode_state.hint",
    "query.explode_states lists every one this document holds, each naming the bodies it offsets."};
constexpr MessageTemplate unknown_section_state_hint{
    "entity.unknown_section_state.hint",
    "query.section_states lists every one this document holds, each giving its cutting plane."};
constexpr MessageTemplate unknown_folder_hint{"entity.unknown_folder.hint",
                                              "query.tree lists every folder this document holds, after the six it "
                                              "always has; doc.create_folder makes one."};
constexpr MessageTemplate unknown_named_view_hint{
    "entity.unknown_named_view.hint",
    "query.named_views lists every one this document holds, each giving its camera and what it "
    "shows."};
constexpr Refusal unknown_timeline_group{ErrorCode::unknown_entity, "entity.unknown_timeline_group",
                                         "No timeline group {id} exists in this document.",
                                         "query.features lists every group this document holds in its groups array; "
                                         "doc.create_timeline_group makes one."};
// The id goes in twice: once as the argument that fills {id} in the sentence, and once in the
// entities, where rewrite_wrong_kind looks for the id it should find in that sentence. The code
// comes from the refusal itself.
Outcome unknown_entity_of(const Refusal& refusal, std::string_view id) {
  return Outcome::failure(refusal, {{"id", std::string(id)}}, {std::string(id)});
}

// For a message and a hint that are held apart. A bare template carries no code, so unknown_entity
// is set here.
Outcome unknown_entity_of(const MessageTemplate& message, const MessageTemplate& hint, std::string_view id) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::unknown_entity, message, hint, {{"id", std::string(id)}}, {std::string(id)}));
}

// In the words the drawing commands answer the same id in.
Outcome unknown_of(const DrawingIdWords& words, std::string_view id) {
  return unknown_entity_of(words.unknown, words.unknown_hint, id);
}

// Used for the body that owns something else; unknown_body_requery_refusal answers for a body sent
// directly, with another hint.
constexpr MessageTemplate lookup_unknown_body_hint{"entity.unknown_body.hint_list",
                                                   "Call query.tree to list the bodies this document holds."};

}  // namespace record_lookups_detail

Outcome unknown_construction_axis_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_construction_axis, id);
}

// The hint template is made in the call and lives until the call returns, which is long enough
// because the failure is built inside it.
Outcome unknown_coordinate_system_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_coordinate_system_message,
                           {"entity.unknown_coordinate_system.hint_2",
                            "Call query.tree to list the construction geometry this document holds, or "
                            "construct.coordinate_system to make one."},
                           id);
}

// Says nothing about whether the id is valid; missing_entity_refusal tests that with
// parse_base_plane_id first.
Outcome unknown_base_plane_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_base_plane, id);
}

Outcome unknown_canvas_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_canvas, id);
}

Outcome unknown_construction_plane_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_construction_plane, id);
}

Outcome unknown_construction_point_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_construction_point_message, unknown_construction_point_hint, id);
}

// Looks nothing up, whatever the name suggests: it returns the unknown-sketch refusal for the id
// every time. Call it after a search has failed.
Outcome lookup_sketch(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_sketch_message, unknown_sketch_hint, id);
}

// For an id whose owning body is missing. The sentence names the owner, since that is what could
// not be found, while the entities list the text as it was sent first and the owner second.
Outcome unknown_owner_body_refusal(std::string_view text, const std::string& owner_id) {
  using namespace record_lookups_detail;
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                   lookup_unknown_body_hint, {{"id", owner_id}},
                                                   {std::string(text), owner_id}));
}

// The sketch counterpart of unknown_owner_body_refusal, with the same order of entities: the text
// sent, then the owner.
Outcome unknown_owner_sketch_refusal(std::string_view text, const std::string& owner_id) {
  return Outcome::failure(make_error_with_entities(
      ErrorCode::unknown_entity, unknown_sketch_message, unknown_sketch_listed_hint, {{"id", owner_id}},
      {std::string(text), owner_id}));
}

Outcome unknown_body_requery_refusal(std::string_view id) {
  using namespace record_lookups_detail;
  return unknown_entity_of(unknown_body_message, unknown_body_requery_hint, id);
}

// Words the refusal for the kinds that missing_entity_refusal leaves its switch for with a break.
// Bodies, sketches and the construction kinds are not handled here but have functions of their
// own, so passing one of those throws.
Outcome unknown_record_refusal(doc::EntityKind kind, std::string_view id) {
  using namespace record_lookups_detail;
  using K = doc::EntityKind;
  switch (kind) {
    case K::reference_mesh:
      return unknown_entity_of(unknown_reference_mesh_message,
                               {"entity.unknown_reference_mesh.hint_3",
                                "Re-query the tree (query.tree) - the Reference folder lists every mesh this document "
                                "holds."},
                               id);
    case K::canvas: return unknown_canvas_refusal(id);
    case K::component: return unknown_entity_of(unknown_component, id);
    case K::joint:
      return unknown_entity_of(unknown_joint_message,
                               {"entity.unknown_joint.hint_2",
                                "query.joints lists every joint this document holds, each naming the two placements "
                                "it is between."},
                               id);
    case K::rigid_group: return unknown_entity_of(unknown_rigid_group, id);
    case K::explode_state: return unknown_entity_of(unknown_explode_state_message, unknown_explode_state_hint, id);
    case K::section_state: return unknown_entity_of(unknown_section_state_message, unknown_section_state_hint, id);
    case K::folder: return unknown_entity_of(unknown_folder_message, unknown_folder_hint, id);
    case K::named_view: return unknown_entity_of(unknown_named_view_message, unknown_named_view_hint, id);
    case K::timeline_group: return unknown_entity_of(unknown_timeline_group, id);
    // Drawings, sheets and drawing views take both message and hint from drawing_id_words, so a
    // change of wording there shows up here too.
    case K::drawing: return unknown_of(drawing_id_words::drawing, id);
    case K::sheet: return unknown_of(drawing_id_words::sheet, id);
    case K::drawing_view: return unknown_of(drawing_id_words::view, id);
    // Reaching this is a mistake in the calling code, not in what a user sent, so it is thrown and
    // not answered as a refusal.
    default: throw std::invalid_argument("no unknown-record refusal for this kind");
  }
}

// Returns nothing when the entity exists, and the refusal to send when it does not. The kind is
// the caller's claim about the text: the switch goes by it and does not compare it with the prefix
// in the text. So bd:3 checked as a canvas is looked up as a canvas, and the refusal speaks of a
// canvas.
std::optional<Outcome> missing_entity_refusal(const doc::Document& document, doc::EntityKind kind, std::string_view text) {
  using namespace record_lookups_detail;
  using K = doc::EntityKind;
  // Two patterns share this switch. The first cases return their own refusal; the later ones
  // return nothing when the entity is found and break when it is not, which leads to
  // unknown_record_refusal below. A new case that breaks needs a matching case there, or a missing
  // id ends in an exception.
  switch (kind) {
    case K::body:
      if (!document.find(doc::parse_number<doc::BodyNumber>(text))) return unknown_body_requery_refusal(text);
      return std::nullopt;
    case K::sketch:
      if (!document.find(doc::parse_number<doc::SketchNumber>(text))) return lookup_sketch(text);
      return std::nullopt;
    case K::construction_plane:
      if (!document.find(doc::parse_number<doc::PlaneNumber>(text))) return unknown_construction_plane_refusal(text);
      return std::nullopt;
    // The document is not asked, because base planes are not looked up in it: an id that parses as
    // one exists.
    case K::origin_plane:
      if (!sketch::parse_base_plane_id(text)) return unknown_base_plane_refusal(text);
      return std::nullopt;
    case K::construction_axis:
      if (!document.find(doc::parse_number<doc::AxisNumber>(text))) return unknown_construction_axis_refusal(text);
      return std::nullopt;
    case K::construction_point:
      if (!document.find(doc::parse_number<doc::PointNumber>(text))) return unknown_construction_point_refusal(text);
      return std::nullopt;
    case K::coordinate_system:
      if (!document.find(
          doc::parse_number<doc::CoordinateSystemNumber>(text))) return unknown_coordinate_system_refusal(text);
      return std::nullopt;
    case K::reference_mesh:
      if (document.find(doc::parse_number<doc::ReferenceMeshNumber>(text))) return std::nullopt;
      break;
    case K::canvas:
      if (document.find(doc::parse_number<doc::CanvasNumber>(text))) return std::nullopt;
      break;
    case K::component:
      if (document.find(doc::parse_number<doc::ComponentNumber>(text))) return std::nullopt;
      break;
    // Joints, like drawings, sheets and drawing views below, are found by a function that takes
    // the text itself, so no number is parsed here.
    case K::joint:
      if (doc::find_joint(document, text)) return std::nullopt;
      break;
    case K::rigid_group:
      if (document.find(doc::parse_number<doc::RigidGroupNumber>(text))) return std::nullopt;
      break;
    case K::explode_state:
      if (document.find(doc::parse_number<doc::ExplodeStateNumber>(text))) return std::nullopt;
      break;
    case K::section_state:
      if (document.find(doc::parse_number<doc::SectionStateNumber>(text))) return std::nullopt;
      break;
    case K::folder:
      if (document.find(doc::parse_number<doc::FolderNumber>(text))) return std::nullopt;
      break;
    case K::named_view:
      if (document.find(doc::parse_number<doc::NamedViewNumber>(text))) return std::nullopt;
      break;
    case K::timeline_group:
      if (document.find(doc::parse_number<doc::TimelineGroupNumber>(text))) return std::nullopt;
      break;
    case K::drawing:
      if (doc::find_drawing(document, text)) return std::nullopt;
      break;
    case K::sheet:
      if (doc::find_sheet(document, text)) return std::nullopt;
      break;
    case K::drawing_view:
      if (doc::find_drawing_view(document, text)) return std::nullopt;
      break;
    // No refusal for a kind this switch does not check. An empty answer therefore means that
    // nothing was found wrong, and is no proof that the entity exists.
    default:
      return std::nullopt;
  }
  // Reached only through a break, that is, when the lookup for the kind found nothing.
  return unknown_record_refusal(kind, text);
}

}  // namespace kelvo::bus
