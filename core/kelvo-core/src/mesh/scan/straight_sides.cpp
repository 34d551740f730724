// A round face bounded by two ends and two straight sides: its single boundary loop read as end,
// side, end, side once the notches of a cone's wide end and the joints of a slanted end are set
// aside, and, where each side is a straight line of the surface (a flat face along a cylinder, or
// touching a cone), its four corners placed on those lines, its span between them and its end
// curves. Half cylinders, D-shafts and rounded edges between flat faces are such faces.
#include <algorithm>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace straight_sides_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

Point3 centroid_of(const ScanPass& pass, std::uint64_t t) {
  const auto& c = pass.triangles[t];
  return scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 0.3333333333333333);
}

// The corners where the loop enters and leaves the notches of the wide end, set aside with the
// face beside each, counting in `mismatches` the notches whose two corners lie beside different
// faces.
bool set_aside_notch_corners(RoundWork& w, const LengthwiseCuts& c, FourSides& out, std::vector<std::size_t>& corners,
                             std::size_t& mismatches) {
  const auto& L = *out.loop;
  const auto& N = *out.across;
  // Equal radii make end 0 the wide end, and a slanted run can be the wide end only as end 1.
  const std::size_t wide = radius_at(w.s, c.cut_ends[1].position) <= radius_at(w.s, c.cut_ends[0].position) ? 0 : 1;
  const std::uint64_t wide_face = cut_end_face_number(w, c, wide);
  const bool gable_wide = c.end_from_gable_run && wide == 1;
  const auto cut = [&](std::uint64_t face) { return holds(c.wide_end_cuts, face); };
  constexpr std::uint64_t kNoFace = ~std::uint64_t{0};
  // `before` holds the face beside the corner where the loop last entered a notch, until the
  // leaving corner is compared with it. If the corner list starts inside a notch, its leaving
  // corner comes first and waits in `first` for the entry at the list's end. Leaving beside face 7
  // at the start and entering beside face 8 at the end counts one mismatch.
  std::uint64_t before = kNoFace, first = kNoFace;
  std::vector<std::size_t> kept;
  std::vector<std::size_t> per_plane(c.wide_end_cuts.size(), 0);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::size_t q = corners[i];
    const std::uint64_t prev = N[corners[(i + corners.size() - 1) % corners.size()]];
    const std::uint64_t cur = N[q];
    if (!cut(prev) && !cut(cur)) {
      kept.push_back(q);
      continue;
    }
    // Two notch cuts meeting each other at a corner leave no piece of the end between them, so the
    // loop cannot be read as separate notches.
    if (cut(prev) && cut(cur)) return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
    const std::uint64_t other = cut(prev) ? cur : prev;
    const bool beside = gable_wide ? other < w.F() && w.pass.in_gable_runs(w.k, other) : other == wide_face;
    if (!beside) return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
    out.cut_corners.emplace_back(L[q], other);
    const std::uint64_t plane = cut(prev) ? prev : cur;
    ++per_plane[static_cast<std::size_t>(std::find(c.wide_end_cuts.begin(), c.wide_end_cuts.end(), plane) -
                                         c.wide_end_cuts.begin())];
    if (cut(cur)) {
      before = other;
    } else if (before == kNoFace) {
      first = other;
    } else {
      if (other != before) ++mismatches;
      before = kNoFace;
    }
  }
  if (before != kNoFace && first != kNoFace && before != first) ++mismatches;
  // A notch has one corner going in and one coming out, so any other count for a cut is refused,
  // including a cut the loop never met.
  if (std::any_of(per_plane.begin(), per_plane.end(), [](std::size_t n) { return n != 2; })) {
    return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
  }
  corners = kept;
  return true;
}

}  // namespace straight_sides_detail

