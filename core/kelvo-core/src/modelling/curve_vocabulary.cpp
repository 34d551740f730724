/*
 * Translates kernel 2D curves to and from the JSON records clients exchange, and measures curve
 * lists. Angles are radians in the kernel and degrees in the record, so curve2d_to_json and
 * curve2d_from_json each convert. Reading is lenient: a missing or mistyped number takes a
 * default, and a record is refused when it is no object or its type is missing or unknown.
 * curve2d_as_written repeats the write and read steps without building JSON, so a change to either
 * direction has to be made there too.
 */
#include "modelling/curve_vocabulary.hpp"

#include <cmath>

#include "modelling/sketch_references.hpp"
#include "document/body.hpp"
#include "kernel/flat_pattern.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::bus {
namespace curve_vocabulary_detail {

// The two factors are rounded separately, so multiplying by one and then the other can move an
// angle by its last bit. curve2d_as_written depends on using this same pair in the same order.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// A value of the wrong type counts as absent: {"radius": "5"} yields the fallback, not 5 and not
// an exception.
double number_or(const json& object, const char* key, double fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

Vec2 point_of(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_object()) return {};
  return {number_or(*found, "x", 0.0), number_or(*found, "y", 0.0)};
}

// The result is a reference, either into `object`, which must outlive its use, or to the static
// empty array, which is static so that it outlives the call.
const json& array_of(const json& object, const char* key) {
  static const json empty = json::array();
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? *found : empty;
}

json spline_to_json(const kernel::Curve2d& curve) {
  json poles = json::array();
  // Poles are stored flat as x, y, x, y. Testing i + 1 drops an unpaired last number, so five
  // numbers give two points, and it also holds for an empty list, where size() - 1 would wrap
  // around.
  for (std::size_t i = 0; i + 1 < curve.poles.size(); i += 2) poles.push_back(point2_to_json(curve.poles[i], curve.poles[i + 1]));
  return {{"type", "spline"},
          {"degree", curve.degree},
          {"controlPoints", std::move(poles)},
          {"weights", curve.weights},
          {"knots", curve.knots},
          {"multiplicities", curve.multiplicities},
          {"closed", curve.periodic}};
}

kernel::Curve2d spline_from_json(const json& value) {
  kernel::Curve2d curve;
  curve.kind = kernel::Curve2dKind::spline;
  const auto degree = value.find("degree");
  // Only a JSON unsigned integer is taken. A degree of -1 or 2.5 reads as 3, a cubic.
  curve.degree = degree != value.end() && degree->is_number_unsigned() ? degree->get<std::uint32_t>() : 3;
  const auto closed = value.find("closed");
  curve.periodic = closed != value.end() && closed->is_boolean() && closed->get<bool>();
  // A malformed pole becomes the origin instead of being skipped, so later poles keep their index
  // and stay paired with their weights.
  for (const json& pole : array_of(value, "controlPoints")) {
    curve.poles.push_back(pole.is_object() ? number_or(pole, "x", 0.0) : 0.0);
    curve.poles.push_back(pole.is_object() ? number_or(pole, "y", 0.0) : 0.0);
  }
  // Bad entries are replaced here too, which keeps the list lengths: 1 for a weight or
  // multiplicity, 0 for a knot.
  for (const json& weight : array_of(value, "weights")) curve.weights.push_back(weight.is_number() ? weight.get<double>() : 1.0);
  for (const json& knot : array_of(value, "knots")) curve.knots.push_back(knot.is_number() ? knot.get<double>() : 0.0);
  for (const json& m : array_of(value, "multiplicities")) {
    curve.multiplicities.push_back(m.is_number_integer() ? static_cast<std::int32_t>(m.get<std::int64_t>()) : 1);
  }
  return curve;
}

}  // namespace curve_vocabulary_detail

// With `mark_reversal` false the direction of the curve is left out of the record altogether.
json curve2d_to_json(const kernel::Curve2d& curve, bool mark_reversal) {
  using namespace curve_vocabulary_detail;
  json out;
  switch (curve.kind) {
    case kernel::Curve2dKind::line:
      out = {{"type", "line"}, {"start", point2_to_json(curve.start)}, {"end", point2_to_json(curve.end)}};
      break;
    case kernel::Curve2dKind::circle:
      out = {{"type", "circle"}, {"center", point2_to_json(curve.center)}, {"radius", curve.radius}};
      break;
    case kernel::Curve2dKind::arc:
      out = {{"type", "arc"},
             {"center", point2_to_json(curve.center)},
             {"radius", curve.radius},
             {"startAngle", curve.start_angle * kDegreesPerRadian},
             {"endAngle", curve.end_angle * kDegreesPerRadian}};
      break;
    case kernel::Curve2dKind::ellipse:
      out = {{"type", "ellipse"},
             {"center", point2_to_json(curve.center)},
             {"majorRadius", curve.radius},
             {"minorRadius", curve.minor_radius},
             {"rotation", curve.rotation * kDegreesPerRadian}};
      break;
    case kernel::Curve2dKind::spline: out = spline_to_json(curve); break;
  }
  // The key is written only for a reversed curve, so its absence means forward. curve2d_from_json
  // does not read it back.
  if (mark_reversal && !curve.forward) out["reversed"] = true;
  return out;
}

