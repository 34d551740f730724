/*
 * Copies the sketch's packed curve parameters into self-contained CurveGeometry records and
 * assembles them into the loops of a region. curve_geometry converts one curve, boundary_geometry
 * runs it along a boundary in step order, and profile_region_loops uses that for the outer loop
 * and then for each hole. The first failure ends the work, and the region comes back empty with
 * the reason in status.
 */
#include "sketch/region_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "sketch/curve_evaluation.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// Parameters hold the pole coordinates, then the weights, then the knots: 3 poles and 2 knots use
// entries 0 to 5, 6 to 8 and 9 to 10. The degree is tested before the cast, which would turn -1
// into a huge unsigned value.
bool spline_geometry(const SketchCurve& curve, CurveGeometry& out) {
  const std::size_t poles = spline_pole_count(curve);
  const std::size_t knots = spline_knot_count(curve);
  if (!curve.spline || poles < 2 || knots < 2 || curve.spline->degree < 0) return false;
  out.kind = CurveGeometryKind::spline;
  out.degree = static_cast<std::uint32_t>(curve.spline->degree);
  out.periodic = curve.spline->periodic;
  const auto first = curve.params.begin();
  out.poles.assign(first, first + static_cast<std::ptrdiff_t>(2 * poles));
  out.weights.assign(first + static_cast<std::ptrdiff_t>(2 * poles), first + static_cast<std::ptrdiff_t>(3 * poles));
  out.knots.assign(first + static_cast<std::ptrdiff_t>(3 * poles),
                   first + static_cast<std::ptrdiff_t>(3 * poles + knots));
  out.multiplicities = curve.spline->multiplicities;
  return true;
}

}  // namespace

bool curve_geometry(const SketchCurve& curve, bool forward, CurveGeometry& out) {
  out = CurveGeometry{};
  out.forward = forward;
  const std::vector<double>& p = curve.params;
  switch (curve.kind) {
    case CurveKind::line:
      if (p.size() < 4) return false;
      out.kind = CurveGeometryKind::line;
      out.start = {p[0], p[1]};
      out.end = {p[2], p[3]};
      return true;
    case CurveKind::circle:
      if (p.size() < 3) return false;
      out.kind = CurveGeometryKind::circle;
      out.center = {p[0], p[1]};
      out.radius = p[2];
      return true;
    case CurveKind::arc:
      if (p.size() < 5) return false;
      out.kind = CurveGeometryKind::arc;
      out.center = {p[0], p[1]};
      out.radius = p[2];
      out.start_angle = p[3];
      out.end_angle = p[4];
      return true;
    case CurveKind::ellipse: {
      if (p.size() < 5) return false;
      const EllipseParams e = ellipse_params(curve);
      out.kind = CurveGeometryKind::ellipse;
      out.center = {e.cx, e.cy};
      out.radius = e.major;
      out.minor_radius = e.minor;
      out.rotation = e.rotation;
      return true;
    }
    case CurveKind::spline:
      if (spline_geometry(curve, out)) return true;
      out = CurveGeometry{};
      out.forward = forward;
      return false;
    // Kinds without a record, points among them, are refused here, which is why project_onto
    // handles points before calling.
    default: return false;
  }
}

// Looks at the same numbers whatever the kind, so fields a kind does not use must be finite too;
// empty arrays pass.
bool curve_geometry_finite(const CurveGeometry& g) {
  const auto finite = [](double v) { return std::isfinite(v); };
  const double numbers[] = {g.start.x,  g.start.y, g.end.x,        g.end.y,    g.center.x,   g.center.y,
                            g.radius,   g.minor_radius, g.rotation, g.start_angle, g.end_angle};
  return std::all_of(std::begin(numbers), std::end(numbers), finite) &&
         std::all_of(g.poles.begin(), g.poles.end(), finite) && std::all_of(g.weights.begin(), g.weights.end(), finite) &&
         std::all_of(g.knots.begin(), g.knots.end(), finite);
}

// Appends as it goes: if the second of three steps fails, out already holds the first record, so
// the caller must drop it.
bool boundary_geometry(const Sketch& sketch, const std::vector<BoundaryStep>& steps, std::vector<CurveGeometry>& out) {
  for (const BoundaryStep& step : steps) {
    const SketchCurve* curve = sketch.find_curve(step.curve);
    CurveGeometry record;
    if (!curve || !curve_geometry(*curve, step.forward, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

SketchRegion profile_region_loops(const Sketch& sketch, const ProfileSet& set, const Profile& profile, int& status) {
  SketchRegion region;
  region.frame = sketch.support.frame;
  if (!boundary_geometry(sketch, profile.boundary, region.outer)) {
    status = kRegionCurveUnusable;
    return {};
  }
  for (const std::uint64_t hole : profile.holes) {
    const Profile* inner = nullptr;
    for (const Profile& candidate : set.profiles) {
      if (candidate.number == hole) {
        inner = &candidate;
        break;
      }
    }
    if (!inner) {
      status = kRegionHoleMissing;
      return {};
    }
    // Only the inner profile's own boundary is used; its holes are not followed. The reference
    // stays valid because nothing else is added to region.holes while it is in use.
    std::vector<CurveGeometry>& loop = region.holes.emplace_back();
    if (!boundary_geometry(sketch, inner->boundary, loop)) {
      status = kRegionCurveUnusable;
      return {};
    }
  }
  status = kRegionMade;
  return region;
}

}  // namespace kelvo::sketch
