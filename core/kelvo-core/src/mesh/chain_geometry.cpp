/*
 * Geometry for a chain of straight links laid between joints, and for the flat section that its
 * necks may carry. One group of functions takes the joint positions and gives the turn at each
 * joint, the plane the chain lies in, an up vector for each link and the distance between two
 * links. The other measures how far a section's outline reaches from a point and shifts the
 * section so that this point becomes its origin. They keep no state between calls; angles are in
 * radians, and links too short to have a direction get a fallback instead of a division by zero.
 */
#include "mesh/chain_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kelvo/messages.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace chain_geometry_detail {

using namespace vector_ops;

double angle_between(const Vec3& a, const Vec3& b) {
  const double la = length3(a), lb = length3(b);
  // A zero-length side has no direction, so the turn counts as none instead of dividing by zero.
  if (!(la > 0.0) || !(lb > 0.0)) return 0.0;
  // Rounding can push the cosine of two parallel vectors slightly past 1, where acos gives no
  // number; the clamp prevents that.
  return std::acos(std::clamp(dot3(a, b) / (la * lb), -1.0, 1.0));
}

// The part of `v` square to the unit direction `t`.
Vec3 square_to(const Vec3& v, const Vec3& t) { return sub3(v, scale3(t, dot3(v, t))); }

Vec2 on_circle(Vec2 centre, double radius, double angle) {
  return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// The greatest distance from the point to the curve, found in a different way for each kind.
double curve_reach(const CurveGeometry& curve, Vec2 point) {
  constexpr double two_pi = 2.0 * std::numbers::pi;
  switch (curve.kind) {
    case CurveGeometryKind::line:
      // Distance from a fixed point has no peak inside a straight segment, so one of the ends is
      // the farthest.
      return std::max(length2(sub2(curve.start, point)), length2(sub2(curve.end, point)));
    case CurveGeometryKind::circle:
      return length2(sub2(curve.center, point)) + curve.radius;
    case CurveGeometryKind::arc: {
      double reach = std::max(length2(sub2(on_circle(curve.center, curve.radius, curve.start_angle), point)),
                              length2(sub2(on_circle(curve.center, curve.radius, curve.end_angle), point)));
      // The circle's far point from `point` lies on the ray from it through the centre.
      double sweep = std::fmod(curve.end_angle - curve.start_angle, two_pi);
      // Brings the sweep into a single positive turn. From 270 to 90 degrees the difference is
      // -180, which becomes 180; equal angles become a full circle.
      if (sweep <= 0.0) sweep += two_pi;
      const double direction = std::atan2(curve.center.y - point.y, curve.center.x - point.x);
      double offset = std::fmod(direction - curve.start_angle, two_pi);
      if (offset < 0.0) offset += two_pi;
      // The far point counts only if its direction falls within the sweep. Otherwise the distance
      // falls away from it on both sides and the farther end, measured above, is the answer.
      if (sweep >= offset) reach = std::max(reach, length2(sub2(curve.center, point)) + curve.radius);
      return reach;
    }
    case CurveGeometryKind::ellipse: {
      constexpr int samples = 4096;
      const double c = std::cos(curve.rotation), s = std::sin(curve.rotation);
      double reach = 0.0;
      // The greatest distance is taken over even steps of the ellipse's parameter; each sample is
      // turned by the rotation before the centre is added.
      for (int k = 0; k < samples; ++k) {
        const double t = k * two_pi / samples;
        const double a = curve.radius * std::cos(t), b = curve.minor_radius * std::sin(t);
        reach = std::max(reach, length2(sub2({curve.center.x + a * c - b * s, curve.center.y + a * s + b * c}, point)));
      }
      return reach;
    }
    case CurveGeometryKind::spline: {
      double reach = 0.0;
      // Poles are stored flat as x, y pairs. A spline that stays within the hull of its poles
      // reaches no farther than the farthest pole, so this is an upper bound and can exceed the
      // curve's real reach.
      for (std::size_t at = 0; at + 1 < curve.poles.size(); at += 2) {
        reach = std::max(reach, length2(sub2({curve.poles[at], curve.poles[at + 1]}, point)));
      }
      return reach;
    }
  }
  return 0.0;
}

void move_curve(CurveGeometry& curve, Vec2 by) {
  // Only the kind's own points: the others stay zero, as the record keeps them.
  const auto move = [&](Vec2& p) { p = {p.x - by.x, p.y - by.y}; };
  switch (curve.kind) {
    case CurveGeometryKind::line:
      move(curve.start);
      move(curve.end);
      break;
    case CurveGeometryKind::circle:
    case CurveGeometryKind::arc:
    case CurveGeometryKind::ellipse:
      move(curve.center);
      break;
    case CurveGeometryKind::spline:
      for (std::size_t at = 0; at + 1 < curve.poles.size(); at += 2) {
        curve.poles[at] -= by.x;
        curve.poles[at + 1] -= by.y;
      }
      break;
  }
}

}  // namespace chain_geometry_detail

