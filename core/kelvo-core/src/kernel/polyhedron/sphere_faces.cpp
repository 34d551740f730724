/*
 * Carves a spherical face out of a solid ball: boxes standing for half-spaces trim the ball, notch
 * regions are subtracted, and the spherical face that is left is picked from the result.
 * sphere_piece makes the solid and cut_sphere_face takes its face and records the rims.
 * sphere_face_to_add runs last, on a face already built, and chooses between that face and a plain
 * latitude band before applying the record's reversal. Each step reports trouble by setting
 * `failure` and returning a null shape, so callers test for null before going on.
 */
#include "polyhedron/sphere_faces.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <utility>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSphereEdgeNotArc{
    "kernel.polyhedron_sphere_edge_not_arc",
    "Face {face} of {faces} has an edge that is not an arc of a circle on its sphere"};
constexpr MessageTemplate kSpherePointOnCut{
    "kernel.polyhedron_sphere_point_on_cutting_face",
    "Face {face} of {faces} has its own point on one of the flat faces that cut it"};
constexpr MessageTemplate kSphereNotCut{
    "kernel.polyhedron_sphere_not_cut_by_flat_faces",
    "Face {face} of {faces} could not be cut from its sphere by its flat faces"};
constexpr MessageTemplate kSphereCutAway{"kernel.polyhedron_sphere_cut_away_entirely",
                                         "Face {face} of {faces} is cut away entirely by its flat "
                                         "faces"};
constexpr MessageTemplate kSphereInPieces{
    "kernel.polyhedron_sphere_cut_into_pieces",
    "Face {face} of {faces} is cut into {pieces, plural, one {# piece} other {# pieces}} by its "
    "flat faces"};
constexpr MessageTemplate kSphereWrongSide{
    "kernel.polyhedron_sphere_cut_wrong_side",
    "Face {face} of {faces} was cut from its sphere on the wrong side of its flat faces"};
constexpr MessageTemplate kSphereNoExtent{"kernel.polyhedron_face_spherical_no_extent",
                                          "Face {face} of {faces} is a spherical face with no "
                                          "extent"};
constexpr MessageTemplate kSphereNotMade{
    "kernel.polyhedron_face_not_made_from_sphere",
    "Face {face} of {faces} could not be made from its sphere"};
// A cutting plane whose normal has already been turned toward the face's own point, so the side to
// keep is the positive one.
struct SpherePlane {
  gp_Pnt point;
  gp_Dir normal;
};

// A box on the normal's side of the plane through `base`, reaching `sideways` each way across
// the normal and `depth` along it.
TopoDS_Shape box_over_plane(const gp_Pnt& base, const gp_Dir& normal, double sideways,
                            double depth) {
  const gp_Ax2 on_plane(base, normal);
  // The box builder grows from a corner along positive directions, so the corner is moved back on
  // both axes to centre the square on `base`: with `sideways` 40 it runs from -40 to 40.
  const gp_Pnt corner = base.Translated(-sideways * gp_Vec(on_plane.XDirection()) -
                                        sideways * gp_Vec(on_plane.YDirection()));
  return BRepPrimAPI_MakeBox(gp_Ax2(corner, normal, on_plane.XDirection()), 2.0 * sideways,
                             2.0 * sideways, depth)
      .Shape();
}

// A notch plane's normal parallel or opposite to `normal` within 1e-9 rad, and `point` within
// 1e-7 of that plane: the arc belongs to a notch, not to a cutting flat face.
bool on_notch_plane(const SphereFace& sphere, const gp_Pnt& point, const gp_Dir& normal) {
  for (const std::vector<CutPlane>& notch : sphere.notches) {
    for (const CutPlane& plane : notch) {
      gp_Dir notch_normal;
      // sphere_piece passes over the same planes when it builds the notch region, so both places
      // agree on which planes count.
      if (!unit_direction(plane.normal, notch_normal)) continue;
      if (!notch_normal.IsParallel(normal, 1e-9)) continue;
      if (std::abs(gp_Vec(to_pnt(plane.point), point).Dot(gp_Vec(notch_normal))) <= 1e-7)
        return true;
    }
  }
  return false;
}

bool already_collected(const std::vector<SpherePlane>& planes, const gp_Pnt& point,
                       const gp_Dir& normal) {
  for (const SpherePlane& plane : planes) {
    // Opposite normals do not match here: both have been turned toward the own point, so two arcs
    // on one plane also agree in direction. Skipping repeats avoids intersecting with the same
    // half-space twice.
    if (plane.normal.Angle(normal) <= 1e-9 &&
        std::abs(gp_Vec(plane.point, point).Dot(gp_Vec(plane.normal))) <= 1e-9)
      return true;
  }
  return false;
}

}  // namespace

