/*
 * Resolves the ID text of a body corner, a sketch point or a construction point to a position in
 * space. plane_point_position and point_position look at the kind of the parsed ID and hand over
 * to corner_position or sketch_point_position. Those two work down from the ID to its owner to the
 * element, with a separate refusal for each step that fails. The position is assigned just before
 * a true return, so a caller's value is left alone on failure.
 */
#include "modelling/point_references.hpp"

#include <string>
#include <utility>
#include <vector>

#include "bus/command/record_lookups.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/naming_capture.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/topology_reference.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/sketch.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace point_references_detail {

constexpr Refusal point_curve_missing{ErrorCode::unknown_entity, "sketch.curve_exists",
                                      "No curve {point} exists in {sketch}.",
                                      "Call query.sketch for the curves that do."};
// The branch names must match what curve_kind_name returns. A kind without a branch still reads
// sensibly, because "other" prints the name itself.
constexpr Refusal point_curve_not_point{
    ErrorCode::invalid_argument, "sketch.plane_needs_point",
    "Curve {id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} "
    "spline {a spline} other {a {kind}}}, and a plane stands on a point.",
    "Draw a point where the plane goes \u2014 sketch.draw type \"point\" \u2014 and name that. A circle's centre is "
    "not an entity of its own, so it is not something a plane can hang on."};
constexpr Refusal corner_missing{
    ErrorCode::unknown_entity, "sketch.body_corner", "Body {body} has no corner {vertex}.",
    "query.vertices lists this body's live corner IDs \u2014 an edit retires the IDs of the corners it consumes, so "
    "the list is the answer, not a range."};
constexpr MessageTemplate corner_unreadable{"entity.unreadable_corner", "Could not read corner {corner}: {reason}"};
constexpr Refusal plane_point_wrong_kind{
    ErrorCode::invalid_argument, "sketch.point", "\"{id}\" is not a point.",
    "Each entry of points is a corner \u2014 \"vx:<body>.<vertex>\", e.g. \"vx:1.4\", from query.vertices \u2014 or a "
    "sketch point \u2014 \"cu:<sketch>.<curve>\", drawn with sketch.draw type \"point\"."};
constexpr MessageTemplate construction_point_unknown_hint{
    "entity.unknown_construction_point.hint_2",
    "query.tree lists this document's construction points; construct.point makes one at the centre of a round edge or "
    "a bore."};

// For refusals whose message and hint are separate templates instead of one Refusal constant, such
// as the shared unreadable-entity hint.
Outcome point_reference_refusal(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args,
                                std::vector<std::string> entities) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

// The owner's own id: "sk:2" for "cu:2.0", "bd:1" for "vx:1.4".
std::string point_owner_text(const doc::EntityId& id) { return doc::format_entity_id(*id.owner_id()); }

bool parses_as(const std::optional<doc::EntityId>& id, doc::EntityKind kind) { return id && id->kind == kind; }

}  // namespace point_references_detail

bool sketch_point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal) {
  using namespace point_references_detail;
  const std::string sent(text);
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // The text is listed as an entity only if it parsed as some ID. "bd:1" is the wrong kind but
  // still names something, so it is listed; "abc" is not.
  if (!parses_as(id, doc::EntityKind::sketch_curve)) {
    refusal = Outcome::failure(point_not_curve_id, {{"point", sent}},
                               id ? std::vector<std::string>{sent} : std::vector<std::string>{});
    return false;
  }
  // point_owner_text dereferences the owner without a check. That holds here because the kind test
  // above has let only a sketch curve through, and "cu:2.0" has the owner "sk:2".
  const std::string sketch_id = point_owner_text(*id);
  const sketch::Sketch* sketch = document.find(doc::parse_number<doc::SketchNumber>(sketch_id));
  if (!sketch) {
    refusal = unknown_owner_sketch_refusal(text, sketch_id);
    return false;
  }
  const sketch::SketchCurve* curve = sketch->find_curve(id->index);
  if (!curve) {
    refusal = Outcome::failure(point_curve_missing, {{"point", sent}, {"sketch", sketch_id}}, {sent});
    return false;
  }
  // A point curve with fewer than two parameters is turned away as well, before PointView reads a
  // 2D position from it.
  if (curve->kind != sketch::CurveKind::point || curve->params.size() < 2) {
    refusal = Outcome::failure(point_curve_not_point,
                               {{"id", sent}, {"kind", std::string(sketch::curve_kind_name(curve->kind))}}, {sent});
    return false;
  }
  // The curve's coordinates are local to its sketch. The support's frame carries them into model
  // space, so the same curve lands elsewhere if that frame changes.
  const Vec2 at = sketch::PointView{*curve}.at();
  position = feature::plane_point(sketch->support.frame, at.x, at.y);
  return true;
}

