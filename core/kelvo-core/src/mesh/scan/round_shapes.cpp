// How a cylinder or cone ends: its neighbours sorted by how they meet its axis, the shape cases
// they make, and the axial positions of its two ends, each feature that can bound it contributing
// in a fixed order so that the feature found first wins.
#include <algorithm>
#include <cmath>
#include <limits>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace round_shapes_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// The option is in degrees and is halved here, so a flat_angle of 20 gives the cosine of 10
// degrees, about 0.985. Callers compare it with absolute dot products of unit vectors, which makes
// opposite directions count as equal.
double cos_half_flat(const ScanPass& pass) { return std::cos(pass.options.flat_angle / 2.0 * std::acos(-1.0) / 180.0); }

// Whether flat face p touches the cone along one of its lines, and that line's angle.
bool flat_along_cone_line(const ScanPass& pass, const RoundSurfaceFit& s, std::uint64_t p, double tmin, double tmax,
                          double& angle) {
  const Region& pl = pass.flat_plane(p);
  // What remains of the plane's normal once its part along the axis is taken away. It gives the
  // direction round the axis that the plane faces; a plane square to the axis leaves nothing, has
  // no such direction and is turned down.
  const Vec3 h = sub3(pl.normal, scale3(s.axis, dot3(pl.normal, s.axis)));
  if (length3(h) <= 1e-9) return false;
  const double t0 = std::atan2(dot3(h, s.perp2), dot3(h, s.perp1));
  const double reach = 10.0 * pass.options.tolerance;
  // The plane's normal may point towards the axis or away from it, so the line of touch can lie at
  // t0 or half a turn further on.
  for (double t : {t0, t0 + std::acos(-1.0)}) {
    const Vec3 dir = add3(scale3(s.perp1, std::cos(t)), scale3(s.perp2, std::sin(t)));
    // The cone's normal along the line at angle t: the outward direction tilted back by the slope,
    // because the radius grows by slope for each unit along the axis.
    const Vec3 normal = unit_vector_or_zero(sub3(dir, scale3(s.axis, s.slope)));
    if (!(std::abs(dot3(normal, pl.normal)) >= cos_half_flat(pass))) continue;
    bool near = true;
    // A matching normal alone would also accept a parallel plane lying elsewhere. Both ends of the
    // line must be near the plane, and then the straight piece between them is near it too.
    for (double l : {tmin, tmax}) {
      const Point3 q = add3(s.axis_point, add3(scale3(s.axis, l), scale3(dir, s.slope * l + s.radius)));
      if (!(std::abs(dot3(pl.normal, q) - pl.offset) <= reach)) near = false;
    }
    if (near) {
      angle = t;
      return true;
    }
  }
  return false;
}

// The distance from x to the nearer of u and v.
double nearer_of(double x, double u, double v) { return std::min(std::abs(x - u), std::abs(x - v)); }

// The least and greatest axial positions of `points` along s; false when there are none.
bool axial_range(const RoundSurfaceFit& s, const std::vector<Point3>& points, double& low, double& high) {
  // low and high keep the caller's values when there are no points, so callers either set them
  // beforehand or test the result.
  if (points.empty()) return false;
  low = high = dot3(sub3(points[0], s.axis_point), s.axis);
  for (const Point3& p : points) {
    const double t = dot3(sub3(p, s.axis_point), s.axis);
    low = std::min(low, t);
    high = std::max(high, t);
  }
  return true;
}

// The corners of the round face's triangles, triangle by triangle.
std::vector<Point3> triangle_corners(const RoundWork& w) {
  std::vector<Point3> corners;
  const std::uint64_t face = w.F() + w.k;
  for (std::size_t t = 0; t < w.pass.triangles.size(); ++t) {
    if (w.pass.face_of[t] != face) continue;
    for (std::uint32_t v : w.pass.triangles[t]) corners.push_back(w.pass.vertices[v]);
  }
  return corners;
}

