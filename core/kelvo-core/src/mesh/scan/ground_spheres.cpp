// A sphere ground flat on several sides: the circle each cut makes on it, its boundary read loop by
// loop, each loop a whole circle or arcs between corners placed exactly where two cutting planes
// and the sphere meet, and the curves the flat faces meet it along recorded for their own loops.
#include <algorithm>
#include <cmath>

#include "scan/round_cases.hpp"
#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace ground_spheres_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

constexpr MessageTemplate kFlatCutsEdge{"mesh_planes.flat_cuts_sphere_edge",
                                        "A flat face cuts a sphere's edge in more than one way"};

Point3 divided(const Vec3& v, double by) { return {v.x / by, v.y / by, v.z / by}; }

// The line where two cutting planes meet: a point of it and its unit direction. False when the
// planes are parallel.
bool planes_meet(const CutCircle& a, const CutCircle& b, Point3& p0, Vec3& e) {
  const Vec3 u = cross3(a.normal, b.normal);
  const double uu = dot3(u, u);
  if (uu <= 1e-12) return false;
  p0 = divided(add3(scale3(cross3(u, a.normal), b.offset), scale3(cross3(b.normal, u), a.offset)), uu);
  e = divided(u, std::sqrt(uu));
  return true;
}

// Of the two points where the line meets the sphere, the one nearer `near` along the line (the
// first on a tie). False when the line passes beside the sphere.
bool line_meets_sphere(const Point3& p0, const Vec3& e, const Point3& c, double r, const Point3& near, Point3& at) {
  const Vec3 w = sub3(p0, c);
  const double b = dot3(w, e);
  const double d = b * b - (dot3(w, w) - r * r);
  if (!(d > 0.0)) return false;
  const double t1 = -b - std::sqrt(d);
  const double t2 = -b + std::sqrt(d);
  const double tv = dot3(sub3(near, p0), e);
  at = add3(p0, scale3(e, std::abs(t1 - tv) <= std::abs(t2 - tv) ? t1 : t2));
  return true;
}

// The faces around vertex v other than the sphere, in their order.
List faces_beside(const GroundSphere& g, std::uint32_t v) {
  List out;
  for (std::uint64_t face : g.pass.vertex_faces[v]) {
    if (face != g.face()) out.push_back(face);
  }
  return out;
}

// The turn about the axis through `centre` that the loop's scanned points make from position s on
// until position e; once round the loop when s is e.
double winding_angle(const ScanPass& pass, const std::vector<std::uint32_t>& loop, std::size_t s, std::size_t e,
                     const Point3& centre, const Vec3& axis) {
  double sum = 0.0;
  std::size_t i = s;
  do {
    const std::size_t next = (i + 1) % loop.size();
    const Vec3 p = sub3(pass.vertices[loop[i]], centre);
    const Vec3 q = sub3(pass.vertices[loop[next]], centre);
    sum += std::atan2(dot3(cross3(p, q), axis), dot3(p, q));
    i = next;
  } while (i != e);
  return sum;
}

LoopEdge circle_edge(const CutCircle& circle, double turn) {
  LoopEdge edge;
  edge.is_curve = true;
  edge.centre = circle.centre;
  edge.axis = turn >= 0.0 ? circle.normal : scale3(circle.normal, -1.0);
  edge.radius = circle.radius;
  return edge;
}

// The curve a flat face meets the sphere along, for the face's own loops: a whole circle, or an arc
// between corners.
void record_circle(GroundSphere& g, std::uint64_t face, const CutCircle& circle, bool whole) {
  if (face >= g.pass.flat_face_count) return;
  EdgeCurve curve;
  curve.centre = circle.centre;
  curve.normal = circle.normal;
  curve.radius = circle.radius;
  if (whole) curve.start = circle.start;
  curve.whole = whole;
  g.pass.edge_curves[{face, g.k}] = curve;
}

bool cut_by_flats(GroundSphere& g) {
  for (std::uint64_t p : g.pass.relations.end_planes[g.k]) {
    const Region& plane = g.pass.flat_plane(p);
    CutCircle circle;
    if (!sphere_cut_circle(g.s, plane.normal, plane.offset, g.tolerance(), circle)) {
      return g.refuse(kFlatBesideSphere.id, kFlatBesideSphere.text);
    }
    g.cut_circles[p] = circle;
  }
  return true;
}