double joint_turn_angle(const std::vector<Vec3>& joints, std::size_t k) {
  using namespace chain_geometry_detail;
  // The first and last joints have a link on one side only and therefore no turn. A straight run
  // gives 0 and a square corner half of pi.
  if (k == 0 || k + 1 >= joints.size()) return 0.0;
  return angle_between(sub3(joints[k], joints[k - 1]), sub3(joints[k + 1], joints[k]));
}

// The joint where a ring closes is both the last and the first in the list, so the turn there is
// between the last link and the first one.
double ring_closing_turn_angle(const std::vector<Vec3>& joints) {
  using namespace chain_geometry_detail;
  const std::size_t n = joints.size();
  if (n < 3) return 0.0;
  return angle_between(sub3(joints[n - 1], joints[n - 2]), sub3(joints[1], joints[0]));
}

// Takes the preferred normal if it has a direction, then the sharpest corner, then any plane that
// holds the line. Afterwards it reports the first link that leans out of the plane.
ChainPlane fit_chain_plane(const std::vector<Vec3>& joints, const std::optional<Vec3>& preferred) {
  using namespace chain_geometry_detail;
  struct Direction {
    std::size_t link;
    Vec3 unit;
  };
  std::vector<Direction> directions;
  for (std::size_t i = 0; i + 1 < joints.size(); ++i) {
    const Vec3 unit = unit_vector_or_zero(sub3(joints[i + 1], joints[i]));
    // Links without a direction are skipped, but each entry keeps its own link number, so the
    // index reported later still refers to the joints as given.
    if (unit != Vec3{}) directions.push_back({i, unit});
  }
  ChainPlane plane;
  if (preferred && unit_vector_or_zero(*preferred) != Vec3{}) {
    plane.normal = unit_vector_or_zero(*preferred);
  } else {
    double widest = 1e-9;
    for (std::size_t k = 0; k + 1 < directions.size(); ++k) {
      const Vec3 turn = cross3(directions[k].unit, directions[k + 1].unit);
      // The cross product of two unit directions is as long as the sine of the turn, so the corner
      // nearest to square wins and gives the steadiest normal. Turns under about 1e-9 count as
      // straight.
      if (length3(turn) > widest) {
        widest = length3(turn);
        plane.normal = unit_vector_or_zero(turn);
      }
    }
    if (plane.normal == Vec3{}) {
      plane.normal = {0, 0, 1};
      if (!directions.empty()) {
        // A plane holding the line: the first of Z and X with a part square to it.
        for (const Vec3& candidate : {Vec3{0, 0, 1}, Vec3{1, 0, 0}}) {
          const Vec3 square = square_to(candidate, directions.front().unit);
          // For a chain along Z, the part of Z square to it is zero, so X becomes the normal.
          if (length3(square) > 1e-6) {
            plane.normal = unit_vector_or_zero(square);
            break;
          }
        }
      }
    }
  }
  for (const Direction& direction : directions) {
    // For unit vectors this is the sine of the link's angle out of the plane, which is why asin
    // below gives the lean.
    const double out = std::abs(dot3(direction.unit, plane.normal));
    if (out > 1e-6) {
      plane.index = direction.link;
      plane.leaves = true;
      plane.lean = std::asin(std::min(out, 1.0));
      break;
    }
  }
  return plane;
}