// How deep the circle of round face i at axial position x lies inside round face j, over 72
// points of it; negative when some point lies outside.
double circle_inside_depth(const RoundSurfaceFit& i, const RoundSurfaceFit& j, double x, double tolerance) {
  const double rho = radius_at(i, x);
  // A circle shrunk to a point, or one past the apex, must not count as inside, so it gets a depth
  // below that of any real circle.
  if (rho <= tolerance) return -1e300;
  const double pi = std::acos(-1.0);
  double least = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 72; ++k) {
    const double theta = 2.0 * pi * k / 72.0;
    const Point3 p = add3(add3(i.axis_point, scale3(i.axis, x)),
                          scale3(add3(scale3(i.perp1, std::cos(theta)), scale3(i.perp2, std::sin(theta))), rho));
    const double h = dot3(sub3(p, j.axis_point), j.axis);
    // The depth of one point is the other face's radius at that height less the point's distance
    // from that axis. The shallowest point decides for the whole circle.
    least = std::min(least, radius_at(j, h) - length3(sub3(sub3(p, j.axis_point), scale3(j.axis, h))));
  }
  return least;
}

// Whether round face i runs into round face j, and the axial position along i where it does.
bool runs_into_at(const RoundSurfaceFit& i, const RoundSurfaceFit& j, double tolerance, double& position) {
  const double pi = std::acos(-1.0);
  if (j.sphere) {
    // For a ball the place to test is the foot of its centre on i's axis. The whole circle of i
    // there must lie inside the ball by more than the tolerance. position is written even when the
    // answer is false.
    position = dot3(sub3(j.axis_point, i.axis_point), i.axis);
    const double rho = radius_at(i, position);
    if (!(rho > tolerance)) return false;
    const Point3 centre = add3(i.axis_point, scale3(i.axis, position));
    for (int k = 0; k < 72; ++k) {
      const double theta = 2.0 * pi * k / 72.0;
      const Point3 p =
          add3(centre, scale3(add3(scale3(i.perp1, std::cos(theta)), scale3(i.perp2, std::sin(theta))), rho));
      if (!(length3(sub3(p, j.axis_point)) < j.radius - tolerance)) return false;
    }
    return true;
  }
  const double c = dot3(i.axis, j.axis);
  // This is the squared sine of the angle between the axes. Near-parallel axes have no single
  // closest point, and the division below would blow up.
  if (1.0 - c * c <= 1e-12) return false;
  const Vec3 w = sub3(j.axis_point, i.axis_point);
  // The point of i's axis closest to j's axis. With i along x, j along y and w = (3, 4, 0), c is 0
  // and the position is 3.
  position = (dot3(w, i.axis) - dot3(w, j.axis) * c) / (1.0 - c * c);
  if (circle_inside_depth(i, j, position, tolerance) > tolerance) return true;
  // Only a cone whose apex is at or before the closest point goes on to the search; there its
  // circle is too small to test, though a wider part of it may still lie inside j.
  if (!i.is_cone() || radius_at(i, position) > tolerance) return false;
  const double apex = -i.radius / i.slope;
  const double sign = i.slope > 0.0 ? 1.0 : -1.0;
  // This reach is a radius, not a length: dividing by the slope below makes step m land where the
  // cone's radius is reach * m / 400. Radii of 5 and 2 give a reach of 20 and radius steps of
  // 0.05.
  const double reach = 4.0 * std::max(std::abs(j.radius), std::abs(i.radius));
  double best = -std::numeric_limits<double>::infinity();
  double best_at = position;
  for (int m = 1; m <= 400; ++m) {
    const double t = apex + sign * reach * m / 400.0 / std::abs(i.slope);
    const double depth = circle_inside_depth(i, j, t, tolerance);
    // The deepest circle wins, and of equally deep ones the one nearest the apex, since the steps
    // start there.
    if (depth > best) {
      best = depth;
      best_at = t;
    }
  }
  if (!(best > tolerance)) return false;
  position = best_at;
  return true;
}

}  // namespace round_shapes_detail

