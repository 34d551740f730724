// Round faces that meet end to end on one axis (a stepped shaft, a pin with a domed end) were each
// fitted on their own, so their axes differ by the scan's noise. Each such group gets one axis
// direction and one axis line, every member is refitted on them, and spheres and the cylinders
// they cap are snapped to one radius. The snaps assign the very double the other face holds:
// later steps compare them for exact equality.
#include <algorithm>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace coaxial_groups_detail {

using List = std::vector<std::uint64_t>;

// The radius a surface shows towards a sphere centre on its axis: the distance to a cone, the
// radius of a cylinder.
double radius_toward(const RoundSurfaceFit& s, const Point3& q) {
  return s.is_cone() ? round_surface_distance(s, q) : s.radius;
}

// The first fits in round_surfaces are only read; every result goes to aligned_rounds, so whether
// a member is a sphere is asked of the first fit.
struct Group {
  ScanPass& pass;
  List members;
  Vec3 axis{0, 0, 1};
  double tolerance;

  bool sphere(std::uint64_t j) const { return pass.round_surfaces[j].sphere; }
  const std::vector<Point3>& samples(std::uint64_t j) const { return pass.round_samples[j]; }
  RoundSurfaceFit& aligned(std::uint64_t j) { return pass.aligned_rounds[j]; }

  // A sphere's centre is projected onto the plane through the origin square to the axis, so only
  // its sideways position counts: with axis (0,0,1), centre (3,4,10) gives (3,4,0).
  Point3 axis_foot(std::uint64_t j) {
    const RoundSurfaceFit& s = aligned(j);
    if (!s.sphere) return s.axis_point;
    return sub3(s.axis_point, scale3(axis, dot3(s.axis_point, axis)));
  }

  bool refuse(std::string_view id, std::string_view text) {
    pass.give_up_round_face(id, text);
    return false;
  }
  bool refuse_apart() {
    return refuse("mesh_planes.rounds_end_to_end_apart", "Two round faces meet end to end but do not share one axis");
  }
};

// The centre of the cap sphere p lies on, if any: past the circle where the sphere touches the
// surface, on the side away from the bulk of the face.
const Point3* cap_centre_of_point(const Group& g, const RoundSurfaceFit& r, const std::vector<Point3>& caps,
                                  double mean_axial, const Point3& p) {
  const double axial = dot3(sub3(p, r.axis_point), g.axis);
  for (const Point3& q : caps) {
    double h = dot3(sub3(q, r.axis_point), g.axis);
    // Moves h from the sphere centre to the circle where the sphere touches the surface, found by
    // dropping a perpendicular onto the sloping line. With slope 1, radius 2 and h = 4 this gives
    // 4 - 6 * 1 / 2 = 1. A cylinder has slope 0, so h stays at the centre.
    h -= (h * r.slope + r.radius) * r.slope / (r.slope * r.slope + 1.0);
    // The sign picks the side of the circle facing away from the mean, and points within tolerance
    // of the circle still count as part of the surface.
    if ((axial - h) * (mean_axial < h ? 1.0 : -1.0) > g.tolerance) return &q;
  }
  return nullptr;
}