// Adds w.F() to a round end's number so it matches the numbers found along the edge loops. Between
// plain ends the flat ones come first: with one end plane, end 0 is flat and end 1 round, so with
// w.F() = 40 a stored 3 becomes 43. With a slanted plane or run, end 1 is that flat end, and end 0
// is round only when there is no end plane.
std::uint64_t cut_end_face_number(const RoundWork& w, const LengthwiseCuts& cuts, std::size_t end) {
  const std::size_t end_planes = w.pass.relations.end_planes[w.k].size();
  const bool from_slanted_end = cuts.end_from_slanted_plane || cuts.end_from_gable_run;
  const bool round = from_slanted_end ? end == 0 && end_planes == 0 : end >= end_planes;
  return cuts.cut_ends[end].face + (round ? w.F() : 0);
}

// A plane parallel to the axis at distance d meets the cone where d² + y² = (slope * u)², with u
// measured from the cone's point. That is a hyperbola centred level with the point, with half-axes
// d / |slope| along the axis and d across it: d = 2 and slope 0.5 give 4 and 2. The slope must not
// be zero. The major direction follows the widening of the cone, which selects the branch on the
// face's side of the point.
EdgeCurve side_hyperbola(const RoundSurfaceFit& s, const AxisOffset& offset) {
  EdgeCurve curve;
  curve.centre = add3(add3(s.axis_point, scale3(offset.dir, offset.dist)), scale3(s.axis, -s.radius / s.slope));
  curve.normal = offset.dir;
  curve.radius = offset.reach() / std::abs(s.slope);
  curve.major_direction = s.slope > 0.0 ? s.axis : scale3(s.axis, -1.0);
  curve.minor_radius = offset.reach();
  curve.hyperbola = true;
  return curve;
}

// Tests each vertex chosen by `read` against every run plane but the one it borders, flipping the
// sign for a lower end. Offsets within ten tolerances count for neither shape, so a flat run sets
// neither flag, while a run that bends both ways sets both and leaves the decision to the caller.
RunShape slanted_run_shape(const RoundWork& w, const std::vector<std::uint64_t>& run,
                           const std::vector<std::uint32_t>& loop, const std::vector<std::uint64_t>& across, bool upper,
                           const std::function<bool(std::size_t)>& read) {
  RunShape shape;
  const double reach = 10.0 * w.tolerance();
  for (std::size_t p = 0; p < loop.size(); ++p) {
    if (!read(p)) continue;
    for (std::uint64_t g : run) {
      if (g == across[p]) continue;
      const double x = (upper ? 1.0 : -1.0) * axial_side(w.s, w.plane(g), w.pass.vertices[loop[p]]);
      shape.valley = shape.valley || x > reach;
      shape.ridge = shape.ridge || x < -reach;
    }
  }
  return shape;
}

// Finds the angle of the surface line along which flat face f meets the round face. A plane
// already listed as tangent brings its angle with it; otherwise the angle comes from the plane's
// distance to the axis, and the loop vertices from first to last choose between two lines. Returns
// false if the plane passes beyond the surface. `last` must be a valid loop position, since the
// walk ends only on reaching it.
bool side_angle(const RoundWork& w, std::uint64_t f, const std::vector<std::uint32_t>& loop, std::size_t first,
                std::size_t last, double& angle) {
  for (const auto& [plane, line] : w.nb.tangent) {
    if (plane == f) {
      angle = line;
      return true;
    }
  }
  const RoundSurfaceFit& s = w.s;
  const Region& plane = w.plane(f);
  const double T = w.tolerance();
  Vec3 dir = unit_vector_or_zero(sub3(plane.normal, scale3(s.axis, dot3(plane.normal, s.axis))));
  const double mid = (w.end_positions[0] + w.end_positions[1]) / 2.0;
  // The distance is taken halfway between the two ends, so a plane tilted slightly against the
  // axis is judged at its middle and not at the axis point. A negative distance turns dir round,
  // making it point from the axis to the plane.
  double B = (plane.offset - dot3(plane.normal, add3(s.axis_point, scale3(s.axis, mid)))) / dot3(plane.normal, dir);
  if (!(B >= 0.0)) dir = scale3(dir, -1.0);
  B = std::abs(B);
  const double C = std::atan2(dot3(dir, s.perp2), dot3(dir, s.perp1));
  double phi = 0.0;
  if (s.is_cone() && B <= T) {
    // A plane through the axis cuts a cone along two lines a quarter turn either side of the
    // plane's direction, whatever the radius, so this case is taken before the radius is compared.
    phi = std::acos(-1.0) / 2.0;
  } else if (std::abs(B - s.radius) <= T) {
    angle = C;
    return true;
  } else if (B < s.radius) {
    // Half the angle between the two lines cut by the plane: a distance of 3 on a radius of 5
    // gives about 53.1 degrees to each side of C.
    phi = std::acos(B / s.radius);
  } else {
    return false;
  }
  // Of the two lines the plane cuts, the one the loop runs beside.
  Vec3 sum;
  for (std::size_t p = first;; p = (p + 1) % loop.size()) {
    const Vec3 q = sub3(w.pass.vertices[loop[p]], s.axis_point);
    // Unit directions are summed instead of angles, which would fail at the half turn: 179 and
    // -179 degrees average to 0, while their directions add up to point at 180.
    sum = add3(sum, unit_vector_or_zero(sub3(q, scale3(s.axis, dot3(q, s.axis)))));
    if (p == last) break;
  }
  const double toward = std::atan2(dot3(sum, s.perp2), dot3(sum, s.perp1));
  angle = angle_distance(C - phi, toward) < angle_distance(C + phi, toward) ? C - phi : C + phi;
  return true;
}

