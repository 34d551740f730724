// The records of spheres that are not zones: a ground sphere's kept side of each cut and the notch
// ground into it, its pole chosen where material was cut away and a point known to lie on it; and
// a whole sphere that round faces cut off its axis, left for the kernel to trim with them.
#include <algorithm>
#include <cmath>

#include "scan/round_cases.hpp"

namespace kelvo::mesh::scan {
namespace sphere_records_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

constexpr MessageTemplate kNotch{
    "mesh_planes.sphere_ground_into_notch",
    "A sphere is ground into a notch, its flat faces keeping different parts of it, which this conversion does not "
    "fit yet"};
double side_of(const CutCircle& cut, const Point3& p) { return dot3(cut.normal, p) - cut.offset; }

// The triangles of the sphere's face, in triangle order.
List sphere_triangles(const GroundSphere& g) {
  List out;
  for (std::size_t t = 0; t < g.pass.triangles.size(); ++t) {
    if (g.pass.face_of[t] == g.face()) out.push_back(t);
  }
  return out;
}

// Sign vector `bits` of a notch of k planes: plane i keeps its positive side when bit i is set.
double sign_of(std::uint64_t bits, std::size_t i) { return (bits >> i) & 1u ? 1.0 : -1.0; }

// Whether a point lies beyond every plane of the notch, counted with the signs given.
bool beyond_all(const std::vector<CutCircle>& cuts, const std::vector<double>& signs, const Point3& p, double margin) {
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (!(signs[i] * side_of(cuts[i], p) > margin)) return false;
  }
  return true;
}

std::vector<double> signs_of(std::uint64_t bits, std::size_t k) {
  std::vector<double> signs(k);
  for (std::size_t i = 0; i < k; ++i) signs[i] = sign_of(bits, i);
  return signs;
}

// A notch whose planes alone leave no single choice of sides is told apart from what it cuts by one
// more plane between the corners that bound it and those it keeps: the plane that parts them most
// widely among the notch normals and the crossings of two of them. False unless exactly one choice
// of sides finds one.
bool separating_plane(const GroundSphere& g, const std::vector<Point3>& corners, const std::vector<Point3>& marked,
                      const Point3& mean, std::vector<double>& signs, CutCircle& plane) {
  const std::vector<CutCircle>& cuts = g.notch_cuts;
  const std::size_t k = cuts.size();
  const double tolerance = g.tolerance();
  std::vector<Vec3> directions;
  for (std::size_t i = 0; i < k; ++i) {
    directions.push_back(cuts[i].normal);
    for (std::size_t j = i + 1; j < k; ++j) {
      const Vec3 w = cross3(cuts[i].normal, cuts[j].normal);
      if (length3(w) > 0.5) directions.push_back(scale3(w, 1.0 / length3(w)));
    }
  }
  std::size_t found = 0;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << k); ++bits) {
    const std::vector<double> sigma = signs_of(bits, k);
    bool about_mean = true;
    for (std::size_t i = 0; i < k; ++i) about_mean = about_mean && sigma[i] * side_of(cuts[i], mean) > -tolerance;
    if (!about_mean) continue;
    std::vector<Point3> inside;
    for (const Point3& p : corners) {
      if (beyond_all(cuts, sigma, p, tolerance)) inside.push_back(p);
    }
    if (inside.empty() || marked.empty()) continue;
    double gap = 2.0 * tolerance;
    bool kept = false;
    CutCircle best;
    for (const Vec3& u : directions) {
      for (double s : {1.0, -1.0}) {
        const Vec3 v = scale3(u, s);
        double a = dot3(v, marked[0]);
        for (const Point3& p : marked) a = std::max(a, dot3(v, p));
        double b = dot3(v, inside[0]);
        for (const Point3& p : inside) b = std::min(b, dot3(v, p));
        if (b - a > gap) {
          gap = b - a;
          best.normal = v;
          best.offset = (a + b) / 2.0;
          kept = true;
        }
      }
    }
    if (!kept) continue;
    ++found;
    signs = sigma;
    plane = best;
  }
  if (found != 1) return false;
  signs.push_back(-1.0);
  return true;
}

// How deep a point lies in material cut away from the ground sphere: beyond each plain cut on the
// side away from the facets, or inside the notch.
double removal_depth(const GroundSphere& g, const Point3& p) {
  double a = -g.radius();
  for (const auto& [face, cut] : g.cut_circles) {
    if (holds(g.notch_planes, face)) continue;
    a = std::max(a, side_of(cut, p) * (g.cut_sides.at(face) < 0.0 ? 1.0 : -1.0));
  }
  if (g.notch_signs.empty()) return a;
  double b = g.radius();
  for (std::size_t i = 0; i < g.notch_cuts.size(); ++i) b = std::min(b, g.notch_signs[i] * side_of(g.notch_cuts[i], p));
  return std::max(a, b);
}

