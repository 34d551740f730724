// Cylinders and cones that meet a sphere lying off their axis. One whose flat end runs into the
// sphere gets the two corners where the end circle meets the sphere placed exactly and reaches into
// the sphere, a hole past its far side; one whose only neighbour is the sphere (a bore through a
// ball) runs whole across the sphere's extent. The kernel trims both with the sphere. Also the
// helpers every case of round_cases.hpp shares.
#include <algorithm>
#include <cmath>

#include "scan/round_cases.hpp"
#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace rounds_on_spheres_detail {

// The angular distance from x to y, folded into [0, pi].
double folded_distance(double x, double y) {
  const double pi = std::acos(-1.0);
  double d = std::abs(x - y);
  while (d > pi) d = std::abs(d - 2.0 * pi);
  return d;
}

// A whole round face between axial positions `from` and `to` of `axis` from `origin`, capped
// square at both ends, its radius `radius` at `from`.
RoundFace whole_round_face(const Point3& origin, const Vec3& axis, const Vec3& span_start, double from, double to,
                           double radius, double slope) {
  RoundFace face;
  face.base = add3(origin, scale3(axis, from));
  face.axis = axis;
  face.span_start = span_start;
  face.radius = radius;
  face.span = 2.0 * std::acos(-1.0);
  face.axial_min = 0.0;
  face.axial_max = to - from;
  face.slope = slope;
  face.cap_planes = {{face.base, axis}, {add3(origin, scale3(axis, to)), scale3(axis, -1.0)}};
  return face;
}

}  // namespace rounds_on_spheres_detail

Point3 triangle_centroid(const ScanPass& pass, std::size_t t) {
  const auto& c = pass.triangles[t];
  return scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 0.3333333333333333);
}

bool give_up_crossing(ScanPass& pass) {
  pass.give_up_round_face(kRoundCrossing.id, kRoundCrossing.text);
  return false;
}

void append_round_record(ScanPass& pass, std::uint64_t k, RoundFace&& face, double deviation) {
  MeshPlanes& result = *pass.result;
  result.max_deviation = std::max(result.max_deviation, deviation);
  pass.round_index[k] = result.round_faces.size();
  result.round_faces.push_back(std::move(face));
}

