#include "feature/mesh_conversion.hpp"

#include <cmath>

#include "kernel/operation_budget.hpp"
#include "kernel/polyhedron.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::feature {
namespace mesh_conversion_detail {

using mesh::MeshPlanes;
using mesh::MeshPlanesStatus;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool direction(const Vec3& v) { return finite(v) && dot3(v, v) > 0.0; }

bool finite_edges(const std::vector<std::vector<mesh::Point3>>& loops,
                  const std::vector<std::vector<mesh::LoopEdge>>& edges) {
  for (const auto& loop : loops) {
    for (const mesh::Point3& p : loop) {
      if (!finite(p)) return false;
    }
  }
  for (const auto& loop : edges) {
    for (const mesh::LoopEdge& e : loop) {
      if (!finite(e.centre) || !finite(e.axis) || !finite(e.major_direction) || !std::isfinite(e.radius) ||
          !std::isfinite(e.minor_radius) || (e.is_curve && !direction(e.axis))) {
        return false;
      }
      // A circle needs a radius; an ellipse or hyperbola both semi-axes and the way its major one runs.
      const bool conic = e.hyperbola || e.minor_radius != 0.0;
      if (e.is_curve && (!(e.radius > 0.0) || (conic && (!(e.minor_radius > 0.0) || !direction(e.major_direction))))) {
        return false;
      }
    }
  }
  return true;
}

bool finite_planes(const std::vector<mesh::PlaneItem>& planes) {
  for (const mesh::PlaneItem& plane : planes) {
    if (!finite(plane.point) || !direction(plane.normal)) return false;
  }
  return true;
}

// Nothing that is not a number, and no direction without length, may reach the kernel: a fitted
// quotient whose denominator came out zero would otherwise build garbage or loop in the sewing.
bool faces_fit_for_kernel(const MeshPlanes& fitted) {
  for (const mesh::FlatFace& face : fitted.flat_faces) {
    if (!direction(face.normal) || !finite_edges(face.loops, face.loop_edges)) return false;
  }
  for (const mesh::RoundFace& face : fitted.round_faces) {
    if (!finite(face.base) || !direction(face.axis) || !direction(face.span_start) || !std::isfinite(face.radius) ||
        !std::isfinite(face.span) || !std::isfinite(face.axial_min) || !std::isfinite(face.axial_max) ||
        !std::isfinite(face.slope) || !finite_planes(face.cap_planes)) {
      return false;
    }
    for (const auto& notch : face.notches) {
      if (!finite_planes(notch)) return false;
    }
  }
  for (const mesh::Sphere& sphere : fitted.spheres) {
    if (!finite(sphere.centre) || !direction(sphere.pole) || !direction(sphere.span_start) ||
        !std::isfinite(sphere.radius) || !std::isfinite(sphere.latitude_min) || !std::isfinite(sphere.latitude_max) ||
        !finite(sphere.inside_point) || !finite_edges(sphere.loops, sphere.loop_edges)) {
      return false;
    }
    for (const auto& notch : sphere.notches) {
      if (!finite_planes(notch)) return false;
    }
  }
  return true;
}

kernel::LoopEdge kernel_edge(const mesh::LoopEdge& e) {
  return {e.is_curve, e.centre, e.axis, e.radius, e.major_direction, e.minor_radius, e.hyperbola};
}

std::vector<std::vector<kernel::LoopEdge>> kernel_edges(const std::vector<std::vector<mesh::LoopEdge>>& loops,
                                                        bool circles_only) {
  std::vector<std::vector<kernel::LoopEdge>> edges;
  for (const auto& loop : loops) {
    std::vector<kernel::LoopEdge>& out = edges.emplace_back();
    for (const mesh::LoopEdge& e : loop) {
      kernel::LoopEdge edge = kernel_edge(e);
      // A sphere's loops are cut by planes, so their curved edges are circles.
      if (circles_only) {
        edge.direction = {};
        edge.minor = 0.0;
        edge.hyperbola = false;
      }
      out.push_back(edge);
    }
  }
  return edges;
}

std::vector<kernel::CutPlane> kernel_planes(const std::vector<mesh::PlaneItem>& planes) {
  std::vector<kernel::CutPlane> out;
  for (const mesh::PlaneItem& plane : planes) out.push_back({plane.point, plane.normal});
  return out;
}

std::vector<std::vector<kernel::CutPlane>> kernel_notches(const std::vector<std::vector<mesh::PlaneItem>>& notches) {
  std::vector<std::vector<kernel::CutPlane>> out;
  for (const auto& notch : notches) out.push_back(kernel_planes(notch));
  return out;
}

// The fitted faces built and sewn: a solid, or for a partial fit an open sheet.
kernel::Solid build(const MeshPlanes& fitted, bool sheet, double tolerance, kernel::KernelError& error) {
  std::vector<kernel::FlatFace> flat;
  for (const mesh::FlatFace& face : fitted.flat_faces) flat.push_back({face.normal, face.loops, kernel_edges(face.loop_edges, false)});
  std::vector<kernel::RoundFace> round;
  for (const mesh::RoundFace& face : fitted.round_faces) {
    round.push_back({face.base, face.axis, face.span_start, face.radius, face.span, face.axial_min, face.axial_max,
                     face.hole, face.slope, kernel_planes(face.cap_planes), face.crossings, kernel_notches(face.notches)});
  }
  std::vector<kernel::SphereFace> spheres;
  for (const mesh::Sphere& s : fitted.spheres) {
    spheres.push_back({s.centre, s.pole, s.span_start, s.radius, s.latitude_min, s.latitude_max, s.hole, s.loops,
                       kernel_edges(s.loop_edges, true), s.inside_point, kernel_notches(s.notches), s.rounds_met});
  }
  return sheet ? kernel::polyhedron_sheet(flat, round, spheres, tolerance, error)
               : kernel::polyhedron_solid(flat, round, spheres, tolerance, error);
}

// One conversion at the request's tolerance; a probe asks only whether it converts.
MeshConversion convert_at(const MeshConversionRequest& request, bool probe, kernel::BudgetedWork& work) {
  MeshConversion conversion;
  const mesh::Triangles& scan = *request.scan;
  for (double coordinate : scan.positions) {
    if (!std::isfinite(coordinate)) {
      conversion.status = MeshConversionStatus::not_finite;
      return conversion;
    }
  }
  mesh::MeshPlanesOptions options;
  options.tolerance = request.tolerance;
  options.partial = request.partial;
  options.probe = probe;
  options.stop = request.stop;
  conversion.fitted = mesh::fit_mesh_faces(scan.positions, scan.triangles, options);
  // A fit the command's bounds stopped is this work's stop, worded as the kernel words its own.
  if (work.stop_now()) return conversion;
  const MeshPlanesStatus fit = conversion.fitted.status;
  if (fit != MeshPlanesStatus::fitted && fit != MeshPlanesStatus::partial) {
    conversion.status = MeshConversionStatus::unfitted;
    return conversion;
  }
  if (!faces_fit_for_kernel(conversion.fitted)) {
    conversion.status = MeshConversionStatus::not_finite_faces;
    return conversion;
  }
  conversion.sheet = fit == MeshPlanesStatus::partial;
  conversion.built = build(conversion.fitted, conversion.sheet, request.tolerance, conversion.error);
  if (conversion.error.reports_failure()) {
    conversion.status = MeshConversionStatus::unsewn;
    return conversion;
  }
  if (request.preview_level && !probe) {
    conversion.drawn = kernel::tessellate(conversion.built.shape, *request.preview_level, conversion.error);
    if (conversion.error.reports_failure()) conversion.status = MeshConversionStatus::undrawn;
  }
  return conversion;
}

}  // namespace mesh_conversion_detail

