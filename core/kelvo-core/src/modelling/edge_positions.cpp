/*
 * Turns an id in text into a place and a direction in model space. point_along_curve parses the
 * id, then sends body edges to the kernel shape and sketch curves to the sketch's own 2-D
 * geometry, lifted through the plane frame of that sketch. resolve_edge_axis instead measures a
 * straight edge from the two ends of its polyline. The functions that return bool fill the refusal
 * before returning false, and their geometry outputs may be read only after true, since some are
 * written before the last check.
 */
#include "modelling/edge_positions.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/sketch.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace edge_positions_detail {

// Below this an edge or curve has no length to walk and a line no direction.
constexpr double kShortestWalkable = 1e-7;

constexpr Refusal edge_unwalkable{ErrorCode::invalid_argument, "sketch.along_curve_edge_unwalkable",
                                  "Could not find the place {fraction} of the way along edge {edge}: {reason}",
                                  "Pick another edge, or another fraction between 0 and 1."};
constexpr Refusal along_no_such_curve{ErrorCode::unknown_entity, "sketch.along_curve_no_such_curve",
                                      "No curve {curve} exists in {sketch}.",
                                      "Call query.sketch for the curves that do."};
// The select picks its wording by the kind argument, so its labels must match what curve_kind_name
// returns; a kind with no label of its own falls to the last branch, which prints the raw name.
constexpr Refusal curve_no_length{
    ErrorCode::invalid_argument, "sketch.along_curve_no_length",
    "Curve {curve} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} "
    "spline {a spline} other {a {kind}}} with no length, so there is nothing to stand square to.",
    "Pick a line, an arc, a circle, an ellipse or a spline - a curve with some length to it."};
constexpr Refusal curve_no_direction{
    ErrorCode::invalid_argument, "sketch.along_curve_no_direction",
    "Curve {curve} has no direction {fraction} of the way along it.",
    "Pick another fraction - a curve that stops or turns back on itself has no way to face at that place."};
constexpr Refusal not_a_curve{
    ErrorCode::invalid_argument, "sketch.along_curve_not_curve", "\"{curve}\" is neither an edge nor a sketch curve.",
    "Pass an edge, \"eg:<body>.<edge>\" (query.edges lists a body's), or a sketch curve, \"cu:<sketch>.<curve>\" "
    "(query.sketch lists a sketch's)."};
constexpr Refusal edge_not_straight{
    ErrorCode::invalid_argument, "sketch.support_edge_not_straight",
    "Edge {edge} is {curve, select, line {a line} circle {a circle} ellipse {an ellipse} bspline {a bspline} other {an "
    "other}}.",
    "Only a straight edge names a line; pick one whose curve is \"line\" in query.edges."};
constexpr Refusal edge_no_polyline{
    ErrorCode::invalid_argument, "sketch.edge_polyline_measure", "Edge {edge} has no polyline to measure.",
    "Re-query it with query.edges; a body with no triangulation has no edges to swing about."};
constexpr Refusal edge_too_short{ErrorCode::invalid_argument, "sketch.edge_shorter_tolerance_gives",
                                 "Edge {edge} is shorter than the tolerance, so it gives no direction to swing "
                                 "about.",
                                 "Pick a longer edge."};

Outcome refuse_along(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args,
                     std::vector<std::string> entities) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

// The index comes back from lookup_body_edge already checked against the shape's edge count. The
// fraction goes to the kernel as given, so a bad one shows up as a kernel error, whose message
// becomes the reason in the refusal.
bool point_along_body_edge(const doc::Document& document, std::string_view text, double fraction, Vec3& place,
                           Vec3& tangent, Outcome& refusal) {
  const doc::Body* body = nullptr;
  std::uint64_t index = 0;
  if (!lookup_body_edge(document, text, body, index, refusal)) return false;
  kernel::KernelError error;
  if (body->brep_solid().shape.point_along_edge(index, fraction, place, tangent, error)) return true;
  const std::string edge(text);
  // The fraction as its shortest exact text: the messages render whole numbers only.
  json args = {{"edge", edge}, {"fraction", format_number(fraction)}, {"reason", kernel::kernel_error_message(error)}};
  refusal = Outcome::failure(edge_unwalkable, std::move(args), {edge});
  return false;
}