bool cut_by_rounds(GroundSphere& g) {
  ScanPass& pass = g.pass;
  const RoundRelations& rel = pass.relations;
  const Point3 c = g.centre();
  const double r = g.radius();
  g.meets_coaxial_round = false;
  for (std::uint64_t q : pass.neighbour_faces[g.k]) {
    if (!pass.is_round_face_number(q)) continue;
    const std::uint64_t j = q - pass.flat_face_count;
    if (holds(rel.run_in_by[g.k], j)) continue;
    const RoundSurfaceFit& other = pass.round_surface(j);
    CutCircle circle;
    if (holds(rel.paired_spheres[g.k], j)) {
      // The two spheres meet on the plane square to the line of their centres.
      const Vec3 v = sub3(other.axis_point, c);
      const double dist = length3(v);
      if (dist <= g.tolerance()) return g.refuse(kTwoSpheres.id, kTwoSpheres.text);
      const Vec3 a = divided(v, dist);
      const double x = (r * r - other.radius * other.radius + dist * dist) / (2.0 * dist);
      if (!sphere_cut_circle(g.s, a, dot3(a, c) + x, g.tolerance(), circle)) {
        return g.refuse(kTwoSpheres.id, kTwoSpheres.text);
      }
    } else {
      double t = 0.0;
      if (!meeting_height(pass, g.k, j, t)) return g.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
      const Vec3& a = other.axis;
      const Point3 at = add3(other.axis_point, scale3(a, t));
      if (!sphere_cut_circle(g.s, a, dot3(a, at), g.tolerance(), circle)) {
        return g.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
      }
      g.meets_coaxial_round = true;
    }
    g.cut_circles[q] = circle;
  }
  return true;
}

// A corner on a loop beside a crossing round face, where exactly two cutting flat faces meet the
// sphere; any other vertex is left to the round faces.
void place_cutter_corner(GroundSphere& g, std::uint32_t v) {
  ScanPass& pass = g.pass;
  const List others = faces_beside(g, v);
  if (others.size() != 2) return;
  for (std::uint64_t face : others) {
    if (face >= pass.flat_face_count || !g.cut_circles.contains(face)) return;
  }
  Point3 p0, at;
  Vec3 e;
  if (!planes_meet(g.cut_circles.at(others[0]), g.cut_circles.at(others[1]), p0, e) ||
      !line_meets_sphere(p0, e, g.centre(), g.radius(), pass.vertices[v], at)) {
    return;
  }
  pass.placed_points[v] = at;
  pass.placed[v] = true;
}

// One loop with no corner: a whole circle of one face.
bool whole_circle_loop(GroundSphere& g, std::size_t l) {
  const std::vector<std::uint32_t>& loop = g.loops[l];
  const List& across = g.across[l];
  const std::uint64_t face = across[0];
  if (!std::all_of(across.begin(), across.end(), [&](std::uint64_t x) { return x == face; })) {
    return g.refuse("mesh_planes.ground_sphere_edge_passes",
                    "A ground sphere's edge passes from one face to another with no corner");
  }
  if (!g.whole_loop_flats.emplace(face, true).second) return g.refuse(kFlatCutsEdge.id, kFlatCutsEdge.text);
  const CutCircle& circle = g.cut_circles.at(face);
  g.sphere.loops.push_back({circle.start});
  g.sphere.loop_edges.push_back({circle_edge(circle, winding_angle(g.pass, loop, 0, 0, circle.centre, circle.normal))});
  record_circle(g, face, circle, true);
  return true;
}