// Where the axis meets each end plane of one side loop, in loop order. The loop's other faces are
// skipped, which relies on w.nb.ends having been filled by read_round_shape.
std::vector<double> side_loop_end_positions(const RoundWork& w, std::size_t loop) {
  using namespace round_shapes_detail;
  std::vector<double> positions;
  for (std::uint64_t f : w.pass.relations.side_loops[w.k][loop]) {
    if (holds(w.nb.ends, f)) positions.push_back(axis_hits_plane(w.s, w.plane(f)));
  }
  return positions;
}

// The position in the loop that lies farthest from x, which picks the outermost level of a stepped
// end. The first of two equally far ones is kept, and x itself comes back when the loop has no end
// plane away from it.
double farthest_end_position(const RoundWork& w, std::size_t loop, double x) {
  double best = x;
  double farthest = 0.0;
  for (double t : side_loop_end_positions(w, loop)) {
    if (std::abs(t - x) > farthest) {
      farthest = std::abs(t - x);
      best = t;
    }
  }
  return best;
}

double mean_end_position(const RoundWork& w, std::size_t loop) {
  const std::vector<double> positions = side_loop_end_positions(w, loop);
  double sum = 0.0;
  for (double t : positions) sum += t;
  return positions.empty() ? 0.0 : sum / static_cast<double>(positions.size());
}

bool in_side_loops(const RoundWork& w, std::uint64_t f) {
  using namespace round_shapes_detail;
  const auto& loops = w.pass.relations.side_loops[w.k];
  return std::any_of(loops.begin(), loops.end(), [&](const List& loop) { return holds(loop, f); });
}

// Sorts the neighbours by tests whose order matters: the first that fits decides. Flat faces are
// numbered below flat_face_count and round ones after it, so round neighbours are stored with that
// count subtracted.
void classify_round_neighbours(const ScanPass& pass, std::uint64_t i, const RoundSurfaceFit& s,
                               RoundNeighbourLists& out) {
  using namespace round_shapes_detail;
  out = RoundNeighbourLists{};
  double tmin = 0.0, tmax = 0.0;
  axial_range(s, pass.round_samples[i], tmin, tmax);
  const double rmax = std::max(std::abs(s.slope * tmax + s.radius), std::abs(s.slope * tmin + s.radius));
  const double tolerance = pass.options.tolerance;
  for (std::uint64_t e : pass.neighbour_faces[i]) {
    if (e >= pass.flat_face_count) {
      out.round.push_back(e - pass.flat_face_count);
      continue;
    }
    const double f = std::abs(dot3(s.axis, pass.flat_plane(e).normal));
    // Rounding can push f slightly above 1, and the clamp keeps the square root from giving NaN.
    const double sine = std::sqrt(std::max(0.0, 1.0 - f * f));
    double angle = 0.0;
    // A plane tilted from square to the axis shifts the rim by up to sine * rmax, and it is an end
    // while that stays within tolerance. With a radius of 10 and a tolerance of 0.01, the sine may
    // be at most 0.001.
    if (tolerance >= sine * rmax) {
      out.ends.push_back(e);
    } else if (s.is_cone() && flat_along_cone_line(pass, s, e, tmin, tmax, angle)) {
      out.side.push_back(e);
      // A tangent plane is listed in side as well, so a non-empty side list with an empty tangent
      // list means every side plane cuts into the face.
      out.tangent.emplace_back(e, angle);
    } else if (tolerance >= (tmax - tmin) * f) {
      // The same idea for planes along the axis: over the face's whole length the plane may drift
      // by no more than the tolerance.
      out.side.push_back(e);
    } else {
      out.slanted.push_back(e);
    }
  }
}

// Two balls always pass, since a line runs through any two centres. Two cylinders or cones are
// compared by the direction of their axes, whichever way these point; a ball is compared by its
// centre's distance from the other face's axis.
bool not_on_one_axis(const ScanPass& pass, std::uint64_t i, std::uint64_t j) {
  const RoundSurfaceFit& a = pass.round_surface(i);
  const RoundSurfaceFit& b = pass.round_surface(j);
  if (a.sphere && b.sphere) return false;
  if (!a.sphere && !b.sphere) return std::abs(dot3(a.axis, b.axis)) < round_shapes_detail::cos_half_flat(pass);
  const RoundSurfaceFit& ball = a.sphere ? a : b;
  const RoundSurfaceFit& line = a.sphere ? b : a;
  const Vec3 w = sub3(ball.axis_point, line.axis_point);
  return length3(sub3(w, scale3(line.axis, dot3(w, line.axis)))) > 10.0 * pass.options.tolerance;
}

