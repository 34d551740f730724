// Ends of a cylinder or cone that step: the end runs along one flat level square to the axis, drops
// down a straight riser along the axis, runs along a second level, and so on round. Each stepped
// end is one edge loop matching one side loop; it is measured from the round face's other end (a
// flat end, a coaxial round face, the cone's point, or the other stepped end), its corners go where
// its riser lines cross its levels, its farthest level caps the face and every nearer level cuts a
// notch out of it.
#include <algorithm>
#include <array>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace stepped_ends_detail {

using List = std::vector<std::uint64_t>;

constexpr MessageTemplate kStep{
    "mesh_planes_step.not_fitted",
    "A round face's end runs down a step in a way this conversion does not fit yet - the step must be two flat faces "
    "square to its axis with one straight riser between them"};

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

List sorted_distinct(List list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// One stretch of a stepped loop between two corners, along one level or one riser.
struct StepRun {
  std::uint64_t face = 0;
  bool level = false;
  double value = 0.0;  // a level's axial position, a riser's angle about the axis
  Point3 mean;         // of its loop vertices, both corners included
  std::size_t plane = 0;  // the first run whose riser plane this one's coincides with
};

// Checks and builds the stepped end along edge loop k, whose levels belong to side loop j, measured
// from axial position x; `far` becomes its farthest level.
bool fit_step_loop(RoundWork& w, std::size_t j, std::size_t k, double x, double& far) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const RoundSurfaceFit& s = w.s;
  const std::uint64_t r = w.k;
  const double T = w.tolerance();
  const std::vector<std::uint32_t>& L = w.edge_loops[k];
  const List& N = w.loop_neighbours[k];
  const std::size_t n = L.size();
  if (n == 0) return false;
  std::vector<std::size_t> C;
  for (std::size_t i = 0; i < n; ++i) {
    const bool corner = N[i] != N[(i + n - 1) % n];
    if (pass.corner_vertex[L[i]] != corner) return false;
    if (corner) C.push_back(i);
  }
  const std::size_t c = C.size();
  if (c < 4 || c % 2 != 0) return false;

  std::vector<StepRun> runs(c);
  for (std::size_t q = 0; q < c; ++q) {
    StepRun& run = runs[q];
    run.face = N[C[q]];
    const std::size_t last = C[(q + 1) % c];
    std::size_t count = 0;
    for (std::size_t p = C[q];; p = (p + 1) % n) {
      run.mean = add3(run.mean, pass.vertices[L[p]]);
      ++count;
      if (p == last) break;
    }
    run.mean = scale3(run.mean, 1.0 / static_cast<double>(count));
    run.level = holds(w.nb.ends, run.face);
    if (run.level) {
      if (!holds(rel.side_loops[r][j], run.face)) return false;
      run.value = axis_hits_plane(s, w.plane(run.face));
    } else if (!holds(w.nb.side, run.face) || !side_angle(w, run.face, L, C[q], last, run.value)) {
      return false;
    }
  }
  for (std::size_t q = 0; q < c; ++q) {
    if (runs[q].level == runs[(q + 1) % c].level) return false;
  }

  // Riser runs on one plane, within the tolerance over the radius, share the first of them; each
  // riser plane is met by exactly two runs at two different angles.
  for (std::size_t q = 0; q < c; ++q) {
    if (runs[q].level) continue;
    runs[q].plane = q;
    const Region& mine = w.plane(runs[q].face);
    for (std::size_t l = 0; l < q; ++l) {
      if (runs[l].level || runs[l].plane != l) continue;
      const Region& other = w.plane(runs[l].face);
      const double cosine = dot3(other.normal, mine.normal);
      if (std::sqrt(std::max(0.0, 1.0 - cosine * cosine)) * s.radius <= T &&
          std::abs(other.offset - cosine * mine.offset) <= T) {
        runs[q].plane = l;
        break;
      }
    }
  }
  for (std::size_t q = 0; q < c; ++q) {
    if (runs[q].level || runs[q].plane != q) continue;
    std::vector<double> angles;
    for (const StepRun& run : runs) {
      if (!run.level && run.plane == q) angles.push_back(run.value);
    }
    if (angles.size() != 2 || !(angle_distance(angles[0], angles[1]) > 1e-9)) return false;
  }

  double g = x;
  for (const StepRun& run : runs) {
    if (run.level && std::abs(run.value - x) > std::abs(g - x)) g = run.value;
  }
  // Every level lies beyond x on the far level's side, and every riser parts two levels.
  for (std::size_t q = 0; q < c; ++q) {
    const StepRun& run = runs[q];
    if (run.level) {
      if (!(std::abs(run.value - x) > T && (g - x) * (run.value - x) > 0.0)) return false;
      continue;
    }
    const StepRun& before = runs[(q + c - 1) % c];
    const StepRun& after = runs[(q + 1) % c];
    const Region& plane = w.plane(runs[run.plane].face);
    const double side_before = dot3(plane.normal, before.mean) - plane.offset;
    const double side_after = dot3(plane.normal, after.mean) - plane.offset;
    if (!(std::abs(before.value - after.value) > T && std::abs(side_before) > T && side_after * side_before < 0.0)) {
      return false;
    }
  }

  for (std::size_t q = 0; q < c; ++q) {
    const StepRun& ending = runs[q];
    const StepRun& starting = runs[(q + 1) % c];
    const double angle = ending.level ? starting.value : ending.value;
    const double t = ending.level ? ending.value : starting.value;
    const std::uint32_t v = L[C[(q + 1) % c]];
    pass.placed_points[v] = surface_point(s, angle, t);
    pass.placed[v] = true;
  }

  const double h = g > x ? 1.0 : -1.0;
  w.face.cap_planes.push_back({add3(s.axis_point, scale3(s.axis, g)), scale3(s.axis, -h)});
  List handled;
  for (const StepRun& run : runs) {
    if (!run.level) continue;
    pass.edge_curves[{run.face, r}] = axis_circle(s, run.value);
    if (!(std::abs(run.value - g) > T) || holds(handled, run.face)) continue;
    handled.push_back(run.face);
    // The part beyond a nearer level, on that level's side of the risers beside it, is cut away.
    std::vector<PlaneItem> notch{{add3(s.axis_point, scale3(s.axis, run.value)), scale3(s.axis, h)}};
    std::vector<std::size_t> risers;
    for (std::size_t m = 0; m < c; ++m) {
      if (!runs[m].level || runs[m].face != run.face) continue;
      for (std::size_t beside : {(m + c - 1) % c, (m + 1) % c}) {
        const std::size_t z = runs[beside].plane;
        if (std::find(risers.begin(), risers.end(), z) != risers.end()) continue;
        risers.push_back(z);
        const Region& plane = w.plane(runs[z].face);
        const bool towards = dot3(plane.normal, runs[m].mean) - plane.offset > 0.0;
        notch.push_back({scale3(plane.normal, plane.offset), towards ? plane.normal : scale3(plane.normal, -1.0)});
      }
    }
    w.face.notches.push_back(std::move(notch));
  }
  far = g;
  return true;
}