// One loop with two or more corners: arcs between corners where two cuts meet on the sphere.
bool arcs_loop(GroundSphere& g, std::size_t l, const std::vector<std::size_t>& corners) {
  ScanPass& pass = g.pass;
  const std::vector<std::uint32_t>& loop = g.loops[l];
  const List& across = g.across[l];
  for (std::size_t c : corners) {
    const std::uint32_t v = loop[c];
    const List others = faces_beside(g, v);
    if (others.size() != 2 || !g.cut_circles.contains(others[0]) || !g.cut_circles.contains(others[1])) {
      return g.refuse("mesh_planes.ground_sphere_corner_misplaced",
                      "A corner of a ground sphere is not where it and two flat faces meet");
    }
    if (pass.placed[v]) continue;
    Point3 p0, at;
    Vec3 e;
    if (!planes_meet(g.cut_circles.at(others[0]), g.cut_circles.at(others[1]), p0, e)) {
      return g.refuse("mesh_planes.two_parallel_flat_corner", "Two parallel flat faces meet at a corner of a sphere");
    }
    if (!line_meets_sphere(p0, e, g.centre(), g.radius(), pass.vertices[v], at)) {
      return g.refuse("mesh_planes.two_flat_cut_sphere", "Two flat faces that cut a sphere meet beside it, not on it");
    }
    pass.placed_points[v] = at;
    pass.placed[v] = true;
  }

  std::vector<Point3> points;
  std::vector<LoopEdge> edges;
  std::vector<std::uint32_t> corner_vertices;
  for (std::size_t j = 0; j < corners.size(); ++j) {
    const std::size_t c = corners[j];
    const std::size_t next = corners[(j + 1) % corners.size()];
    const std::uint64_t face = across[c];
    const auto [entry, added] = g.whole_loop_flats.emplace(face, false);
    if (!added && entry->second) return g.refuse(kFlatCutsEdge.id, kFlatCutsEdge.text);
    const CutCircle& circle = g.cut_circles.at(face);
    points.push_back(pass.placed_points[loop[c]]);
    corner_vertices.push_back(loop[c]);
    edges.push_back(circle_edge(circle, winding_angle(pass, loop, c, next, circle.centre, circle.normal)));
    record_circle(g, face, circle, false);
  }
  const auto first = std::min_element(corner_vertices.begin(), corner_vertices.end()) - corner_vertices.begin();
  std::rotate(points.begin(), points.begin() + first, points.end());
  std::rotate(edges.begin(), edges.begin() + first, edges.end());
  g.sphere.loops.push_back(std::move(points));
  g.sphere.loop_edges.push_back(std::move(edges));
  return true;
}

}  // namespace ground_spheres_detail

bool cut_ground_sphere(GroundSphere& g) {
  using namespace ground_spheres_detail;
  ScanPass& pass = g.pass;
  const RoundRelations& rel = pass.relations;
  g.cut_circles.clear();
  if (!cut_by_flats(g) || !cut_by_rounds(g)) return false;
  if (!face_edge_loops(pass, g.face(), g.loops, g.across)) {
    pass.tangle("mesh_planes.sphere_edge_unclosed", "A sphere's edge does not close into a loop");
    return false;
  }
  g.beside_cutter.assign(g.loops.size(), false);
  for (std::size_t l = 0; l < g.loops.size(); ++l) {
    const List& across = g.across[l];
    g.beside_cutter[l] = std::any_of(across.begin(), across.end(), [&](std::uint64_t u) {
      return pass.is_round_face_number(u) ? holds(rel.run_in_by[g.k], u - pass.flat_face_count)
                                          : holds(rel.shared_planes[g.k], u);
    });
    if (!g.beside_cutter[l]) continue;
    for (std::uint64_t u : across) {
      if (u < pass.flat_face_count && g.cut_circles.contains(u) && !holds(g.cutter_loop_flats, u)) {
        g.cutter_loop_flats.push_back(u);
      }
    }
    for (std::uint32_t v : g.loops[l]) {
      if (pass.corner_vertex[v] && !pass.placed[v]) place_cutter_corner(g, v);
    }
  }
  return true;
}

bool read_ground_sphere_loops(GroundSphere& g) {
  using namespace ground_spheres_detail;
  ScanPass& pass = g.pass;
  for (std::size_t l = 0; l < g.loops.size(); ++l) {
    if (g.beside_cutter[l]) continue;
    const List& across = g.across[l];
    if (!std::all_of(across.begin(), across.end(), [&](std::uint64_t u) { return g.cut_circles.contains(u); })) {
      return g.refuse("mesh_planes.ground_sphere_edge_cut", "A ground sphere's edge meets a face that does not cut it");
    }
    std::vector<std::size_t> corners;
    for (std::size_t i = 0; i < g.loops[l].size(); ++i) {
      if (pass.corner_vertex[g.loops[l][i]]) corners.push_back(i);
    }
    if (corners.size() == 1) {
      // Not a round face to leave as mesh: the sphere's own edge cannot be read.
      pass.tangle("mesh_planes.sphere_edge_only_corner", "A sphere's edge has only one corner");
      return false;
    }
    if (!(corners.empty() ? whole_circle_loop(g, l) : arcs_loop(g, l, corners))) return false;
  }
  // A flat face met only beside crossing round faces closes its own circle on the sphere; the
  // round faces trim it.
  for (std::uint64_t face : g.cutter_loop_flats) {
    if (g.whole_loop_flats.contains(face)) continue;
    const CutCircle& circle = g.cut_circles.at(face);
    g.sphere.loops.push_back({circle.start});
    g.sphere.loop_edges.push_back({circle_edge(circle, 0.0)});
    record_circle(g, face, circle, true);
  }
  return true;
}

}  // namespace kelvo::mesh::scan