// Finds the closest points as fractions s and t along the two segments, then measures between
// them.
double segment_distance(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1) {
  using namespace chain_geometry_detail;
  const Vec3 d1 = sub3(a1, a0), d2 = sub3(b1, b0), w = sub3(a0, b0);
  const double l1 = dot3(d1, d1), l2 = dot3(d2, d2);
  // These are squared lengths, so 1e-18 means segments shorter than about 1e-9 are treated as
  // points. That keeps the divisions by l1 and l2 below away from zero.
  const bool point1 = l1 <= 1e-18, point2 = l2 <= 1e-18;
  double s = 0.0, t = 0.0;
  if (point1 && point2) return length3(w);
  if (point1) {
    t = std::clamp(dot3(w, d2) / l2, 0.0, 1.0);
  } else if (point2) {
    s = std::clamp(-dot3(w, d1) / l1, 0.0, 1.0);
  } else {
    const double b = dot3(d1, d2), denominator = l1 * l2 - b * b;
    // The denominator goes to zero for parallel segments, where many pairs are equally close; s =
    // 0 is taken and t follows from it.
    s = denominator > 1e-18 ? std::clamp((b * dot3(w, d2) - dot3(w, d1) * l2) / denominator, 0.0, 1.0) : 0.0;
    t = (b * s + dot3(w, d2)) / l2;
    // When t falls off an end it is held there and s is worked out again for that end. For
    // (0,0,0)-(2,0,0) and (3,1,0)-(3,4,0), t is negative, so t = 0 and s is clamped from 1.5 to 1,
    // giving the square root of 2.
    if (t < 0.0) {
      t = 0.0;
      s = std::clamp(-dot3(w, d1) / l1, 0.0, 1.0);
    } else if (t > 1.0) {
      t = 1.0;
      s = std::clamp((b - dot3(w, d1)) / l1, 0.0, 1.0);
    }
  }
  return length3(sub3(add3(a0, scale3(d1, s)), add3(b0, scale3(d2, t))));
}

// Gives one up vector per link. Each is the previous one with its part along the new link removed,
// so the frame follows the bends without sudden twists.
std::vector<Vec3> transport_up_vectors(const std::vector<Vec3>& joints, const Vec3& normal) {
  using namespace chain_geometry_detail;
  std::vector<Vec3> ups;
  for (std::size_t i = 0; i + 1 < joints.size(); ++i) {
    Vec3 t = unit_vector_or_zero(sub3(joints[i + 1], joints[i]));
    if (t == Vec3{}) t = {0, 0, 1};
    if (!ups.empty()) {
      const Vec3 carried = square_to(ups.back(), t);
      // If the new link runs along the previous up vector, nothing is left to carry and a fresh
      // one is chosen below, as for the first link.
      if (length3(carried) > 1e-6) {
        ups.push_back(unit_vector_or_zero(carried));
        continue;
      }
    }
    Vec3 up{0, 1, 0};
    for (const Vec3& candidate : {normal, Vec3{0, 0, 1}, Vec3{1, 0, 0}}) {
      const Vec3 square = square_to(candidate, t);
      if (length3(square) > 1e-6) {
        up = unit_vector_or_zero(square);
        break;
      }
    }
    ups.push_back(up);
  }
  return ups;
}

std::string degrees_text(double radians) {
  // Rounds to a tenth of a degree: 0.5 radians gives 28.6. Adding 0.0 turns a negative zero into a
  // plain one, so a tiny negative angle does not read as "-0".
  return format_number(std::round(radians * 180.0 / std::numbers::pi * 10.0) / 10.0 + 0.0);
}

double section_reach(const SketchRegion& region, Vec2 point) {
  double reach = 0.0;
  // The holes are not measured, as they lie inside the outline; an empty outline gives 0.
  for (const CurveGeometry& curve : region.outer) reach = std::max(reach, chain_geometry_detail::curve_reach(curve, point));
  return reach;
}

// The region is taken by value, so the caller's copy keeps its position unless it was moved in.
// Outline, holes and centroid have to shift together to stay in step.
SketchRegion recentre_region(SketchRegion region, Vec2 point) {
  using namespace chain_geometry_detail;
  for (CurveGeometry& curve : region.outer) move_curve(curve, point);
  for (std::vector<CurveGeometry>& hole : region.holes) {
    for (CurveGeometry& curve : hole) move_curve(curve, point);
  }
  region.centroid = {region.centroid.x - point.x, region.centroid.y - point.y};
  return region;
}

}  // namespace kelvo::mesh