// Whether every vertex of the plain end's loop lies on the circle where round face r meets the
// round face `other` at axial position x.
bool on_meeting_circle(const RoundWork& w, const std::vector<std::uint32_t>& loop, std::uint64_t other, double x) {
  const RoundSurfaceFit& s = w.s;
  const RoundSurfaceFit& meeting = w.pass.round_surface(other);
  const double T = w.tolerance();
  const double R = radius_at(s, x);
  const bool tangent_cap = meeting.sphere && meeting.radius == s.radius;
  for (std::uint32_t v : loop) {
    const Point3& p = w.pass.vertices[v];
    if (tangent_cap) {
      const double d1 = round_surface_distance(s, p);
      const double d2 = round_surface_distance(meeting, p);
      if (std::min(d1, d2) <= T && std::max(d1, d2) <= 10.0 * T) continue;
    }
    const double h = w.axial(p);
    const double rho = length3(sub3(sub3(p, s.axis_point), scale3(s.axis, h)));
    if (!(std::abs(h - x) <= 10.0 * T && std::abs(rho - R) <= 10.0 * T)) return false;
  }
  return true;
}

}  // namespace stepped_ends_detail

bool fit_stepped_ends(RoundWork& w) {
  using namespace stepped_ends_detail;
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const RoundSurfaceFit& s = w.s;
  const std::uint64_t r = w.k;
  const std::vector<List>& side_loops = rel.side_loops[r];
  const auto not_fitted = [&] { return w.refuse(kStep.id, kStep.text); };

  const std::size_t loops = w.edge_loops.size();
  std::vector<std::size_t> step_loop_of(side_loops.size(), loops);
  for (std::size_t k = 0; k < loops; ++k) {
    const List faces = sorted_distinct(w.loop_neighbours[k]);
    for (std::size_t j = 0; j < side_loops.size(); ++j) {
      if (faces == side_loops[j]) step_loop_of[j] = k;
    }
  }
  const bool loops_fit = loops == 2 || (w.shape.cone_side_loop_to_point && loops == 1);
  const bool all_matched = std::none_of(step_loop_of.begin(), step_loop_of.end(), [&](std::size_t k) { return k == loops; });
  if (!loops_fit || side_loops.empty() || side_loops.size() > 2 || !all_matched ||
      (side_loops.size() == 2 && step_loop_of[0] == step_loop_of[1])) {
    return not_fitted();
  }
  w.face.span_start = s.perp1;
  w.face.span = 2.0 * std::acos(-1.0);
  const auto range = [&](double a, double b) {
    w.face.axial_min = std::min(a, b);
    w.face.axial_max = std::max(a, b);
  };

  double g = 0.0;
  if (side_loops.size() == 1 && w.shape.cone_side_loop_to_point) {
    const double apex = -s.radius / s.slope;
    if (!fit_step_loop(w, 0, step_loop_of[0], apex, g)) return not_fitted();
    range(apex, g);
    return true;
  }

  if (side_loops.size() == 1) {
    const std::size_t k = step_loop_of[0];
    const std::size_t plain = 1 - k;
    const std::vector<std::uint32_t>& P = w.edge_loops[plain];
    const List& across = w.loop_neighbours[plain];
    const std::uint64_t nb = across[0];
    const bool round_end = w.shape.round_neighbour_and_side_loop && pass.is_round_face_number(nb) &&
                           holds(w.nb.round, nb - w.F());
    if (!round_end && !(holds(w.nb.ends, nb) && !in_side_loops(w, nb))) return not_fitted();
    const bool one_face = std::all_of(across.begin(), across.end(), [&](std::uint64_t e) { return e == nb; });
    if (!one_face || std::any_of(P.begin(), P.end(), [&](std::uint32_t v) { return pass.corner_vertex[v]; })) {
      return not_fitted();
    }
    double x = 0.0;
    if (round_end) {
      if (!meeting_height(pass, r, nb - w.F(), x) || !on_meeting_circle(w, P, nb - w.F(), x)) return not_fitted();
    } else {
      x = axis_hits_plane(s, w.plane(nb));
    }
    if (!fit_step_loop(w, 0, k, x, g)) return not_fitted();
    range(x, g);
    const Point3 centre = add3(s.axis_point, scale3(s.axis, x));
    w.face.cap_planes.insert(w.face.cap_planes.begin(), {centre, scale3(s.axis, g > x ? 1.0 : -1.0)});
    if (!round_end) {
      EdgeCurve circle = axis_circle(s, x);
      circle.start = add3(centre, scale3(s.perp1, circle.radius));
      circle.whole = true;
      pass.edge_curves[{nb, r}] = circle;
    }
    return true;
  }

  // Two stepped ends, each measured from the other's level nearest its own mean level.
  std::array<double, 2> far{};
  for (std::size_t j = 0; j < 2; ++j) {
    const double mean = mean_end_position(w, j);
    const std::vector<double> other = side_loop_end_positions(w, 1 - j);
    if (other.empty()) return not_fitted();
    double x = other[0];
    for (double t : other) {
      if (std::abs(t - mean) < std::abs(x - mean)) x = t;
    }
    if (!fit_step_loop(w, j, step_loop_of[j], x, far[j])) return not_fitted();
  }
  range(far[0], far[1]);
  return true;
}

}  // namespace kelvo::mesh::scan
