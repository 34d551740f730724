/*
 * Makes a round face by solid modelling: a cylinder or cone longer than the record is cut by large
 * boxes standing for half-spaces, and its side face is taken out. A probe point worked out from
 * the record alone then confirms that this is the expected piece and fixes which way it faces. A
 * null shape tells the caller that a step failed. Rims are appended only after a face has passed
 * its checks, so the seam retries can repeat the work without clearing anything.
 */
#include "polyhedron/round_face_cut.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

// The axis frame of a round face: unit axis, the seam made square to it, and the third direction.
struct RoundAxes {
  gp_Vec axis;
  gp_Vec x;
  gp_Vec y;
};

// gp_Ax2 squares the seam to the axis, so the seam may be slanted, but it raises an exception when
// the two are parallel. Sweep angles run right-handed about the axis, from x toward y.
RoundAxes round_axes(const RoundFace& round) {
  const gp_Ax2 frame(to_pnt(round.origin), to_dir(round.axis), to_dir(round.seam));
  return {gp_Vec(frame.Direction()), gp_Vec(frame.XDirection()), gp_Vec(frame.YDirection())};
}

// The result is signed and goes negative beyond a cone's point: radius 2 with slope -0.5 gives 0
// at height 4 and -1 at height 6.
double radius_at(const RoundFace& round, double height) { return round.radius + round.slope * height; }

// The stretch of the probe line base + s * along inside the half-space: narrows [low, high], or
// empties it when the line runs parallel to the plane outside it.
void clip_to_half_space(const CutPlane& plane, const gp_Pnt& base, const gp_Vec& along, double& low,
                        double& high, bool& empty) {
  const gp_Vec normal(to_xyz(plane.normal));
  // The line is inside where offset + s * rate is positive. With the plane 3 above the base and
  // its normal along a unit line, offset is -3 and rate is 1, so low rises to 3.
  const double rate = normal.Dot(along);
  const double offset = normal.Dot(gp_Vec(to_pnt(plane.point), base));
  // Dividing by so small a rate would give a meaningless bound; a line lying in the plane counts
  // as outside.
  if (std::abs(rate) <= 1e-7) {
    if (offset <= 0.0) empty = true;
    return;
  }
  if (rate > 0.0) {
    low = std::max(low, -offset / rate);
  } else {
    high = std::min(high, -offset / rate);
  }
}

}  // namespace

TopoDS_Shape half_space_box(const CutPlane& plane, double size) {
  gp_Dir normal;
  if (!unit_direction(plane.normal, normal)) return {};
  const gp_Pnt point = to_pnt(plane.point);
  const gp_Ax2 on_plane(point, normal);
  // The box grows from a corner, so the plane's point is moved back by size both ways: size 10
  // covers -10 to 10 across the plane and 0 to 20 along the normal.
  const gp_Pnt corner = point.Translated(-size * gp_Vec(on_plane.XDirection()) -
                                         size * gp_Vec(on_plane.YDirection()));
  return BRepPrimAPI_MakeBox(gp_Ax2(corner, normal, on_plane.XDirection()), 2.0 * size, 2.0 * size,
                             2.0 * size)
      .Shape();
}

Vec3 rotate_vector(const Vec3& vector, const Vec3& axis, double angle) {
  return to_vec3(gp_Vec(to_xyz(vector)).Rotated(gp_Ax1(gp_Pnt(), to_dir(axis)), angle));
}