bool read_four_sides(RoundWork& w, const LengthwiseCuts& c, FourSides& out) {
  using namespace straight_sides_detail;
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  if (w.edge_loops.size() != 1) {
    return w.refuse("mesh_planes.round_straight_sides_more", "A round face with straight sides has more than one edge");
  }
  // These pointers refer to lists owned by w, so `out` is usable only while w lives and its loops
  // are left unchanged.
  out.loop = &w.edge_loops[0];
  out.across = &w.loop_neighbours[0];
  const auto& L = *out.loop;
  const auto& N = *out.across;
  std::vector<std::size_t> corners;
  for (std::size_t p = 0; p < L.size(); ++p) {
    if (pass.corner_vertex[L[p]]) corners.push_back(p);
  }
  // Notch corners are taken out before the joints are counted, because a notch lying over a joint
  // hides it from the loop; `mismatches` carries those hidden joints into the count below.
  std::size_t mismatches = 0;
  if (w.shape.cone_two_ends_cut_along && !c.wide_end_cuts.empty() &&
      !set_aside_notch_corners(w, c, out, corners, mismatches)) {
    return false;
  }
  if (c.end_from_gable_run) {
    const auto in_run = [&](std::uint64_t face) { return face < w.F() && pass.in_gable_runs(w.k, face); };
    std::vector<std::size_t> kept;
    for (std::size_t p : corners) {
      const std::uint64_t a = N[(p + N.size() - 1) % N.size()];
      const std::uint64_t b = N[p];
      if (a != b && in_run(a) && in_run(b)) {
        out.gable_joints.push_back({L[p], {a, b}});
      } else {
        kept.push_back(p);
      }
    }
    corners = kept;
    // A run of n faces has n - 1 joints, each seen as a corner or hidden by a notch. Three faces
    // with one joint seen and one mismatch pass, as 1 + 1 + 1 is not below 3; without the mismatch
    // they are refused.
    if (out.gable_joints.size() + mismatches + 1 < rel.gable_runs[w.k][0].size()) {
      return w.refuse(kGable.id, kGable.text);
    }
  }
  if (corners.size() != 4) return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
  const bool round_ends = w.shape.two_ends_cut_along || c.end_from_slanted_plane || c.end_from_gable_run;
  for (std::size_t side = 0; side < 4; ++side) {
    out.side_corners[side] = corners[side];
    const std::uint64_t face = N[corners[side]];
    out.face[side] = face;
    const bool flat = face < w.F();
    if (flat && (holds(rel.end_planes[w.k], face) || holds(rel.slanted_planes[w.k], face))) {
      out.side_is_end[side] = true;
      // `value` holds an axial position for an end but an angle for a straight side. A cone cut
      // along by flat faces gets no value for its sides, since they meet it in hyperbolas and not
      // in lines at one angle.
      out.value[side] = axis_hits_plane(w.s, w.plane(face));
    } else if (round_ends && pass.is_round_face_number(face) && holds(w.nb.round, face - w.F())) {
      out.side_is_end[side] = true;
      if (!meeting_height(pass, w.k, face - w.F(), out.value[side])) {
        return w.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
      }
    } else if (!w.shape.cone_two_ends_cut_along) {
      // Only a flat face can be a straight side.
      if (!flat) return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
      if (!side_angle(w, face, L, corners[side], corners[(side + 1) % 4], out.value[side])) {
        return w.refuse(kFlatBesideRound.id, kFlatBesideRound.text);
      }
    } else if (!flat) {
      return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
    }
  }
  for (std::size_t side = 0; side < 4; ++side) {
    // The fits rely on this strict alternation: they take an end and a side at each corner, and
    // the two sides as stretches two apart.
    if (out.side_is_end[side] == out.side_is_end[(side + 1) % 4]) {
      return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text);
    }
  }
  return true;
}