// The coordinate axis the pole leans on least, made square to it.
Vec3 square_to_pole(const Vec3& pole) {
  const double x = std::abs(pole.x), y = std::abs(pole.y), z = std::abs(pole.z);
  Vec3 axis{1, 0, 0};
  if (y < x) axis = {0, 1, 0};
  if (z < std::min(x, y)) axis = {0, 0, 1};
  return unit_vector_or_zero(sub3(axis, scale3(pole, dot3(axis, pole))));
}

// The circles where the flat faces that also end a crossing round face meet the sphere, for their
// own loops; the round faces trim them.
bool record_shared_planes(ScanPass& pass, std::uint64_t k) {
  const RoundSurfaceFit& s = pass.aligned_rounds[k];
  for (std::uint64_t p : pass.relations.shared_planes[k]) {
    const Region& plane = pass.flat_plane(p);
    const double h = dot3(plane.normal, s.axis_point) - plane.offset;
    const double rho = std::sqrt(std::max(0.0, s.radius * s.radius - h * h));
    if (rho <= pass.options.tolerance) {
      return give_up_crossing(pass);
    }
    EdgeCurve curve;
    curve.centre = sub3(s.axis_point, scale3(plane.normal, h));
    curve.normal = plane.normal;
    curve.radius = rho;
    pass.edge_curves[{p, k}] = curve;
  }
  return true;
}

// The record appended, with the round faces that cut it listed for the kernel.
bool append_sphere(ScanPass& pass, std::uint64_t k, Sphere&& sphere) {
  const List& cutters = pass.relations.run_in_by[k];
  MeshPlanes& result = *pass.result;
  if (!cutters.empty()) {
    sphere.rounds_met = cutters;
    if (!record_shared_planes(pass, k)) return false;
    pass.sphere_index[k] = result.spheres.size();
  }
  result.max_deviation = std::max(result.max_deviation, pass.aligned_rounds[k].deviation);
  result.spheres.push_back(std::move(sphere));
  return true;
}

}  // namespace sphere_records_detail

bool find_sphere_notch(GroundSphere& g) {
  using namespace sphere_records_detail;
  ScanPass& pass = g.pass;
  const double tolerance = g.tolerance();
  const Point3 c = g.centre();
  const List triangles = sphere_triangles(g);

  g.cut_sides.clear();
  for (const auto& [face, cut] : g.cut_circles) g.cut_sides[face] = 0.0;
  double largest = 0.0;
  for (std::uint64_t t : triangles) {
    const Vec3& n = pass.area_normals[t];
    ++g.triangle_count;
    if (g.triangle_count == 1 || pass.double_areas[t] > largest) {
      largest = pass.double_areas[t];
      g.largest_triangle = t;
    }
    const Point3 centroid = triangle_centroid(pass, t);
    g.orientation += dot3(sub3(centroid, c), n);
    for (const auto& [face, cut] : g.cut_circles) g.cut_sides[face] += length3(n) * side_of(cut, centroid);
  }

  // A cut is a notch plane when the sphere's facets reach past it, to the side its facets do not
  // keep on the whole.
  g.notch_planes.clear();
  g.notch_cuts.clear();
  for (const auto& [face, cut] : g.cut_circles) {
    const double kept = g.cut_sides[face] < 0.0 ? -1.0 : 1.0;
    const bool notch = std::any_of(triangles.begin(), triangles.end(), [&](std::uint64_t t) {
      const auto& corners = pass.triangles[t];
      return std::any_of(corners.begin(), corners.end(),
                         [&](std::uint32_t v) { return kept * side_of(cut, pass.vertices[v]) < -tolerance; });
    });
    if (!notch) continue;
    g.notch_planes.push_back(face);
    g.notch_cuts.push_back(cut);
  }
  const std::size_t k = g.notch_planes.size();
  if (k == 0) return true;
  if (k == 1 || k >= 7 || g.meets_coaxial_round) return g.refuse(kNotch.id, kNotch.text);

  double facing = 0.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) facing += dot3(pass.area_normals[t], pass.vertices[pass.triangles[t][0]]);
  const std::vector<double> defaults(k, facing < 0.0 ? -1.0 : 1.0);

  std::vector<bool> marked(pass.vertices.size(), false);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (!holds(g.notch_planes, pass.face_of[t])) continue;
    for (std::uint32_t v : pass.triangles[t]) marked[v] = true;
  }
  std::vector<Point3> corners, marked_corners;
  Point3 mean;
  for (std::uint64_t t : triangles) {
    for (std::uint32_t v : pass.triangles[t]) {
      corners.push_back(pass.vertices[v]);
      if (!marked[v]) continue;
      marked_corners.push_back(pass.vertices[v]);
      mean = add3(mean, pass.vertices[v]);
    }
  }
  if (!marked_corners.empty()) mean = scale3(mean, 1.0 / static_cast<double>(marked_corners.size()));

  // Every choice of sides: the notch must hold the corners that bound it and no corner of the face.
  std::size_t count = 0;
  std::vector<double> chosen;
  bool defaults_valid = false;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << k); ++bits) {
    const std::vector<double> sigma = signs_of(bits, k);
    bool valid = true;
    for (std::size_t i = 0; valid && !marked_corners.empty() && i < k; ++i) {
      valid = sigma[i] * side_of(g.notch_cuts[i], mean) > -tolerance;
    }
    valid = valid && std::none_of(corners.begin(), corners.end(),
                                  [&](const Point3& p) { return beyond_all(g.notch_cuts, sigma, p, tolerance); });
    if (!valid) continue;
    if (count++ == 0) chosen = sigma;
    defaults_valid = defaults_valid || sigma == defaults;
  }
  if (count >= 2 && defaults_valid) {
    chosen = defaults;
    count = 1;
  }
  const bool round_key = std::any_of(g.cut_circles.begin(), g.cut_circles.end(),
                                     [&](const auto& entry) { return pass.is_round_face_number(entry.first); });
  if (count == 0 && !marked_corners.empty() && k < 6 && round_key) {
    CutCircle plane;
    if (separating_plane(g, corners, marked_corners, mean, chosen, plane)) {
      g.notch_cuts.push_back(plane);
      count = 1;
    }
  }
  if (count != 1) return g.refuse(kNotch.id, kNotch.text);
  g.notch_signs = chosen;
  std::vector<PlaneItem> notch;
  for (std::size_t i = 0; i < g.notch_cuts.size(); ++i) {
    const CutCircle& cut = g.notch_cuts[i];
    notch.push_back({scale3(cut.normal, cut.offset), scale3(cut.normal, g.notch_signs[i])});
  }
  g.sphere.notches.push_back(std::move(notch));
  return true;
}