// A cylinder or cone capped by spheres of the group is refitted without the points on the caps,
// at most three times, until the points it leaves out no longer change.
void fit_without_caps(Group& g, std::uint64_t j, const Point3& c) {
  const std::vector<Point3>& points = g.samples(j);
  if (points.empty()) return;
  std::vector<Point3> caps;
  for (std::uint64_t s : g.members) {
    if (!g.sphere(s) || g.samples(s).empty()) continue;
    // The sphere keeps its height along the axis but is moved sideways onto the shared line, which
    // relies on c having no component along the axis.
    const Point3 q = add3(c, scale3(g.axis, dot3(g.aligned(s).axis_point, g.axis)));
    double mean = 0.0;
    for (const Point3& p : g.samples(s)) mean += length3(sub3(p, q));
    mean /= static_cast<double>(g.samples(s).size());
    // The sphere's radius is measured afresh from its samples about the moved centre, and it
    // counts as a cap only if this matches the surface.
    if (std::abs(radius_toward(g.aligned(j), q) - mean) <= g.tolerance) caps.push_back(q);
  }
  if (caps.empty()) return;

  // Taken once over all the points, so the side on which each cap lies cannot change between
  // rounds.
  double mean_axial = 0.0;
  for (const Point3& p : points) mean_axial += dot3(sub3(p, g.aligned(j).axis_point), g.axis);
  mean_axial /= static_cast<double>(points.size());
  RoundSurfaceFit current = g.aligned(j);
  bool converged = false;
  for (int round = 0; round < 3 && !converged; ++round) {
    std::vector<Point3> kept;
    for (const Point3& p : points) {
      if (cap_centre_of_point(g, current, caps, mean_axial, p) == nullptr) kept.push_back(p);
    }
    if (kept.empty() || kept.size() == points.size()) return;
    // Each round starts again from the aligned fit; only the choice of points carries over. An
    // early return leaves that fit as it was.
    RoundSurfaceFit refit = g.aligned(j);
    if (!fit_radius_about_axis(kept, refit.axis_point, refit) || refit.is_cone() != g.aligned(j).is_cone()) return;
    std::size_t moved = 0;
    for (const Point3& p : points) {
      const bool before = cap_centre_of_point(g, current, caps, mean_axial, p) != nullptr;
      const bool after = cap_centre_of_point(g, refit, caps, mean_axial, p) != nullptr;
      if (before != after) ++moved;
    }
    current = refit;
    converged = moved == 0;
  }
  if (!converged) return;
  double deviation = 0.0;
  for (const Point3& p : points) {
    const Point3* q = cap_centre_of_point(g, current, caps, mean_axial, p);
    // Points left out of the refit are still checked, against the sphere the surface would meet
    // there, so the deviation covers the whole face.
    const double off = q != nullptr ? std::abs(length3(sub3(p, *q)) - radius_toward(current, *q))
                                    : round_surface_distance(current, p);
    deviation = std::max(deviation, off);
  }
  if (deviation <= g.tolerance) {
    current.deviation = deviation;
    g.aligned(j) = current;
  }
}