json curve2d_list_to_json(const std::vector<kernel::Curve2d>& curves) {
  json out = json::array();
  for (const kernel::Curve2d& curve : curves) out.push_back(curve2d_to_json(curve, true));
  return out;
}

// Returns nullopt when there is no usable type. Missing geometry is not refused: {"type":
// "circle"} alone gives a circle of radius 0, so callers that need a real curve must check its
// size themselves.
std::optional<kernel::Curve2d> curve2d_from_json(const json& value) {
  using namespace curve_vocabulary_detail;
  if (!value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  // get_ref throws on a type mismatch, so the is_string test above has to come first. The
  // reference points into `value`.
  const std::string& word = type->get_ref<const std::string&>();
  kernel::Curve2d curve;
  if (word == "line") {
    curve = line_geometry(point_of(value, "start"), point_of(value, "end"));
  } else if (word == "circle") {
    curve.kind = kernel::Curve2dKind::circle;
    curve.center = point_of(value, "center");
    curve.radius = number_or(value, "radius", 0.0);
  } else if (word == "arc") {
    curve = arc_geometry(point_of(value, "center"), number_or(value, "radius", 0.0),
                         number_or(value, "startAngle", 0.0) * kRadiansPerDegree,
                         number_or(value, "endAngle", 0.0) * kRadiansPerDegree, true);
  } else if (word == "ellipse") {
    curve.kind = kernel::Curve2dKind::ellipse;
    curve.center = point_of(value, "center");
    curve.radius = number_or(value, "majorRadius", 0.0);
    curve.minor_radius = number_or(value, "minorRadius", 0.0);
    curve.rotation = number_or(value, "rotation", 0.0) * kRadiansPerDegree;
  } else if (word == "spline") {
    curve = spline_from_json(value);
  } else {
    return std::nullopt;
  }
  return curve;
}

// Elements that cannot be read are skipped, so positions may shift: three elements with an unknown
// type in the middle give two curves, and the third lands at index 1. Anything but an array gives
// an empty list.
std::vector<kernel::Curve2d> curve2d_list_from_json(const json& value) {
  std::vector<kernel::Curve2d> curves;
  if (!value.is_array()) return curves;
  for (const json& element : value) {
    if (std::optional<kernel::Curve2d> curve = curve2d_from_json(element)) curves.push_back(std::move(*curve));
  }
  return curves;
}

// Gives the curve a client's record would turn back into, for comparing or computing with exactly
// what was written. The source's `forward` flag is not carried over, just as the reader ignores
// the reversal mark.
kernel::Curve2d curve2d_as_written(const kernel::Curve2d& curve) {
  using namespace curve_vocabulary_detail;
  // Each angle passes through degrees as the record's writer and reader pass it, which need not
  // give back the same last bit.
  const auto through_degrees = [](double radians) {
    const double degrees = radians * kDegreesPerRadian;
    return degrees * kRadiansPerDegree;
  };
  // Starts from defaults and copies only the fields the record holds for that kind, so stale
  // values in unrelated fields of `curve` do not come through.
  kernel::Curve2d written;
  switch (curve.kind) {
    case kernel::Curve2dKind::line: return line_geometry(curve.start, curve.end);
    case kernel::Curve2dKind::circle:
      written.kind = kernel::Curve2dKind::circle;
      written.center = curve.center;
      written.radius = curve.radius;
      return written;
    case kernel::Curve2dKind::arc:
      return arc_geometry(curve.center, curve.radius, through_degrees(curve.start_angle),
                          through_degrees(curve.end_angle), true);
    case kernel::Curve2dKind::ellipse:
      written.kind = kernel::Curve2dKind::ellipse;
      written.center = curve.center;
      written.radius = curve.radius;
      written.minor_radius = curve.minor_radius;
      written.rotation = through_degrees(curve.rotation);
      return written;
    // Removing size() % 2 numbers leaves what the pair loop in spline_to_json writes: of 7 pole
    // numbers, 6 remain.
    case kernel::Curve2dKind::spline:
      written.kind = kernel::Curve2dKind::spline;
      written.degree = curve.degree;
      written.periodic = curve.periodic;
      // The record holds whole points only.
      written.poles.assign(curve.poles.begin(),
                           curve.poles.end() - static_cast<std::ptrdiff_t>(curve.poles.size() % 2));
      written.weights = curve.weights;
      written.knots = curve.knots;
      written.multiplicities = curve.multiplicities;
      return written;
  }
  return written;
}

double curve2d_list_length(const std::vector<kernel::Curve2d>& curves) {
  double total = 0.0;
  for (const kernel::Curve2d& curve : curves) {
    double length = 0.0;
    // A curve that cannot be measured, or whose length is zero, negative, NaN or infinite, adds
    // nothing. Without the finite test one infinite length would swamp the whole total.
    if (sketch::curve_length(sketch::sketch_curve_from_edge(curve), length) && length > 0.0 && std::isfinite(length)) {
      total += length;
    }
  }
  return total;
}

// The pattern holds edge numbers, which mean something only within the body they were taken from,
// so `body` must be that body. Order and duplicates are kept.
json joined_edges_json(const doc::Body& body, const kernel::FlatPattern& pattern) {
  json ids = json::array();
  for (const std::uint64_t edge : pattern.joined_edges) ids.push_back(body.edge_id(edge));
  return ids;
}

}  // namespace kelvo::bus