bool fit_round_ending_on_sphere(ScanPass& pass, std::uint64_t k) {
  using namespace rounds_on_spheres_detail;
  const RoundSurfaceFit& s = pass.aligned_rounds[k];
  const RoundRelations& rel = pass.relations;
  const RoundSurfaceFit& ball = pass.round_surface(rel.end_partner[k]);
  const std::uint64_t end = rel.end_planes[k].front();
  const Region& plane = pass.flat_plane(end);
  const double tolerance = pass.options.tolerance;
  const Point3& o = s.axis_point;
  const Vec3& a = s.axis;
  const std::uint64_t face_number = pass.flat_face_count + k;

  const double t_end = (plane.offset - dot3(plane.normal, o)) / dot3(plane.normal, a);
  std::uint64_t count = 0;
  double facing = 0.0, along = 0.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face_number) continue;
    ++count;
    const Vec3 q = sub3(triangle_centroid(pass, t), o);
    facing += dot3(pass.area_normals[t], sub3(q, scale3(a, dot3(q, a))));
    along += dot3(q, a) - t_end;
  }
  // The face lies on one side of its flat end. A hole reaches one unit of length past the sphere
  // there, so that it opens wherever the sphere lets it out. A peg reaching as far would fuse a
  // second stub onto the sphere's far side; it ends at the sphere's centre instead, where its whole
  // circle lies inside the sphere as it must wherever the peg starts.
  const double t_sphere = dot3(sub3(ball.axis_point, o), a);
  double t_far = along >= 0.0 ? std::max(t_sphere + ball.radius, t_end) + 1.0
                              : std::min(t_sphere - ball.radius, t_end) - 1.0;
  if (facing > 0.0) t_far = t_sphere;
  const double rho = radius_at(s, t_end);
  if (rho <= tolerance || radius_at(s, t_far) <= tolerance) return give_up_crossing(pass);

  // A point of the end circle at angle theta lies on the sphere where cos(theta - theta0) = K / h.
  const Point3 e = add3(o, scale3(a, t_end));
  const Vec3 w = sub3(e, ball.axis_point);
  const double x = dot3(w, s.perp1);
  const double y = dot3(w, s.perp2);
  const double h = std::hypot(x, y);
  const double kk = (ball.radius * ball.radius - dot3(w, w) - rho * rho) / (2.0 * rho);
  std::vector<std::vector<std::uint32_t>> loops;
  std::vector<std::vector<std::uint64_t>> across;
  std::size_t corners = 0;
  if (face_edge_loops(pass, face_number, loops, across) && loops.size() == 1 && h > 1e-12 && std::abs(kk) < h) {
    const double theta0 = std::atan2(y, x);
    const double delta = std::acos(kk / h);
    for (std::uint32_t q : loops[0]) {
      if (!pass.corner_vertex[q]) continue;
      ++corners;
      const Vec3 p = sub3(pass.vertices[q], o);
      const double own = std::atan2(dot3(p, s.perp2), dot3(p, s.perp1));
      const double plus = theta0 + delta;
      const double minus = theta0 - delta;
      const double theta = folded_distance(minus, own) < folded_distance(plus, own) ? minus : plus;
      pass.placed_points[q] = add3(e, scale3(add3(scale3(s.perp1, std::cos(theta)), scale3(s.perp2, std::sin(theta))), rho));
      pass.placed[q] = true;
    }
  }
  if (corners != 2) return give_up_crossing(pass);

  EdgeCurve circle;
  circle.centre = e;
  circle.normal = a;
  circle.radius = rho;
  pass.edge_curves[{end, k}] = circle;
  const double t_lo = std::min(t_end, t_far);
  const double t_hi = std::max(t_end, t_far);
  RoundFace face = whole_round_face(o, a, s.perp1, t_lo, t_hi, radius_at(s, t_lo), s.slope);
  face.hole = facing < 0.0;
  face.triangle_count = count;
  append_round_record(pass, k, std::move(face), s.deviation);
  return true;
}

bool fit_round_through_sphere(ScanPass& pass, std::uint64_t k) {
  using namespace rounds_on_spheres_detail;
  const RoundSurfaceFit& s = pass.aligned_rounds[k];
  const RoundSurfaceFit& ball = pass.round_surface(pass.relations.only_sphere[k]);
  const std::uint64_t face_number = pass.flat_face_count + k;
  const bool cone = s.is_cone();
  // Along the axis as turned here the radius never shrinks.
  const Vec3 a = s.slope < 0.0 ? scale3(s.axis, -1.0) : s.axis;
  const double slope = s.slope < 0.0 ? -s.slope : s.slope;
  const Point3& b = s.axis_point;
  const auto radius = [&](double t) { return s.radius + slope * t; };

  const double tc = dot3(sub3(ball.axis_point, b), a);
  double t0 = tc - ball.radius - 1.0;
  const double t1 = tc + ball.radius + 1.0;
  bool pointed = false;
  if (slope > 0.0 && radius(t0) <= 0.0) {
    t0 = -s.radius / slope;
    pointed = true;
  }
  std::uint64_t count = 0;
  double facing = 0.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face_number) continue;
    ++count;
    const Vec3 q = sub3(triangle_centroid(pass, t), b);
    facing += dot3(pass.area_normals[t], sub3(q, scale3(a, dot3(q, a))));
    if (cone && dot3(q, a) <= t0) pointed = false;
  }
  if (cone && radius(t1) <= pass.options.tolerance) return give_up_crossing(pass);

  RoundFace face = whole_round_face(b, a, s.perp1, t0, t1, pointed ? 0.0 : radius(t0), slope);
  face.hole = facing < 0.0;
  face.triangle_count = count;
  append_round_record(pass, k, std::move(face), s.deviation);
  return true;
}

}  // namespace kelvo::mesh::scan