MeshConversion convert_mesh(const MeshConversionRequest& request) {
  using namespace mesh_conversion_detail;
  // The fit and every try below are one piece of work under the kernel's budget.
  kernel::BudgetedWork work("the scan's conversion", request.stop);
  const auto stopped = [&](MeshConversion& conversion) {
    if (!work.fail_if_stopped(conversion.error)) return false;
    conversion.status = MeshConversionStatus::stopped;
    return true;
  };
  MeshConversion conversion = convert_at(request, false, work);
  if (stopped(conversion)) return conversion;
  // A scan refused for its noise converts, if at all, at a larger tolerance, and a refusal that
  // names one spares the user the guessing. Each try is one fit, without the ladder of smaller
  // tolerances a refused conversion tries; a try still below the noise ends with the flat regions.
  if (conversion.status != MeshConversionStatus::unfitted && conversion.status != MeshConversionStatus::unsewn) {
    return conversion;
  }
  const bool noisy = conversion.fitted.status == mesh::MeshPlanesStatus::noisy;
  for (const double factor : {2.0, 4.0, 8.0}) {
    MeshConversionRequest larger = request;
    larger.tolerance = request.tolerance * factor;
    if (!(larger.tolerance <= request.largest_tolerance)) break;
    MeshConversion tried = convert_at(larger, true, work);
    if (stopped(tried)) {
      conversion.status = MeshConversionStatus::stopped;
      conversion.error = std::move(tried.error);
      return conversion;
    }
    const bool held = tried.fitted.status != mesh::MeshPlanesStatus::noisy && tried.fitted.noise > 0.0;
    if (noisy && held && !conversion.noise) conversion.noise = tried.fitted.noise;
    if (tried.status == MeshConversionStatus::converted) {
      conversion.converts_at = larger.tolerance;
      break;
    }
  }
  return conversion;
}

}  // namespace kelvo::feature
