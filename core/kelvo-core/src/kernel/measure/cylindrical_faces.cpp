#include "kernel/cylindrical_faces.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <gp_Cylinder.hxx>

#include <cmath>

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// One full turn less 1e-6 rad.
constexpr double kFullTurnSpan = 6.283184307179586;
constexpr double kShortestCylinderVector = 1e-7;

CylindricalFace read_cylindrical_face(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return {};
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  if (!std::isfinite(u_min) || !std::isfinite(u_max) || !std::isfinite(v_min) ||
      !std::isfinite(v_max) || u_max - u_min < kFullTurnSpan) {
    return {};
  }
  gp_Pnt point;
  gp_Vec du, dv;
  surface.D1((u_min + u_max) / 2.0, (v_min + v_max) / 2.0, point, du, dv);
  gp_Vec normal = du.Crossed(dv);
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  if (normal.Magnitude() <= kShortestCylinderVector) return {};
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Ax1& axis = cylinder.Axis();
  const gp_Vec from_axis(axis.Location(), point);
  const gp_Vec radial =
      from_axis - gp_Vec(axis.Direction()) * from_axis.Dot(gp_Vec(axis.Direction()));
  if (radial.Magnitude() <= kShortestCylinderVector) return {};
  CylindricalFace entry;
  entry.present = true;
  entry.bore = normal.Dot(radial) < 0.0;
  entry.diameter = 2.0 * cylinder.Radius();
  entry.axis_start = to_vec3(axis.Location().XYZ() + axis.Direction().XYZ() * v_min);
  entry.axis_end = to_vec3(axis.Location().XYZ() + axis.Direction().XYZ() * v_max);
  return entry;
}

}  // namespace

std::vector<CylindricalFace> find_cylindrical_faces(const Shape& body) {
  if (!body) return {};
  Shape::Impl& impl = *body.impl();
  std::call_once(impl.cylinders_once, [&impl] {
    impl.cylinders.reserve(impl.faces.size());
    for (const TopoDS_Face& face : impl.faces) {
      impl.cylinders.push_back(run_guarded([&] { return read_cylindrical_face(face); },
                                           [](const Standard_Failure&) { return CylindricalFace{}; }));
    }
  });
  return impl.cylinders;
}

}  // namespace kelvo::kernel
