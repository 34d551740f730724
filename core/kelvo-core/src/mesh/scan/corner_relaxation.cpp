// Corners no closed formula places (a shaft piece meeting cross holes and flat faces): the scanned
// point is moved onto each face that meets there in turn until it settles where they all meet.
#include <algorithm>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace corner_relaxation_detail {

// A piece of a shaft's surface stands for the shaft itself, so its corners land on one surface.
const RoundSurfaceFit& surface_of(const ScanPass& pass, std::uint64_t face) {
  const std::uint64_t k = face - pass.flat_face_count;
  const auto& shaft_of = pass.relations.shaft_of;
  const bool piece = k < shaft_of.size() && shaft_of[k] != pass.round_face_count;
  return pass.round_surface(piece ? shaft_of[k] : k);
}

double distance_from(const ScanPass& pass, std::uint64_t face, const Point3& p) {
  if (!pass.is_round_face_number(face)) {
    const Region& plane = pass.flat_plane(face);
    return std::abs(dot3(plane.normal, p) - plane.offset);
  }
  return round_surface_distance(surface_of(pass, face), p);
}

}  // namespace corner_relaxation_detail

Point3 project_onto_surface(const ScanPass& pass, std::uint64_t face, const Point3& p) {
  using namespace corner_relaxation_detail;
  if (!pass.is_round_face_number(face)) {
    const Region& plane = pass.flat_plane(face);
    return sub3(p, scale3(plane.normal, dot3(plane.normal, p) - plane.offset));
  }
  const RoundSurfaceFit& s = surface_of(pass, face);
  const Vec3 w = sub3(p, s.axis_point);
  if (s.sphere) {
    const double length = length3(w);
    return length > 1e-12 ? add3(s.axis_point, scale3(w, s.radius / length)) : p;
  }
  const double t = dot3(w, s.axis);
  const Vec3 radial = sub3(w, scale3(s.axis, t));
  const double length = length3(radial);
  if (!(length > 1e-12)) return p;
  return add3(add3(s.axis_point, scale3(s.axis, t)), scale3(radial, (s.radius + s.slope * t) / length));
}

bool relax_corner(const ScanPass& pass, std::uint32_t q, std::uint64_t extra, Point3& out) {
  using namespace corner_relaxation_detail;
  std::vector<std::uint64_t> faces = pass.vertex_faces[q];
  if (std::find(faces.begin(), faces.end(), extra) == faces.end()) faces.push_back(extra);
  // Triangles left as mesh have no surface to settle on; such a corner is placed elsewhere.
  if (faces.size() < 3 || std::find(faces.begin(), faces.end(), pass.leftover_face) != faces.end()) return false;
  Point3 p = pass.vertices[q];
  for (int round = 0; round < 400; ++round) {
    for (std::uint64_t face : faces) p = project_onto_surface(pass, face, p);
  }
  out = p;
  return std::all_of(faces.begin(), faces.end(),
                     [&](std::uint64_t face) { return distance_from(pass, face, p) <= pass.options.tolerance; });
}

}  // namespace kelvo::mesh::scan