TopoDS_Shape sphere_piece(const SphereFace& sphere, FaceFailure& failure) {
  const gp_Pnt own = to_pnt(sphere.own_point);
  std::vector<SpherePlane> planes;
  for (const std::vector<LoopEdge>& loop : sphere.edges) {
    for (const LoopEdge& edge : loop) {
      gp_Dir normal;
      // The arc's axis and centre are what define the cutting plane, so a straight edge or an axis
      // without a direction gives nothing to cut with.
      if (!edge.curved || !unit_direction(edge.axis, normal)) {
        failure.set(kSphereEdgeNotArc);
        return {};
      }
      const gp_Pnt centre = to_pnt(edge.centre);
      // Signed distance of the own point from the arc's plane. Its sign decides which side is
      // kept, so a point within 1e-7 of the plane leaves no side to choose. At -3 the normal is
      // reversed and the point then lies 3 on the positive side.
      const double side = gp_Vec(centre, own).Dot(gp_Vec(normal));
      if (std::abs(side) <= 1e-7) {
        failure.set(kSpherePointOnCut);
        return {};
      }
      if (side < 0.0) normal.Reverse();
      // Arcs on notch planes are left out because a notch removes only the region where its planes
      // overlap; using one of them as a half-space would cut away too much.
      if (on_notch_plane(sphere, centre, normal) || already_collected(planes, centre, normal))
        continue;
      planes.push_back({centre, normal});
    }
  }
  const gp_Pnt centre = to_pnt(sphere.centre);
  TopoDS_Shape piece = BRepPrimAPI_MakeSphere(
                           gp_Ax2(centre, to_dir(sphere.axis), to_dir(sphere.seam)), sphere.radius)
                           .Shape();
  const double reach = 4.0 * sphere.radius;
  const auto not_cut = [&failure] {
    failure.set(kSphereNotCut);
    return TopoDS_Shape();
  };
  for (const SpherePlane& plane : planes) {
    const gp_Vec normal(plane.normal);
    // The box stands on the foot of the perpendicular from the sphere's centre, which keeps it
    // centred over the ball wherever the arc's centre lies. For radius 10 and a plane 6 from the
    // centre it is 80 wide and 86 deep, while the ball reaches at most 16 past the plane.
    const gp_Pnt foot = centre.Translated(gp_Vec(centre, plane.point).Dot(normal) * normal);
    const TopoDS_Shape box =
        box_over_plane(foot, plane.normal, reach, centre.Distance(foot) + 2.0 * reach);
    if (!common_of(piece, box, piece)) return not_cut();
  }
  // One notch is the intersection of its planes' positive sides. Each is built by itself and then
  // subtracted, so several notches remove their union.
  for (const std::vector<CutPlane>& notch : sphere.notches) {
    TopoDS_Shape region;
    for (const CutPlane& plane : notch) {
      gp_Dir normal;
      if (!unit_direction(plane.normal, normal)) continue;
      const gp_Pnt point = to_pnt(plane.point);
      // This box stands on the plane's recorded point, which may be well off to the side of the
      // ball, so that distance is added: 15 away at radius 10 gives 55 each way and a depth of
      // 110.
      const double sideways = centre.Distance(point) + reach;
      const TopoDS_Shape box = box_over_plane(point, normal, sideways, 2.0 * sideways);
      if (region.IsNull()) {
        region = box;
      } else if (!common_of(region, box, region)) {
        return not_cut();
      }
    }
    // A notch without a usable plane leaves the region null and removes nothing.
    if (!region.IsNull() && !cut_of(piece, region, piece)) return not_cut();
  }
  return piece;
}

TopoDS_Face cut_sphere_face(const SphereFace& sphere, std::vector<Seam>& seams,
                            FaceFailure& failure) {
  const TopoDS_Shape piece = sphere_piece(sphere, failure);
  if (piece.IsNull()) return {};
  TopoDS_Face face;
  std::uint64_t pieces = 0;
  for (TopExp_Explorer explorer(unified(piece), TopAbs_FACE); explorer.More(); explorer.Next()) {
    const TopoDS_Face& candidate = TopoDS::Face(explorer.Current());
    // The solid also has flat faces where it was cut; these are passed over, and exactly one
    // spherical face must remain.
    if (BRepAdaptor_Surface(candidate, Standard_True).GetType() == GeomAbs_Sphere) {
      face = candidate;
      ++pieces;
    }
  }
  if (pieces == 0) {
    failure.set(kSphereCutAway);
    return {};
  }
  if (pieces > 1) {
    failure.set(kSphereInPieces, {{"pieces", pieces}});
    return {};
  }
  // A face taken from a solid can carry either orientation. Setting it forward leaves the final
  // direction to the reversal in sphere_face_to_add alone.
  face.Orientation(TopAbs_FORWARD);
  const BRepClass_FaceClassifier classifier(face, to_pnt(sphere.own_point), 1e-7, Standard_False,
                                            0.1);
  // Only a point strictly inside passes; one on the face's boundary is refused too.
  if (classifier.State() != TopAbs_IN) {
    failure.set(kSphereWrongSide);
    return {};
  }
  append_closed_rims(face, false, seams);
  return face;
}

TopoDS_Face sphere_face_to_add(const SphereFace& sphere, bool in_crossing_group,
                               const TopoDS_Face& built, FaceFailure& failure) {
  const double lowest = std::max(sphere.lowest, -0.5 * M_PI);
  const double highest = std::min(sphere.highest, 0.5 * M_PI);
  // Latitudes are first clamped to the poles, so a range of -2 to 1 becomes about -1.571 to 1. The
  // negated comparisons also refuse NaN. Records with loops or in a group pass through this check
  // as well.
  if (!(sphere.radius > 0.0) || !(lowest < highest)) {
    failure.set(kSphereNoExtent);
    return {};
  }
  Handle(Geom_SphericalSurface) surface = new Geom_SphericalSurface(
      gp_Ax3(to_pnt(sphere.centre), to_dir(sphere.axis), to_dir(sphere.seam)), sphere.radius);
  TopoDS_Face face;
  if (in_crossing_group || !sphere.loops.empty()) {
    if (built.IsNull()) {
      failure.set(in_crossing_group ? kCrossingNotFused : kFaceNotCutFromSphere);
      return {};
    }
    face = built;
  } else {
    BRepBuilderAPI_MakeFace made(surface, 0.0, 2.0 * M_PI, lowest, highest, 1e-7);
    if (!made.IsDone()) {
      failure.set(kSphereNotMade);
      return {};
    }
    face = made.Face();
  }
  // Applied to built faces and bands alike, so a face passed in as `built` must not have been
  // turned for the record already.
  if (sphere.reversed) face.Reverse();
  return face;
}

}  // namespace kelvo::kernel