TopoDS_Shape cut_round_solid(const RoundFace& round, FaceFailure& failure) {
  const bool has_extent = (round.radius > 0.0 || (round.radius == 0.0 && round.slope > 0.0)) &&
                          round.end > round.start && round.sweep > 0.0 &&
                          gp_Vec(to_xyz(round.axis)).Magnitude() > 1e-7 &&
                          gp_Vec(to_xyz(round.seam)).Magnitude() > 1e-7;
  if (!has_extent) {
    failure.set(kRoundNoExtent);
    return {};
  }
  const bool cone = round.slope != 0.0;
  const double start_radius = radius_at(round, round.start);
  const double end_radius = radius_at(round, round.end);
  const bool start_on_point = cone && std::abs(start_radius) <= 1e-7;
  const bool end_on_point = cone && std::abs(end_radius) <= 1e-7;
  // An end may sit on the point but not beyond it: radius 1 with slope -0.5 may end at height 2,
  // but at height 3 the radius is -0.5 and the face is refused.
  if (cone && ((start_on_point && end_on_point) || (!start_on_point && start_radius < 0.0) ||
               (!end_on_point && end_radius < 0.0))) {
    failure.set(kConeRunsToPoint);
    return {};
  }
  // Reaching past both ends lets the end planes cut cleanly through the side; toward a cone's
  // point the reach stops short of it.
  double before = round.radius + 1.0;
  double after = round.radius + 1.0;
  if (cone) {
    // For radius 1, slope 0.5 and start 0 the point is at height -2, so before shrinks from 2 to 1
    // and the solid begins with radius 0.5.
    const double point_height = -round.radius / round.slope;
    if (round.slope > 0.0) {
      before = start_on_point ? 0.0 : std::min(before, 0.5 * (round.start - point_height));
    } else {
      after = end_on_point ? 0.0 : std::min(after, 0.5 * (point_height - round.end));
    }
  }
  const double low = round.start - before;
  const double high = round.end + after;
  const RoundAxes axes = round_axes(round);
  const gp_Ax2 frame(to_pnt(round.origin).Translated(low * axes.axis), gp_Dir(axes.axis),
                     gp_Dir(axes.x));
  const double sweep = std::min(round.sweep, kFullTurn);
  const bool partial = sweep < kFullTurn;
  TopoDS_Shape solid;
  if (cone) {
    const auto clamped = [](double r) { return r <= 1e-7 ? 0.0 : r; };
    const double r_low = clamped(radius_at(round, low));
    const double r_high = clamped(radius_at(round, high));
    BRepPrimAPI_MakeCone made = partial
                                    ? BRepPrimAPI_MakeCone(frame, r_low, r_high, high - low, sweep)
                                    : BRepPrimAPI_MakeCone(frame, r_low, r_high, high - low);
    solid = made.Shape();
  } else {
    BRepPrimAPI_MakeCylinder made =
        partial ? BRepPrimAPI_MakeCylinder(frame, round.radius, high - low, sweep)
                : BRepPrimAPI_MakeCylinder(frame, round.radius, high - low);
    solid = made.Shape();
  }
  // The boxes act as half-spaces only while they cover the solid, so a plane's point has to lie
  // near it. A cylinder of radius 1 from 0 to 2 reaches from -2 to 4 and gets size 4 * (1 + 6) =
  // 28.
  const double size = 4.0 * (std::max(radius_at(round, low), radius_at(round, high)) + (high - low));
  const auto not_cut = [&failure] {
    failure.set(kRoundNotCut);
    return TopoDS_Shape();
  };
  for (const CutPlane& plane : round.end_planes) {
    const TopoDS_Shape box = half_space_box(plane, size);
    if (box.IsNull() || !common_of(solid, box, solid)) return not_cut();
  }
  for (const std::vector<CutPlane>& region : round.notches) {
    if (region.empty()) continue;
    // A notch is the intersection of its half-spaces, so the boxes are combined first; subtracting
    // them one at a time would remove their union.
    TopoDS_Shape cutter;
    for (const CutPlane& plane : region) {
      const TopoDS_Shape box = half_space_box(plane, size);
      if (box.IsNull()) return not_cut();
      if (cutter.IsNull()) {
        cutter = box;
      } else if (!common_of(cutter, box, cutter)) {
        return not_cut();
      }
    }
    if (!cut_of(solid, cutter, solid)) return not_cut();
  }
  return solid;
}