bool meeting_height(const ScanPass& pass, std::uint64_t i, std::uint64_t k, double& t) {
  using namespace round_shapes_detail;
  const RoundSurfaceFit& a = pass.round_surface(i);
  const RoundSurfaceFit& b = pass.round_surface(k);
  const double tolerance = pass.options.tolerance;
  if (a.sphere && b.sphere) {
    const double along = dot3(sub3(b.axis_point, a.axis_point), unit_vector_or_zero(a.axis));
    // Balls whose centres share one height along the axis give no position for a common circle,
    // and the division below would be by almost zero.
    if (!(std::abs(along) > tolerance)) return false;
    t = (along * along + a.radius * a.radius - b.radius * b.radius) / (2.0 * along) - along;
    return true;
  }
  if (!a.sphere && !b.sphere) {
    const RoundSurfaceFit& low = i < k ? a : b;
    const RoundSurfaceFit& high = i < k ? b : a;
    if (!(std::abs(high.slope - low.slope) > 1e-9)) return false;
    // Solves slope * t + radius for equal radii on both faces, with t counted from a shared
    // origin. A cylinder of radius 2 and a cone of radius 1 and slope 0.5 meet at t = 2. Equal
    // slopes were turned down above, as they give no single crossing.
    t = (low.radius - high.radius) / (high.slope - low.slope);
    return true;
  }
  const RoundSurfaceFit& ball = a.sphere ? a : b;
  const RoundSurfaceFit& line = a.sphere ? b : a;
  const double c = dot3(sub3(ball.axis_point, line.axis_point), line.axis);
  double u = 0.0, v = 0.0;
  // The sampled extent of the cylinder or cone, used to choose between two possible circles; it
  // stays at 0 to 0 when there are no samples.
  axial_range(line, pass.round_samples[a.sphere ? k : i], u, v);
  if (!line.is_cone()) {
    // An exact comparison: only a ball with the very same radius touches the cylinder in one
    // circle, at the height of its centre. A smaller ball never reaches the wall and fails below.
    if (ball.radius == line.radius) {
      t = c;
      return true;
    }
    if (!(ball.radius > line.radius)) return false;
    // A larger ball cuts the cylinder in two circles at equal distances from its centre: radii 5
    // and 3 give 4 each way. The one closer to an end of the sampled extent is taken.
    const double e = std::sqrt(ball.radius * ball.radius - line.radius * line.radius);
    t = nearer_of(c + e, u, v) < nearer_of(c - e, u, v) ? c + e : c - e;
    return true;
  }
  const double s = line.slope;
  const double r0 = line.radius;
  // The ball just touches the cone. The circle of touch is at the foot of the perpendicular from
  // the ball's centre to the cone's line, and it counts only where the cone's radius is positive.
  if (round_surface_distance(line, ball.axis_point) == ball.radius) {
    t = (c - s * r0) / (1.0 + s * s);
    return r0 + s * t > 0.0;
  }
  // Puts the cone's radius r0 + s * t into the ball's equation, with f half the linear term and d
  // a quarter of the discriminant. For s = 0.75, r0 = 0, c = 0 and a ball of radius 5, b2 is
  // 1.5625, d is 39.0625 and the roots are -4 and 4.
  const double f = s * r0 - c;
  const double b2 = 1.0 + s * s;
  const double d = f * f - b2 * (r0 * r0 + c * c - ball.radius * ball.radius);
  if (!(d > 0.0)) return false;
  const double t1 = (-f - std::sqrt(d)) / b2;
  const double t2 = (-f + std::sqrt(d)) / b2;
  // Roots past the apex have a negative radius and belong to the mirrored half of the cone. In the
  // example above -4 gives radius -3 and drops out, leaving 4 with radius 3.
  const bool ok1 = r0 + s * t1 > 0.0;
  const bool ok2 = r0 + s * t2 > 0.0;
  if (ok1 && ok2) {
    t = nearer_of(t1, u, v) <= nearer_of(t2, u, v) ? t1 : t2;
  } else if (ok1 || ok2) {
    t = ok1 ? t1 : t2;
  } else {
    return false;
  }
  return true;
}