bool finish_ground_sphere(GroundSphere& g) {
  using namespace sphere_records_detail;
  ScanPass& pass = g.pass;
  const Point3 c = g.centre();
  const double r = g.radius();
  Sphere& sphere = g.sphere;
  if (g.triangle_count > 0) {
    const Vec3 out = unit_vector_or_zero(sub3(triangle_centroid(pass, g.largest_triangle), c));
    sphere.inside_point = add3(c, scale3(out, r));
  }

  // The pole is put where both its ends fall in material cut away as deeply as can be, so that the
  // kernel's seam and poles stay off the face.
  std::vector<Vec3> candidates;
  for (const auto& [face, cut] : g.cut_circles) candidates.push_back(cut.normal);
  for (const auto& [a, cut_a] : g.cut_circles) {
    for (const auto& [b, cut_b] : g.cut_circles) {
      if (a == b) continue;
      const Vec3 d = sub3(cut_a.normal, cut_b.normal);
      if (length3(d) > 1e-9) candidates.push_back(scale3(d, 1.0 / length3(d)));
    }
  }
  Vec3 pole = candidates.empty() ? g.s.axis : candidates.front();
  double best = -2.0 * r;
  for (const Vec3& u : candidates) {
    const double score = std::min(removal_depth(g, sub3(c, scale3(u, r))), removal_depth(g, add3(c, scale3(u, r))));
    if (score > best) {
      best = score;
      pole = u;
    }
  }
  sphere.pole = pole;
  sphere.span_start = square_to_pole(pole);
  if (g.meets_coaxial_round) {
    sphere.pole = g.s.axis;
    sphere.span_start = g.s.perp1;
  }
  const double pi = std::acos(-1.0);
  sphere.centre = c;
  sphere.radius = r;
  sphere.latitude_min = -pi / 2.0;
  sphere.latitude_max = pi / 2.0;
  sphere.hole = g.orientation < 0.0;
  sphere.triangle_count = g.triangle_count;
  return append_sphere(pass, g.k, std::move(sphere));
}

bool fit_ground_sphere(ScanPass& pass, std::uint64_t k) {
  GroundSphere g(pass, k);
  return cut_ground_sphere(g) && read_ground_sphere_loops(g) && find_sphere_notch(g) && finish_ground_sphere(g);
}

bool fit_sphere_met_by_rounds(ScanPass& pass, std::uint64_t k) {
  using namespace sphere_records_detail;
  const RoundSurfaceFit& s = pass.aligned_rounds[k];
  Sphere sphere;
  double orientation = 0.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != pass.flat_face_count + k) continue;
    ++sphere.triangle_count;
    orientation += dot3(sub3(triangle_centroid(pass, t), s.axis_point), pass.area_normals[t]);
  }
  const double pi = std::acos(-1.0);
  sphere.centre = s.axis_point;
  sphere.pole = s.axis;
  sphere.span_start = s.perp1;
  sphere.radius = s.radius;
  sphere.latitude_min = -pi / 2.0;
  sphere.latitude_max = pi / 2.0;
  sphere.hole = orientation < 0.0;
  return append_sphere(pass, k, std::move(sphere));
}

}  // namespace kelvo::mesh::scan
