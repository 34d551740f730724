#include "analysis/body_symmetry.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cylindrical_faces.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace body_symmetry_detail {

// The exports' own angular limit: curved faces keep enough facets for their normals to face the
// way the moved copy's do.
constexpr double kAngularDeflectionDegrees = 15.0;

// A tessellation finer than the tolerance, so that a sample's gap measures the part and not the
// chords; never finer than 1e-5 of the diagonal, so that a tiny tolerance on a large body does not
// ask for millions of triangles.
double deflection_for(double diagonal, double tolerance) { return std::max(1e-5 * diagonal, 0.25 * tolerance); }

template <typename Result, typename Analyse>
BodySymmetry<Result> analyse_body(const doc::Body& body, double tolerance, Analyse analyse) {
  BodySurface surface = body_surface(body, tolerance);
  BodySymmetry<Result> answer;
  answer.source = surface.source;
  answer.failure = surface.failure;
  answer.triangles = surface.triangle_count();
  if (surface.source == SurfaceSource::analysed) answer.result = analyse(surface);
  return answer;
}

}  // namespace body_symmetry_detail

BodySurface body_surface(const doc::Body& body, double tolerance) {
  using namespace body_symmetry_detail;
  BodySurface surface;
  if (const mesh::Triangles* own = body.mesh_triangles()) {
    surface.source = SurfaceSource::analysed;
    surface.triangles = own;
    surface.tolerance = tolerance > 0.0 ? tolerance : 0.0;
    return surface;
  }
  const kernel::Solid* exact = body.find_brep_solid();
  if (!exact || exact->empty()) return surface;
  if (exact->shape.solidity() == kernel::Solidity::no_faces) {
    surface.source = SurfaceSource::wire_body;
    return surface;
  }
  const Box box = kernel::bounding_box_or_zero(exact->shape);
  const Vec3 extent = sub3(box.max, box.min);
  const double diagonal = std::sqrt(dot3(extent, extent));
  surface.tolerance = tolerance > 0.0 ? tolerance : std::max(0.005 * diagonal, 1e-6);
  kernel::TriangulatedShape meshed = kernel::to_mesh(exact->shape, deflection_for(diagonal, surface.tolerance),
                                                     kAngularDeflectionDegrees, surface.failure);
  if (surface.failure.reports_failure()) {
    surface.source = SurfaceSource::untriangulated;
    return surface;
  }
  surface.tessellation = std::move(meshed.mesh);
  surface.triangles = &surface.tessellation;
  for (const kernel::CylindricalFace& face : kernel::find_cylindrical_faces(exact->shape)) {
    if (!face.present) continue;
    const Vec3 direction = sub3(face.axis_end, face.axis_start);
    if (dot3(direction, direction) > 0.0) surface.round_faces.push_back({face.axis_start, direction});
  }
  surface.source = SurfaceSource::analysed;
  return surface;
}

BodySymmetry<MirrorPlanesResult> body_mirror_planes(const doc::Body& body, double tolerance) {
  return body_symmetry_detail::analyse_body<MirrorPlanesResult>(body, tolerance, [](const BodySurface& surface) {
    return find_mirror_planes(surface.triangles->positions, surface.triangles->triangles, surface.tolerance);
  });
}

BodySymmetry<RotationAxesResult> body_rotation_axes(const doc::Body& body, double tolerance) {
  return body_symmetry_detail::analyse_body<RotationAxesResult>(body, tolerance, [](const BodySurface& surface) {
    return find_rotation_axes(surface.triangles->positions, surface.triangles->triangles, surface.tolerance,
                              surface.round_faces);
  });
}

}  // namespace kelvo::analysis