TopoDS_Face round_face(const RoundFace& round, std::vector<Seam>& rims, FaceFailure& failure) {
  const TopoDS_Shape solid = cut_round_solid(round, failure);
  if (solid.IsNull()) return {};
  const auto not_cut = [&failure] {
    failure.set(kRoundNotCut);
    return TopoDS_Face();
  };
  const GeomAbs_SurfaceType wanted = round.slope != 0.0 ? GeomAbs_Cone : GeomAbs_Cylinder;
  TopoDS_Face face;
  // No match means the cuts took the whole side away, more than one that they split it; both are
  // refused.
  int found = 0;
  for (TopExp_Explorer explorer(unified(solid), TopAbs_FACE); explorer.More(); explorer.Next()) {
    const TopoDS_Face& candidate = TopoDS::Face(explorer.Current());
    if (BRepAdaptor_Surface(candidate, Standard_True).GetType() == wanted) {
      face = candidate;
      ++found;
    }
  }
  if (found != 1) return not_cut();

  // A line along the surface half-way through the sweep, clipped to what the end planes keep and
  // moved off the notches, gives a point the face must hold and the way out from the axis.
  const RoundAxes axes = round_axes(round);
  const double half = 0.5 * std::min(round.sweep, kFullTurn);
  const gp_Vec mid = std::cos(half) * axes.x + std::sin(half) * axes.y;
  const gp_Pnt base = to_pnt(round.origin).Translated(round.radius * mid);
  // A step of s = 1 climbs one unit along the axis and slope units outwards, so s is a height
  // comparable with start and end, and the line stays on the surface.
  const gp_Vec along = axes.axis + round.slope * mid;
  double low = round.start;
  double high = round.end;
  bool empty = false;
  for (const CutPlane& plane : round.end_planes)
    clip_to_half_space(plane, base, along, low, high, empty);
  for (const std::vector<CutPlane>& region : round.notches) {
    double region_low = -std::numeric_limits<double>::infinity();
    double region_high = std::numeric_limits<double>::infinity();
    bool region_empty = false;
    for (const CutPlane& plane : region)
      clip_to_half_space(plane, base, along, region_low, region_high, region_empty);
    if (region_empty || region_low > region_high || region_low >= high || region_high <= low)
      continue;
    // Keep the larger piece the region leaves.
    if (region_low - low >= high - region_high) {
      high = region_low;
    } else {
      low = region_high;
    }
  }
  if (empty || low > high) return not_cut();
  const gp_Pnt probe = base.Translated(0.5 * (low + high) * along);
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  const gp_Pnt2d uv = ShapeAnalysis_Surface(surface).ValueOfUV(probe, 1e-7);
  gp_Pnt on_surface;
  gp_Vec along_u;
  gp_Vec along_v;
  surface->D1(uv.X(), uv.Y(), on_surface, along_u, along_v);
  // The orientation is set outright because the face arrives with the one it had in the solid. A
  // cone's normal is tilted against mid, but the sign of the dot product still tells outward from
  // inward.
  face.Orientation(along_u.Crossed(along_v).Dot(mid) < 0.0 ? TopAbs_REVERSED : TopAbs_FORWARD);
  const BRepClass_FaceClassifier classifier(face, probe, 1e-7, Standard_False, 0.1);
  if (classifier.State() != TopAbs_IN) return not_cut();
  append_closed_rims(face, true, rims);
  return face;
}

TopoDS_Face round_face_with_seam_retries(const RoundFace& round, std::vector<Seam>& rims,
                                         FaceFailure& failure) {
  FaceFailure first;
  TopoDS_Face face = round_face(round, rims, first);
  // Only a full turn qualifies: with a partial sweep the seam marks where the face begins, so
  // turning it would move the face.
  const bool turnable = round.sweep >= kFullTurn && gp_Vec(to_xyz(round.axis)).Magnitude() > 1e-7 &&
                        gp_Vec(to_xyz(round.seam)).Magnitude() > 1e-7;
  if (!face.IsNull() || !first.failed() || !turnable) {
    if (first.failed()) failure = std::move(first);
    return face;
  }
  for (int quarter = 1; quarter <= 3; ++quarter) {
    RoundFace turned = round;
    turned.seam = rotate_vector(round.seam, round.axis, quarter * 0.5 * M_PI);
    FaceFailure retry;
    face = round_face(turned, rims, retry);
    if (!face.IsNull()) {
      failure = FaceFailure();
      return face;
    }
  }
  failure = std::move(first);
  return {};
}

}  // namespace kelvo::kernel