// Cuts the ball with the plane of unit normal n and offset d. A plane that only touches, or passes
// within tolerance of touching, is refused and leaves out unchanged. A radius of 5 cut 3 from the
// centre gives a circle of radius 4.
bool sphere_cut_circle(const RoundSurfaceFit& s, const Vec3& n, double d, double tolerance, CutCircle& out) {
  const double h = d - dot3(n, s.axis_point);
  if (!(s.radius - tolerance > std::abs(h))) return false;
  Vec3 e1, e2;
  perpendicular_frame(n, e1, e2);
  out.centre = add3(s.axis_point, scale3(n, h));
  out.radius = std::sqrt(s.radius * s.radius - h * h);
  out.start = add3(out.centre, scale3(e1, out.radius));
  out.normal = n;
  out.offset = d;
  return true;
}

// Fills w.nb and w.shape, which find_round_ends reads, so it must succeed first. The shape cases
// rest on a balance: a face with two ends has as many extra loops as it has bounding features
// beyond two.
bool read_round_shape(RoundWork& w) {
  using namespace round_shapes_detail;
  ScanPass& pass = w.pass;
  RoundRelations& rel = pass.relations;
  const std::uint64_t k = w.k;
  RoundNeighbourLists& nb = w.nb;
  classify_round_neighbours(pass, k, w.s, nb);
  // Dropped neighbours must go before the lists are stored and counted, or they would appear as
  // ends in the relations and upset the balance tested at the bottom.
  std::erase_if(nb.round, [&](std::uint64_t j) { return not_on_one_axis(pass, k, j); });
  const auto aside = [&](std::uint64_t f) { return pass.is_set_aside_flat(k, f); };
  std::erase_if(nb.ends, aside);
  std::erase_if(nb.side, aside);
  std::erase_if(nb.slanted, aside);
  rel.end_planes[k] = nb.ends;
  rel.slanted_planes[k] = nb.slanted;

  const std::vector<List>& runs = rel.gable_runs[k];
  const std::vector<List>& side_loops = rel.side_loops[k];
  std::int64_t loops = 0;
  // A gable run of n faces closes one end with n features, so it accounts for n - 1 extra.
  for (const List& run : runs) loops += static_cast<std::int64_t>(run.size()) - 1;
  // A stepped end of n levels turns n - 1 times more than a plain end.
  for (const List& loop : side_loops) {
    const auto levels = std::count_if(loop.begin(), loop.end(), [&](std::uint64_t f) { return holds(nb.ends, f); });
    if (levels > 0) loops += levels - 1;
  }
  // F() stands for no through plane here, as R() does for no end partner further down. A through
  // plane takes one off the count of ends.
  const bool through = rel.through_plane[k] != w.F();
  const std::int64_t ends = static_cast<std::int64_t>(nb.ends.size() + nb.round.size() + nb.slanted.size() +
                                                      rel.runs_into[k].size()) +
                            (rel.ends_on_partner[k] ? 1 : 0) - (through ? 1 : 0);
  w.loop_count = loops;
  w.end_count = ends;

  RoundShape& c = w.shape;
  const bool cone = w.s.is_cone();
  const bool has_partner = rel.end_partner[k] != w.R();
  c.paired = !rel.runs_into[k].empty() || !rel.run_in_by[k].empty() || !rel.crossing_holes[k].empty() || has_partner;
  const bool sides = !nb.side.empty();
  const bool sides_cut = sides && nb.tangent.empty();
  const bool no_gable = runs.empty();
  const bool no_side_loop = side_loops.empty();
  const std::size_t ends_and_rounds = nb.ends.size() + nb.round.size();
  c.cone_one_end_cut_along = cone && ends == 1 && nb.ends.size() == 1 && sides_cut && nb.slanted.empty() &&
                             nb.round.empty() && no_gable && no_side_loop && !c.paired;
  c.ends_on_run = runs.size() == 1 && !nb.ends.empty() &&
                  std::all_of(nb.ends.begin(), nb.ends.end(), [&](std::uint64_t f) { return pass.in_gable_runs(k, f); });
  // The apex is not among the counted ends, so a cone running to a point has loops == ends - 1
  // where a two-ended face has ends - 2.
  const bool point_end = loops == ends - 1 && (nb.ends.empty() || c.ends_on_run) && nb.round.empty() &&
                         no_side_loop && !c.paired;
  c.cone_slanted_point = cone && point_end && !nb.slanted.empty() && !sides &&
                         (no_gable ? nb.slanted.size() == 1 : runs.size() == 1);
  c.cone_slanted_point_cut_along =
      cone && point_end && sides_cut &&
      (no_gable ? nb.slanted.size() == 1 : runs.size() == 1 && runs[0].size() == nb.ends.size() + nb.slanted.size());
  // One stepped end and the apex: every end plane must be a level of the single side loop. Three
  // levels give loops = 2 and ends = 3.
  c.cone_side_loop_to_point = cone && loops == ends - 1 && side_loops.size() == 1 && nb.slanted.empty() &&
                              nb.round.empty() && nb.tangent.empty() && no_gable && !c.paired &&
                              static_cast<std::int64_t>(nb.ends.size()) == loops + 1;
  const bool only_run_in_by = rel.runs_into[k].empty() && rel.crossing_holes[k].empty() && !has_partner;
  const bool unmarked_partner = rel.runs_into[k].empty() && rel.crossing_holes[k].empty() &&
                                rel.partner_list[k].empty() && has_partner && !rel.partner_marked[k];
  // The last alternative is a plain cone with one end. A paired cone passes only if its pairing
  // comes solely from faces running into it, or from an unmarked partner with an empty partner
  // list.
  c.cone_to_point = c.cone_one_end_cut_along || c.cone_slanted_point || c.cone_slanted_point_cut_along ||
                    c.cone_side_loop_to_point ||
                    (cone && ends == 1 && !sides && nb.slanted.empty() && no_gable &&
                     (!c.paired || only_run_in_by || unmarked_partner));
  const bool one_slanted_run = no_gable ? nb.slanted.size() == 1 : runs.size() == 1 && runs[0].size() == nb.slanted.size();
  c.cone_end_and_slanted_cut_along = cone && !c.cone_to_point && loops == ends - 2 && ends_and_rounds == 1 &&
                                     sides_cut && no_side_loop && !c.paired && one_slanted_run;
  const bool one_long_run = runs.size() == 1 && runs[0].size() >= 2;
  const bool plain_cylinder_run = !cone && one_long_run && !sides && nb.round.empty() && no_side_loop && !c.paired && !through;
  // With one run and no side loops, loops is the run's size less one, so this equation says that
  // the run's faces are the only ends.
  c.cylinder_gable_end = plain_cylinder_run && loops == ends - 1;
  // Two flat ends plus a run between them: a run of 2 gives ends = 4 and loops = 1, hence the 3 in
  // the expected count.
  c.cylinder_two_ends_and_gable =
      plain_cylinder_run && nb.ends.size() == 2 && loops == ends - 3 &&
      std::none_of(nb.ends.begin(), nb.ends.end(), [&](std::uint64_t f) { return pass.in_gable_runs(k, f); }) &&
      std::all_of(nb.slanted.begin(), nb.slanted.end(), [&](std::uint64_t f) { return pass.in_gable_runs(k, f); });
  const bool plain_cut = nb.slanted.empty() && nb.tangent.empty() && no_gable && !c.paired;
  c.two_ends_cut_along = !nb.round.empty() && sides && plain_cut && no_side_loop && ends_and_rounds == 2;
  c.round_neighbour_and_side_loop = nb.round.size() == 1 && side_loops.size() == 1 && plain_cut;
  c.cone_two_ends_cut_along =
      cone && sides_cut && nb.slanted.empty() && no_gable && no_side_loop && !c.paired && !c.cone_to_point &&
      ends_and_rounds == 2;

  const std::int64_t extra = c.cone_to_point || c.cylinder_gable_end ? 1 : 0;
  const std::int64_t expected = ends - (c.cylinder_two_ends_and_gable ? 3 : 2) + extra;
  // Two plain flat ends give 2 - 2 = 0 loops, and a cone with one end and its apex gives 1 - 2 + 1
  // = 0. Any other balance means the neighbours do not close the face in a known way.
  if (loops != expected) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
  if (!nb.round.empty() && sides && !c.two_ends_cut_along && !c.round_neighbour_and_side_loop &&
      !c.cone_end_and_slanted_cut_along) {
    return w.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
  }
  return true;
}

