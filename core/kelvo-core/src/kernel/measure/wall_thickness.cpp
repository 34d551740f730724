#include "kernel/wall_thickness.hpp"

#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Lin.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr int kWallSteps = 24;  // 25 samples a side, both ends of the range included
constexpr double kWallTolerance = 1e-7;
constexpr double kWallRayEnd = 2e100;
constexpr double kGrazingCosine = 1e-6;

// The largest tolerance the face and its boundary carry: a hit closer than ten times this may be
// the face itself.
double face_tolerance(const TopoDS_Face& face) {
  double tolerance = BRep_Tool::Tolerance(face);
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(edges.Current())));
  }
  for (TopExp_Explorer vertices(face, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
    tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(vertices.Current())));
  }
  return tolerance;
}

// A hit the ray passes through rather than ends at: tangent, or on a surface it barely crosses.
bool proper_hit(const IntCurvesFace_ShapeIntersector& intersector, int hit, const gp_Dir& ray) {
  if (intersector.Transition(hit) == IntCurveSurface_Tangent) return false;
  TopLoc_Location location;
  const Handle(Geom_Surface)& surface = BRep_Tool::Surface(intersector.Face(hit), location);
  if (surface.IsNull()) return false;
  GeomLProp_SLProps props(surface, intersector.UParameter(hit), intersector.VParameter(hit), 1,
                                kWallTolerance);
  if (!props.IsNormalDefined()) return false;
  // Only the angle to the ray counts, so the sign a mirroring location gives the normal does not.
  gp_Dir normal = props.Normal();
  if (!location.IsIdentity()) normal.Transform(location.Transformation());
  return std::abs(normal.Dot(ray)) >= kGrazingCosine;
}

// The nearest proper hit beyond the guard, or infinity.
double nearest_proper_hit(IntCurvesFace_ShapeIntersector& intersector, const gp_Lin& ray,
                          double guard) {
  double nearest = std::numeric_limits<double>::infinity();
  intersector.Perform(ray, kWallTolerance, kWallRayEnd);
  if (!intersector.IsDone()) return nearest;
  for (int hit = 1; hit <= intersector.NbPnt(); ++hit) {
    const double distance = intersector.WParameter(hit);
    if (!std::isfinite(distance) || distance <= guard || distance >= nearest) continue;
    if (proper_hit(intersector, hit, ray.Direction())) nearest = distance;
  }
  return nearest;
}

FaceWallThickness face_wall(IntCurvesFace_ShapeIntersector& intersector, const TopoDS_Face& face) {
  FaceWallThickness wall;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return wall;
  double umin = 0.0;
  double umax = 0.0;
  double vmin = 0.0;
  double vmax = 0.0;
  BRepTools::UVBounds(face, umin, umax, vmin, vmax);
  if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(vmin) || !std::isfinite(vmax)) {
    return wall;
  }
  BRepTopAdaptor_FClass2d classifier(face, kWallTolerance);
  GeomLProp_SLProps props(surface, 1, kWallTolerance);
  const double guard = std::max(10.0 * face_tolerance(face), 1e-5);
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kWallSteps; ++i) {
    const double u = umin + (umax - umin) * i / kWallSteps;
    for (int j = 0; j <= kWallSteps; ++j) {
      const double v = vmin + (vmax - vmin) * j / kWallSteps;
      // Boundary points and points the classifier cannot place still measure.
      if (classifier.Perform(gp_Pnt2d(u, v), Standard_True) == TopAbs_OUT) continue;
      props.SetParameters(u, v);
      if (!props.IsNormalDefined()) continue;
      gp_Dir outward = props.Normal();
      if (reversed) outward.Reverse();
      const double distance = nearest_proper_hit(intersector, gp_Lin(props.Value(), outward.Reversed()), guard);
      if (!std::isfinite(distance)) continue;
      lowest = std::min(lowest, distance);
      highest = std::max(highest, distance);
    }
  }
  if (std::isfinite(lowest)) wall = {lowest, highest, true};
  return wall;
}

}  // namespace

std::vector<FaceWallThickness> face_wall_thickness(const Shape& body) {
  if (!body) return {};
  const Shape::Impl& impl = *body.impl();
  std::vector<FaceWallThickness> walls(impl.faces.size());
  if (!TopExp_Explorer(impl.shape, TopAbs_SOLID).More()) return walls;
  IntCurvesFace_ShapeIntersector intersector;
  intersector.Load(impl.shape, kWallTolerance);
  for (std::size_t f = 0; f < impl.faces.size(); ++f) walls[f] = face_wall(intersector, impl.faces[f]);
  return walls;
}

}  // namespace kelvo::kernel