// The order matters: direction first, then a refit of each member, then the shared line, then the
// caps, and the spheres last because they copy radii from the finished cylinders and cones.
bool align_group(Group& g) {
  ScanPass& pass = g.pass;
  RoundRelations& rel = pass.relations;
  const List& members = g.members;
  // Half of flat_angle, turned from degrees into radians: a flat_angle of 10 gives cos 5°, about
  // 0.996.
  const double cos5 = std::cos(pass.options.flat_angle / 2.0 * std::acos(-1.0) / 180.0);

  // flat_face_count is one past the last face and stands for "none found". The test below checks
  // for it before asking for the area of best.
  std::uint64_t best = pass.flat_face_count;
  for (std::uint64_t j : members) {
    if (members.size() >= 2 && g.sphere(j) && rel.ground_sphere[j]) continue;
    for (std::uint64_t f : rel.end_planes[j]) {
      if (best == pass.flat_face_count || pass.flat_plane(f).area > pass.flat_plane(best).area) best = f;
    }
  }
  const bool two_spheres = members.size() == 2 && g.sphere(members[0]) && g.sphere(members[1]);
  const bool has_best = best != pass.flat_face_count;
  if (two_spheres) {
    g.axis = unit_vector_or_zero(
        sub3(pass.round_surfaces[members[1]].axis_point, pass.round_surfaces[members[0]].axis_point));
  } else if (has_best) {
    g.axis = pass.flat_plane(best).normal;
  } else {
    const std::uint64_t j = members[0];
    // A lone face may do without a flat end if it is a sphere or has one of these relations;
    // round_face_count means "no such face" here. A lone sphere keeps the default axis.
    const bool alone_with_reason =
        members.size() == 1 && (g.sphere(j) || !rel.slanted_planes[j].empty() ||
                                rel.only_sphere[j] != pass.round_face_count || rel.cross_partner[j] != pass.round_face_count);
    if (!alone_with_reason) {
      return g.refuse("mesh_planes.rounds_end_to_end_no_flat",
                      "Round faces that meet end to end end in no flat face square to their axis");
    }
    if (!g.sphere(j)) g.axis = unit_vector_or_zero(pass.round_surfaces[j].axis);
  }
  // A plane's normal may point either way along the axis, so it is turned to agree with the first
  // member.
  if (!two_spheres && dot3(g.axis, pass.round_surfaces[members[0]].axis) < 0.0) g.axis = scale3(g.axis, -1.0);

  for (std::uint64_t j : members) {
    const RoundSurfaceFit& first = pass.round_surfaces[j];
    if (first.sphere) {
      RoundSurfaceFit s = first;
      s.axis = g.axis;
      perpendicular_frame(g.axis, s.perp1, s.perp2);
      g.aligned(j) = s;
      continue;
    }
    if (members.size() >= 2 && std::abs(dot3(first.axis, g.axis)) < cos5) {
      return g.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
    }
    RoundSurfaceFit refit;
    // The squared slope has no sign, so it stays valid even if the first fit's axis ran the
    // opposite way.
    const bool fitted = first.is_cone() ? fit_cone(g.samples(j), g.axis, first.slope * first.slope, refit)
                                        : fit_cylinder(g.samples(j), g.axis, refit);
    if (!fitted || refit.deviation > g.tolerance || (first.is_cone() && refit.slope == 0.0)) {
      return g.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
    }
    refit.axis = g.axis;
    // Only a lone face gets here without a flat face, since larger groups were refused above or
    // hold just two spheres. Its direction came from its own first fit, so it is refined.
    if (!has_best) {
      if (refit.is_cone()) {
        refine_cone_fit(g.samples(j), refit);
      } else {
        refine_cylinder_fit(g.samples(j), refit);
      }
    }
    g.aligned(j) = refit;
  }
  if (members.size() < 2) return true;

  double area = 0.0;
  // The shared line is the mean of the feet weighted by area: areas 30 and 10 with feet at x = 0
  // and x = 0.04 give x = 0.01.
  Point3 c;
  for (std::uint64_t j : members) {
    c = add3(c, scale3(g.axis_foot(j), pass.round_area[j]));
    area += pass.round_area[j];
  }
  c = scale3(c, 1.0 / area);
  for (std::uint64_t j : members) {
    if (length3(sub3(g.axis_foot(j), c)) > g.tolerance) return g.refuse_apart();
    if (g.sphere(j)) continue;
    RoundSurfaceFit& s = g.aligned(j);
    if (!fit_radius_about_axis(g.samples(j), c, s) || s.deviation > g.tolerance) return g.refuse_apart();
  }
  for (std::uint64_t j : members) {
    if (!g.sphere(j)) fit_without_caps(g, j, c);
  }
  for (std::uint64_t s : members) {
    if (!g.sphere(s)) continue;
    RoundSurfaceFit& ball = g.aligned(s);
    ball.axis_point = add3(c, scale3(g.axis, dot3(ball.axis_point, g.axis)));
    double radius = 0.0;
    for (const Point3& p : g.samples(s)) radius += length3(sub3(p, ball.axis_point));
    // The lower bound of 1 gives a sphere without samples radius 0 instead of dividing zero by
    // zero.
    radius /= static_cast<double>(std::max<std::size_t>(g.samples(s).size(), 1));
    for (std::uint64_t j : members) {
      if (g.sphere(j)) continue;
      const double r = radius_toward(g.aligned(j), ball.axis_point);
      // With tolerance 0.05, a measured 4.98 beside a cylinder of radius 5 becomes exactly 5.
      if (std::abs(r - radius) <= g.tolerance) radius = r;
    }
    ball.radius = radius;
    // Measured again because both centre and radius may have changed since the first fit.
    double deviation = 0.0;
    for (const Point3& p : g.samples(s)) deviation = std::max(deviation, round_surface_distance(ball, p));
    ball.deviation = deviation;
    if (deviation > g.tolerance) return g.refuse_apart();
  }
  return true;
}

}  // namespace coaxial_groups_detail

// Stops at the first group refused, so the faces of later groups then still hold default fits.
bool align_coaxial_groups(ScanPass& pass) {
  using namespace coaxial_groups_detail;
  const std::uint64_t n = pass.round_face_count;
  pass.aligned_rounds.assign(n, RoundSurfaceFit{});
  std::vector<bool> visited(n, false);
  std::vector<std::uint64_t>& parent = pass.relations.axis_parent;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (visited[i]) continue;
    Group g{pass, {}, {0, 0, 1}, pass.options.tolerance};
    const std::uint64_t root = axis_group_root(parent, i);
    for (std::uint64_t j = 0; j < n; ++j) {
      // Members come in ascending order and include i, so the list is never empty and members[0]
      // is i.
      if (axis_group_root(parent, j) == root) g.members.push_back(j);
    }
    pass.subjects = g.members;
    if (!align_group(g)) return false;
    for (std::uint64_t j : g.members) visited[j] = true;
  }
  return true;
}

}  // namespace kelvo::mesh::scan