// The first two entries of w.end_positions become the face's ends, so the order of the blocks
// below is part of the result. Later blocks also look at how many entries the earlier ones left.
bool find_round_ends(RoundWork& w) {
  using namespace round_shapes_detail;
  ScanPass& pass = w.pass;
  RoundRelations& rel = pass.relations;
  const std::uint64_t k = w.k;
  const RoundSurfaceFit& s = w.s;
  const double tolerance = w.tolerance();
  const RoundShape& c = w.shape;
  std::vector<double>& list = w.end_positions;
  list.clear();
  w.meet_positions.clear();
  const double apex = s.is_cone() ? -s.radius / s.slope : 0.0;
  const std::vector<List>& side_loops = rel.side_loops[k];

  for (std::uint64_t f : w.nb.ends) {
    // Flats in a gable run or a side loop are skipped here, because each run or loop gives a
    // single position further down.
    if (!pass.in_gable_runs(k, f) && !in_side_loops(w, f)) list.push_back(axis_hits_plane(s, w.plane(f)));
  }
  if (side_loops.size() == 1 && c.cone_side_loop_to_point) {
    list.push_back(farthest_end_position(w, 0, apex));
  } else if (side_loops.size() == 1 && !list.empty()) {
    list.push_back(farthest_end_position(w, 0, list[0]));
  } else if (side_loops.size() == 2) {
    // Each loop is measured against the mean of the other, which finds the outermost level at both
    // ends: levels 1, 2 and 9, 10 have means 1.5 and 9.5 and give 1 and 10.
    list.push_back(farthest_end_position(w, 0, mean_end_position(w, 1)));
    list.push_back(farthest_end_position(w, 1, mean_end_position(w, 0)));
  }
  for (std::uint64_t f : w.nb.slanted) {
    if (!pass.in_gable_runs(k, f)) list.push_back(axis_hits_plane(s, w.plane(f)));
  }
  // A gable run has no single plane, so its position is the mean height of the samples near any of
  // its planes. With no sample near, the mean of the planes' own crossings with the axis is used.
  for (const List& run : rel.gable_runs[k]) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const Point3& p : pass.round_samples[k]) {
      const bool near = std::any_of(run.begin(), run.end(), [&](std::uint64_t f) {
        return std::abs(dot3(w.plane(f).normal, p) - w.plane(f).offset) <= 10.0 * tolerance;
      });
      if (near) {
        sum += w.axial(p);
        ++count;
      }
    }
    if (count == 0) {
      for (std::uint64_t f : run) sum += axis_hits_plane(s, w.plane(f));
      count = run.size();
    }
    list.push_back(sum / static_cast<double>(count));
  }
  // The two flat ends were added first, so this cuts off the position of the gable run, which lies
  // between the ends and bounds neither.
  if (c.cylinder_two_ends_and_gable) list.resize(2, 0.0);
  for (std::uint64_t j : w.nb.round) {
    double t = 0.0;
    if (!meeting_height(pass, k, j, t)) return w.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
    list.push_back(t);
  }
  // The side loop could not be placed earlier because the list was still empty; the round
  // neighbour's height now serves as its reference.
  if (c.round_neighbour_and_side_loop && list.size() == 1) list.push_back(farthest_end_position(w, 0, list[0]));

  for (std::uint64_t j : rel.runs_into[k]) {
    double position = 0.0;
    const RoundSurfaceFit& other = pass.round_surface(j);
    if (!runs_into_at(s, other, tolerance, position)) {
      pass.subjects = {k, j};
      return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    }
    // A hollow face with one known end that meets a solid ball is carried right through the ball,
    // instead of stopping at its centre height.
    if (other.sphere && list.size() == 1 && !rel.convex[k] && rel.convex[j]) {
      double low = 0.0, high = 0.0;
      const std::vector<Point3> corners = triangle_corners(w);
      if (axial_range(s, corners, low, high) && low + tolerance < high) {
        const double centre = w.axial(other.axis_point);
        const double e0 = list[0];
        // The new end goes on the far side from e0, past both the face and the ball. With e0 = low
        // = -5, high = 4 and a ball of radius 5 at 0, it is max(4, 6) + 1 = 7.
        position = e0 - low < high - e0 ? std::max(high, centre + other.radius + 1.0) + 1.0
                                        : std::min(low, centre - other.radius - 1.0) - 1.0;
        pass.through_ball[k] = true;
      }
    }
    list.push_back(position);
    w.meet_positions.push_back(position);
  }
  if (rel.ends_on_partner[k]) {
    const std::uint64_t partner = rel.end_partner[k];
    double position = 0.0;
    if (runs_into_at(s, pass.round_surface(partner), tolerance, position)) {
      list.push_back(position);
      w.meet_positions.push_back(position);
    } else if (list.empty() || pass.round_samples[k].empty()) {
      pass.subjects = {k, partner};
      return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    } else {
      // When no crossing is found, the end is the sample farthest from the first end, pushed out
      // by ten tolerances so that the face reaches a little beyond its samples.
      const double e0 = list[0];
      double f = e0;
      double farthest = 0.0;
      for (const Point3& p : pass.round_samples[k]) {
        const double t = w.axial(p);
        if (std::abs(t - e0) > farthest) {
          farthest = std::abs(t - e0);
          f = t;
        }
      }
      list.push_back(f > e0 ? f + 10.0 * tolerance : f - 10.0 * tolerance);
    }
  }
  if (c.cylinder_gable_end) {
    double low = 0.0, high = 0.0;
    // Here the run's faces are the only ends, so its mean position says nothing about the length;
    // the sampled extent replaces the list.
    list.clear();
    if (axial_range(s, pass.round_samples[k], low, high)) list = {low, high};
    if (list.size() != 2) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
  }

  const auto no_length = [&] {
    return w.refuse("mesh_planes.round_no_length_between", "A round face has no length between its ends");
  };
  const auto runs_point = [&] {
    return w.refuse(kConeRunsPoint.id, kConeRunsPoint.text);
  };
  if (c.cone_to_point) {
    if (list.empty()) return no_length();
    const double e0 = list[0];
    const bool open = c.cone_slanted_point || c.cone_slanted_point_cut_along;
    // Every corner must lie between the end and the apex. When a slanted cut forms the end,
    // corners may pass e0 on the side away from the apex, so that limit is lifted, but none may
    // pass the apex.
    const double lower = open && apex > e0 ? -1e300 : std::min(e0, apex) - tolerance;
    const double upper = open && e0 > apex ? 1e300 : std::max(e0, apex) + tolerance;
    for (const Point3& p : triangle_corners(w)) {
      const double t = w.axial(p);
      if (t < lower || t > upper) return runs_point();
    }
    list.push_back(apex);
  }
  // The shape cases leave two ends for every face that gets here; one that has fewer is refused
  // rather than read past its list.
  if (list.size() < 2 || std::abs(list[0] - list[1]) <= tolerance) return no_length();
  // Neither end may have shrunk to a point, except that the second may do so when it is the apex
  // of a cone that runs to one.
  if (s.is_cone() && (radius_at(s, list[0]) <= tolerance || (!c.cone_to_point && radius_at(s, list[1]) <= tolerance))) {
    return runs_point();
  }
  return true;
}

}  // namespace kelvo::mesh::scan
