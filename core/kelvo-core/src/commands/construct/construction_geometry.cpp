/*
 * Turns the edge or face a call names into the point at its centre or middle, and builds the
 * replies that construction commands share. The two point functions check the kind of the id
 * first, then read the face or measure the edge on its body. They either write position and return
 * true, or fill refusal and return false with position untouched. The volume check looks at a
 * finished frame and answers only when it must refuse, while the reply helpers take the written
 * JSON by value, adjust it and wrap it as a success.
 */
#include "construction_geometry.hpp"

#include <optional>
#include <utility>

#include "kelvo/entity_id.hpp"
#include "modelling/edge_positions.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace construction_geometry_detail {

constexpr Refusal centre_not_round_entity{
    ErrorCode::invalid_argument, "sketch.round_edge_face", "\"{entity}\" is not a round edge or a face.",
    "entity is an edge \u2014 \"eg:<body>.<edge>\", e.g. \"eg:1.3\", from query.edges \u2014 or a face \u2014 "
    "\"fc:<body>.<face>\", e.g. \"fc:1.2\", from query.tree at depth 3."};
// The two round-entity refusals share one hint text under two ids.
constexpr const char* kRoundCentreHintText =
    "A construction point at a centre needs a round edge or a cylindrical face \u2014 a bore's rim, a boss's, or the "
    "bore itself.";
constexpr MessageTemplate centre_edge_not_round{
    "sketch.point_centre_edge_not_round",
    "Edge {edge} is {curve, select, line {a line} circle {a circle} ellipse {an ellipse} bspline {a bspline} other {an "
    "other}}."};
constexpr MessageTemplate centre_edge_not_round_hint{"sketch.point_centre_edge_not_round.hint", kRoundCentreHintText};
constexpr MessageTemplate centre_face_not_round{"sketch.point_center_needs_round", "Face {face} is {surface}."};
constexpr MessageTemplate centre_face_not_round_hint{"sketch.point_center_needs_round.hint", kRoundCentreHintText};
constexpr Refusal middle_not_edge{
    ErrorCode::invalid_argument, "sketch.edge", "\"{entity}\" is not an edge.",
    "A construction point of type midpoint needs an edge - \"eg:<body>.<edge>\", e.g. \"eg:1.3\", from query.edges. A "
    "face has no middle; for the axis of a cylindrical face use construct.axis, and for the centre of a round one use "
    "construct.point type center."};
constexpr Refusal middle_of_closed{
    ErrorCode::invalid_argument, "sketch.edge_closed_middle", "Edge {entity} is closed, so it has no middle.",
    "Half the length along a closed edge is measured from its seam, which is a fact about how the body was built rather "
    "than about the part. For a round closed edge use construct.point type center, which answers the centre of the "
    "circle it lies on."};
constexpr Refusal middle_unmeasured{ErrorCode::invalid_argument, "sketch.measure_middle_edge",
                                    "Could not measure the middle of edge {entity}.",
                                    "Call query.edges to check the edge is still there."};

// Joins a message and a hint that are separate templates, which lets the edge and face refusals
// share one hint text while each keeps its own id.
Outcome refuse_construction_entity(const MessageTemplate& message, const MessageTemplate& hint, json args,
                                   std::vector<std::string> entities) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)));
}

// The edge measured on its body's exact shape, or the refusal of the lookup or the measurement.
std::optional<kernel::EdgeMeasure> measured_construction_edge(const doc::Document& document, std::string_view text,
                                                              Outcome& refusal) {
  const doc::Body* body = nullptr;
  std::uint64_t index = 0;
  if (!lookup_body_edge(document, text, body, index, refusal)) return std::nullopt;
  kernel::KernelError error;
  // Failure is reported through error and not through the returned measure, so error has to be
  // tested before any field of the measure is used.
  kernel::EdgeMeasure measured = kernel::measure_edge(body->brep_solid().shape, index, error);
  if (error.reports_failure()) {
    refusal = unreadable_edge_refusal(text, error);
    return std::nullopt;
  }
  return measured;
}

// Answers for spheres and cylinders. A face of another kind is refused even if it has an axis,
// because the surface kind is tested as well.
bool centre_of_round_face(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal) {
  kernel::Face face;
  if (!read_face_argument(document, text, face, refusal)) return false;
  if (face.has_sphere) {
    position = face.sphere_centre;
    return true;
  }
  if (face.surface == "cylinder" && face.has_axis) {
    // The axis point is taken as the face reports it; nothing here moves it to the middle of the
    // cylinder's length.
    position = face.axis_point;
    return true;
  }
  const std::string id(text);
  refusal = refuse_construction_entity(centre_face_not_round, centre_face_not_round_hint,
                                       {{"face", id}, {"surface", surface_kind_message(face)}}, {id});
  return false;
}

}  // namespace construction_geometry_detail