bool fit_round_between_generators(RoundWork& w, const FourSides& sides) {
  using namespace straight_sides_detail;
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const RoundSurfaceFit& s = w.s;
  const auto& L = *sides.loop;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t n = (k + 1) % 4;
    const std::size_t line = sides.side_is_end[k] ? n : k;
    const std::size_t end = sides.side_is_end[k] ? k : n;
    const double theta = sides.value[line];
    const std::uint64_t g = sides.face[end];
    const bool slanted = g < w.F() && holds(rel.slanted_planes[w.k], g);
    // A slanted end meets each side line at its own height, so the height is worked out at that
    // line's angle; any other end has one height all round.
    const double t = slanted ? ruling_hits_plane(s, w.plane(g), theta) : sides.value[end];
    pass.placed_points[L[sides.side_corners[n]]] = surface_point(s, theta, t);
    pass.placed[L[sides.side_corners[n]]] = true;
  }

  const std::size_t first = sides.side_is_end[0] ? 1 : 0;
  const double a = sides.value[first];
  const double b = sides.value[first + 2];
  const double through = angle_of_point(s, centroid_of(pass, w.largest_triangle));
  // Chooses the arc that holds the largest triangle's centroid. With lines at 10 and 100 degrees,
  // a centroid at 50 starts at 10 and spans 90, while one at 200 starts at 100 and spans 270.
  const double start = angle_between(a, b) > angle_between(a, through) ? a : b;
  const double other = start == a ? b : a;
  w.face.span = angle_between(start, other);
  if (!(w.face.span > 0.0)) return w.refuse(kTwoSidesOneLine.id, kTwoSidesOneLine.text);
  w.face.span_start = add3(scale3(s.perp1, std::cos(start)), scale3(s.perp2, std::sin(start)));

  // Curves are recorded here for flat ends only; an end on a round neighbour sets the corner
  // heights but gets no curve in this step.
  for (std::uint64_t f : rel.end_planes[w.k]) pass.edge_curves[{f, w.k}] = axis_circle(s, axis_hits_plane(s, w.plane(f)));
  for (std::uint64_t f : rel.slanted_planes[w.k]) {
    if (!record_slanted_end(w, f, false)) return false;
  }
  return true;
}

bool fit_straight_sided_round(RoundWork& w, const LengthwiseCuts& cuts) {
  // This kind of cut has its own fit and returns before the loop is read, so it need not have four
  // stretches. On either path the record is completed only after the fit succeeds.
  if (cuts.cuts_across_one_end) return fit_cone_cut_across_one_end(w, cuts) && complete_round_record(w);
  FourSides sides;
  if (!read_four_sides(w, cuts, sides)) return false;
  const bool fitted = w.shape.cone_two_ends_cut_along ? fit_straight_sided_cone(w, cuts, sides)
                                                      : fit_round_between_generators(w, sides);
  return fitted && complete_round_record(w);
}

}  // namespace kelvo::mesh::scan