// Reads id.owner without testing it, so the caller must have made sure it is set, as
// point_along_curve does before calling.
bool point_along_sketch_curve(const doc::Document& document, std::string_view text, const doc::EntityId& id,
                              double fraction, Vec3& place, Vec3& tangent, Outcome& refusal) {
  const std::string curve_text(text);
  const std::string sketch_text = doc::format_entity_id(*id.owner_id());
  const sketch::Sketch* sketch = document.find(doc::SketchNumber{*id.owner});
  if (!sketch) {
    refusal = unknown_owner_sketch_refusal(text, sketch_text);
    return false;
  }
  const sketch::SketchCurve* curve = sketch->find_curve(id.index);
  if (!curve) {
    refusal = Outcome::failure(along_no_such_curve, {{"curve", curve_text}, {"sketch", sketch_text}}, {curve_text});
    return false;
  }
  double length = 0.0;
  // A point is turned away by kind, before its length is asked for. The negated comparison refuses
  // a NaN length as well as one at or below the limit, which a plain "length <= limit" would let
  // through.
  if (curve->kind == sketch::CurveKind::point || !sketch::curve_length(*curve, length) ||
      !(length > kShortestWalkable)) {
    refusal = Outcome::failure(curve_no_length,
                               {{"curve", curve_text}, {"kind", std::string(sketch::curve_kind_name(curve->kind))}},
                               {curve_text});
    return false;
  }
  // The fraction becomes a distance along the curve: 0.25 of a curve 40 long asks for the point at
  // 10. Finite fractions outside 0 to 1 are not stopped here but handed on to
  // curve_point_at_length.
  sketch::PointAndTangent at;
  // A fraction that is no number would wrap round a closed curve to no place at all.
  if (!std::isfinite(fraction) || !sketch::curve_point_at_length(*curve, fraction * length, at)) {
    refusal = Outcome::failure(curve_no_direction, {{"curve", curve_text}, {"fraction", format_number(fraction)}},
                               {curve_text});
    return false;
  }
  // The sketch works in plane coordinates, so both results are carried into model space by the
  // support's frame. The tangent is a direction and is built from the two axes alone; bringing in
  // the frame's origin would bend it.
  const PlaneFrame& frame = sketch->support.frame;
  place = feature::plane_point(frame, at.x, at.y);
  tangent = feature::point_in_frame(frame.x_axis, at.tx, frame.y_axis, at.ty);
  return true;
}

}  // namespace edge_positions_detail

bool point_along_curve(const doc::Document& document, std::string_view curve, double fraction, Vec3& place,
                       Vec3& tangent, Outcome& refusal) {
  using namespace edge_positions_detail;
  const std::optional<doc::EntityId> id = doc::parse_entity_id(curve);
  if (id && id->kind == doc::EntityKind::edge) {
    return point_along_body_edge(document, curve, fraction, place, tangent, refusal);
  }
  // The owner test guards the dereferences in point_along_sketch_curve; a curve id with no owner
  // drops through to the refusal below.
  if (id && id->kind == doc::EntityKind::sketch_curve && id->owner) {
    return point_along_sketch_curve(document, curve, *id, fraction, place, tangent, refusal);
  }
  std::vector<std::string> entities;
  // Only text that parsed as an id is listed among the refusal's entities. A face id such as
  // "fc:1.5" is listed, while a stray word appears in the message alone.
  if (id) entities.emplace_back(curve);
  refusal = Outcome::failure(not_a_curve, {{"curve", std::string(curve)}}, std::move(entities));
  return false;
}

Outcome unreadable_edge_refusal(std::string_view edge, const kernel::KernelError& failure) {
  using namespace edge_positions_detail;
  const std::string text(edge);
  return refuse_along(ErrorCode::invalid_argument, kEntityUnreadableEdge, kEntityUnreadableHint,
                      {{"edge", text}, {"reason", kernel::kernel_error_message(failure)}}, {text});
}

// The vector runs from the first point of the edge to its last and keeps the edge's full length,
// so a caller needing a unit direction must normalise it.
bool resolve_edge_axis(const doc::Document& document, std::string_view edge, Vec3& start, Vec3& vector,
                       Outcome& refusal) {
  using namespace edge_positions_detail;
  const doc::Body* body = nullptr;
  std::uint64_t index = 0;
  if (!lookup_body_edge(document, edge, body, index, refusal)) return false;
  const std::string text(edge);
  kernel::KernelError error;
  // Polylines are made for the whole shape and the wanted one is picked by position, so this costs
  // more than one edge's worth of work on a large body.
  const std::vector<kernel::EdgePolyline> polylines =
      kernel::edge_polylines(body->brep_solid().shape, static_cast<std::int32_t>(body->segments), error);
  // The size check must come before the indexing below; a list too short for the index gets the
  // same refusal as a kernel failure.
  if (error.reports_failure() || index >= polylines.size()) {
    refusal = unreadable_edge_refusal(edge, error);
    return false;
  }
  const kernel::EdgePolyline& polyline = polylines[index];
  if (polyline.curve != "line") {
    refusal = Outcome::failure(edge_not_straight, {{"edge", text}, {"curve", polyline.curve}}, {text});
    return false;
  }
  // Points lie flat as x, y, z triples, so six numbers are the two points needed for a direction.
  const std::vector<double>& p = polyline.points;
  if (p.size() < 6) {
    refusal = Outcome::failure(edge_no_polyline, {{"edge", text}}, {text});
    return false;
  }
  // Index of the last point's x. With three points there are 9 numbers, last is 6, and the end
  // point is read from 6, 7 and 8.
  const std::size_t last = p.size() - 3;
  start = {p[0], p[1], p[2]};
  vector = {p[last] - p[0], p[last + 1] - p[1], p[last + 2] - p[2]};
  // start and vector are already written here, so they hold values even when the edge is refused
  // as too short. A NaN length is refused too.
  if (!(std::hypot(vector.x, vector.y, vector.z) > kShortestWalkable)) {
    refusal = Outcome::failure(edge_too_short, {{"edge", text}}, {text});
    return false;
  }
  return true;
}

}  // namespace kelvo::bus