// The text is named as an entity when it is an id of some kind, so the client can point at what it sent.
bool centre_point_of_entity(const doc::Document& document, const SentId& entity, Vec3& position, Outcome& refusal) {
  using namespace construction_geometry_detail;
  const std::string& text = entity.text;
  const std::optional<doc::EntityId>& id = entity.id;
  if (id && id->kind == doc::EntityKind::face) return centre_of_round_face(document, text, position, refusal);
  // Catches both a text that is no id at all and an id of another kind, such as a vertex. The flag
  // passed to id_entities tells the two apart, so only a real id is named as an entity.
  if (!id || id->kind != doc::EntityKind::edge) {
    refusal = Outcome::failure(centre_not_round_entity, {{"entity", text}}, id_entities(text, id.has_value()));
    return false;
  }
  const std::optional<kernel::EdgeMeasure> edge = measured_construction_edge(document, text, refusal);
  if (!edge) return false;
  // Whether the edge is closed is not asked, so an arc answers with the centre of the circle it
  // lies on. has_centre must hold too, because the centre is read straight after.
  if ((edge->curve == "circle" || edge->curve == "ellipse") && edge->has_centre) {
    position = edge->centre;
    return true;
  }
  refusal = refuse_construction_entity(centre_edge_not_round, centre_edge_not_round_hint,
                                       {{"edge", std::string(text)}, {"curve", edge->curve}}, {std::string(text)});
  return false;
}

bool midpoint_of_edge(const doc::Document& document, const SentId& entity, Vec3& position, Outcome& refusal) {
  using namespace construction_geometry_detail;
  const std::string& text = entity.text;
  const std::optional<doc::EntityId>& id = entity.id;
  if (!id || id->kind != doc::EntityKind::edge) {
    refusal = Outcome::failure(middle_not_edge, {{"entity", text}}, id_entities(text, id.has_value()));
    return false;
  }
  const std::optional<kernel::EdgeMeasure> edge = measured_construction_edge(document, text, refusal);
  if (!edge) return false;
  // Tested before has_midpoint, so a closed edge is told why it has no middle even when the
  // measurement did produce a midpoint.
  if (edge->closed) {
    refusal = Outcome::failure(middle_of_closed, {{"entity", text}}, {text});
    return false;
  }
  if (!edge->has_midpoint) {
    refusal = Outcome::failure(middle_unmeasured, {{"entity", text}}, {text});
    return false;
  }
  position = edge->midpoint;
  return true;
}

// An empty answer means the plane may stay. Only the origin is tested, not the directions, so the
// frame must be fully built before the call. Offsets add up: each step may be small while the last
// origin lies outside.
std::optional<Outcome> refuse_plane_outside_volume(const PlaneFrame& frame) {
  static constexpr MessageTemplate message{"construction.plane_outside_modelling_volume",
                                           "A plane that far out is outside the modelling volume."};
  static constexpr MessageTemplate hint{
      "construction.plane_outside_modelling_volume.hint",
      "Keep its origin within {maximum} mm of the document's origin on every axis; an offset counts from its base "
      "plane, so offsets of offsets add up."};
  if (within_modelling_volume(frame.origin)) return std::nullopt;
  return Outcome::failure(
      make_error(ErrorCode::invalid_argument, message, hint, {{"maximum", modelling_limit_text()}}));
}

// A preview creates nothing, so id and name are set to null, replacing whatever the description
// held. The keys stay in the reply, which keeps its shape the same as a created one, and no event
// is sent.
Outcome preview_reply(json written, const char* id_field) {
  written[id_field] = nullptr;
  written["name"] = nullptr;
  return Outcome::success(std::move(written));
}

// The id is copied into the payload before written is moved into the reply; building the payload
// afterwards would read a moved-from value. The event carries the id alone, under the same key as
// the reply.
Outcome created_reply(json written, const char* id_field, std::string event_type) {
  json payload = {{id_field, written[id_field]}};
  return Outcome::success(std::move(written), {Event{std::move(event_type), std::move(payload)}});
}

// Visibility comes in as an argument and overwrites any visible key already in the description.
Outcome queried_reply(json written, bool visible) {
  written["visible"] = visible;
  written["units"] = "mm";
  return Outcome::success(std::move(written));
}

}  // namespace kelvo::bus