bool corner_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal) {
  using namespace point_references_detail;
  const std::string sent(text);
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // The refusal speaks of "points" and offers sketch points too, because this check shares its
  // wording with plane_point_position. Only vertex IDs get past it here.
  if (!parses_as(id, doc::EntityKind::vertex)) {
    refusal = Outcome::failure(plane_point_wrong_kind, {{"id", sent}},
                               id ? std::vector<std::string>{sent} : std::vector<std::string>{});
    return false;
  }
  const std::string body_id = point_owner_text(*id);
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    refusal = unknown_owner_body_refusal(text, body_id);
    return false;
  }
  std::uint64_t index = 0;
  const ReferenceResolution resolution =
      resolve_topology_reference(*body, naming::ElementKind::vertex, text, body_id, id->index, index, refusal);
  // On "refused" the resolver has already been given the refusal to fill, so it is passed on
  // untouched. This test comes before index is used, since index means something only for a
  // resolved reference.
  if (resolution == ReferenceResolution::refused) return false;
  const kernel::Solid* solid = body->find_brep_solid();
  // A body without a solid counts as having no corners, so every index fails the check below. That
  // check is also what guarantees solid is not null when kernel::vertices dereferences it. With 8
  // corners, index 7 passes and 8 is refused.
  const std::size_t corners = solid ? solid->shape.vertex_count() : 0;
  if (resolution == ReferenceResolution::not_found || index >= corners) {
    refusal = Outcome::failure(corner_missing, {{"body", body_id}, {"vertex", sent}}, {sent, body_id});
    return false;
  }
  kernel::KernelError error;
  const std::vector<kernel::VertexInfo> vertices = kernel::vertices(solid->shape, error);
  // The index is tested again, this time against the list actually read, because that is the
  // container it goes into. A short list is reported as an unreadable corner, not as a missing
  // one.
  if (error.reports_failure() || index >= vertices.size()) {
    refusal = point_reference_refusal(ErrorCode::invalid_argument, corner_unreadable, kEntityUnreadableHint,
                                      {{"corner", sent}, {"reason", kernel::kernel_error_message(error)}}, {sent});
    return false;
  }
  position = vertices[index].position;
  return true;
}

// Accepts corners and sketch points only. A construction point ID is refused here as the wrong
// kind, whereas point_position accepts it; choose between the two by what the argument may name.
bool plane_point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal) {
  using namespace point_references_detail;
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (parses_as(id, doc::EntityKind::vertex)) return corner_position(document, text, position, refusal);
  if (parses_as(id, doc::EntityKind::sketch_curve)) return sketch_point_position(document, text, position, refusal);
  const std::string sent(text);
  refusal = Outcome::failure(plane_point_wrong_kind, {{"id", sent}},
                             id ? std::vector<std::string>{sent} : std::vector<std::string>{});
  return false;
}

bool point_position(const doc::Document& document, std::string_view text, Vec3& position, Outcome& refusal) {
  using namespace point_references_detail;
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (parses_as(id, doc::EntityKind::vertex)) return corner_position(document, text, position, refusal);
  if (parses_as(id, doc::EntityKind::sketch_curve)) return sketch_point_position(document, text, position, refusal);
  // Whatever is neither a corner nor a sketch curve arrives here, including text that did not
  // parse as an ID. If the lookup finds nothing, it is reported as an unknown construction point,
  // and the text is listed as an entity either way.
  const doc::ConstructionPoint* point = document.find(doc::parse_number<doc::PointNumber>(text));
  if (!point) {
    const std::string sent(text);
    refusal = point_reference_refusal(ErrorCode::unknown_entity, unknown_construction_point_message,
                                      construction_point_unknown_hint, {{"id", sent}}, {sent});
    return false;
  }
  position = point->position;
  return true;
}

}  // namespace kelvo::bus
