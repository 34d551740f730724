#include "kernel/wall_thickness.hpp"

#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Lin.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/face_rays.hpp"
#include "measure/wall_rays.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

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
bool proper_hit(const FaceRayCaster::Hit& hit, const TopoDS_Face& face, const gp_Dir& ray) {
  if (hit.transition == IntCurveSurface_Tangent) return false;
  TopLoc_Location location;
  const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
  if (surface.IsNull()) return false;
  GeomLProp_SLProps props(surface, hit.u, hit.v, 1, kWallTolerance);
  if (!props.IsNormalDefined()) return false;
  // Only the angle to the ray counts, so the sign a mirroring location gives the normal does not.
  gp_Dir normal = props.Normal();
  if (!location.IsIdentity()) normal.Transform(location.Transformation());
  return std::abs(normal.Dot(ray)) >= kGrazingCosine;
}

// The nearest proper hit beyond the guard, or infinity.
double nearest_proper_hit(FaceRayCaster& caster, const std::vector<TopoDS_Face>& faces, const gp_Lin& ray,
                          double guard) {
  return caster.nearest(ray, kWallTolerance, kWallRayEnd, [&](const FaceRayCaster::Hit& hit) {
    return std::isfinite(hit.w) && hit.w > guard && proper_hit(hit, faces[hit.face], ray.Direction());
  });
}

FaceWallThickness face_wall(FaceRayCaster& caster, const std::vector<TopoDS_Face>& faces, const TopoDS_Face& face) {
  const std::vector<gp_Lin> rays = wall_rays(face);
  if (rays.empty()) return {};
  const double guard = std::max(10.0 * face_tolerance(face), 1e-5);
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (const gp_Lin& ray : rays) {
    const double distance = nearest_proper_hit(caster, faces, ray, guard);
    if (!std::isfinite(distance)) continue;
    lowest = std::min(lowest, distance);
    highest = std::max(highest, distance);
  }
  if (!std::isfinite(lowest)) return {};
  return {lowest, highest, true};
}

}  // namespace

std::vector<gp_Lin> wall_rays(const TopoDS_Face& face) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return {};
  double umin = 0.0;
  double umax = 0.0;
  double vmin = 0.0;
  double vmax = 0.0;
  BRepTools::UVBounds(face, umin, umax, vmin, vmax);
  if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(vmin) || !std::isfinite(vmax)) return {};
  BRepTopAdaptor_FClass2d classifier(face, kWallTolerance);
  GeomLProp_SLProps props(surface, 1, kWallTolerance);
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  std::vector<gp_Lin> rays;
  for (int i = 0; i <= kWallSteps; ++i) {
    const double u = umin + (umax - umin) * i / kWallSteps;
    for (int j = 0; j <= kWallSteps; ++j) {
      const double v = vmin + (vmax - vmin) * j / kWallSteps;
      // Boundary points and points the classifier cannot place still measure.
      if (classifier.Perform(gp_Pnt2d(u, v), Standard_True) == TopAbs_OUT) continue;
      props.SetParameters(u, v);
      if (!props.IsNormalDefined()) continue;
      // The outward normal reversed: into the material.
      gp_Dir inward = props.Normal();
      if (!reversed) inward.Reverse();
      rays.emplace_back(props.Value(), inward);
    }
  }
  return rays;
}

std::vector<FaceWallThickness> face_wall_thickness(const Shape& body) {
  if (!body) return {};
  const Shape::Impl& impl = *body.impl();
  std::vector<FaceWallThickness> walls(impl.faces.size());
  if (!TopExp_Explorer(impl.shape, TopAbs_SOLID).More()) return walls;
  return run_guarded(
      [&] {
        // The caster reads the faces as one contiguous list.
        const std::vector<TopoDS_Face> faces = impl.faces.to_vector();
        FaceRayCaster caster(faces, kWallTolerance);
        for (std::size_t f = 0; f < faces.size(); ++f) {
          // A face Open CASCADE cannot measure stays undefined; the others are still measured.
          walls[f] = run_guarded([&] { return face_wall(caster, faces, faces[f]); },
                                 [](const Standard_Failure&) { return FaceWallThickness{}; });
        }
        return walls;
      },
      [&](const Standard_Failure&) { return std::vector<FaceWallThickness>(impl.faces.size()); });
}

}  // namespace kelvo::kernel
