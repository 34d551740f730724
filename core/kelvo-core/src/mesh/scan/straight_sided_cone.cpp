// A cone between two ends whose straight sides are flat faces parallel to its axis, each meeting it
// along a hyperbola: its four corners placed where a side crosses an end, its span set from the
// corners on its narrower end, the notches other cuts take from its wider end placed and checked,
// and the curves and caps of its ends and sides recorded.
#include <algorithm>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace straight_sided_cone_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// Carries one cone fit through its steps, which share the arrays below and write their results
// into w and its pass. place_corners has to run first, because set_span reads the corner angles,
// positions and end faces it stores. The work, the cuts and the sides are held by reference and
// must outlive the object. The steps themselves undo nothing when one of them refuses: points
// already placed and caps already appended are left as written.
struct SidedCone {
  RoundWork& w;
  const LengthwiseCuts& c;
  const FourSides& sides;
  const RoundSurfaceFit& s;
  const double T;
  const double pi = std::acos(-1.0);
  // This array and the next two share one index: entry n describes the loop corner at
  // sides.side_corners[n], which lies between stretch n - 1 and stretch n, corner 0 lying between
  // stretches 3 and 0.
  std::array<double, 4> corner_angle_at{};
  std::array<double, 4> corner_positions{};
  // Held in the numbering cut_end_face_number returns, round faces shifted up by w.F(), so that
  // set_span can compare the two directly.
  std::array<std::uint64_t, 4> corner_ends{};
  std::vector<AxisOffset> offsets;  // per side plane
  // Angle about the axis, from perp1 towards perp2, of each side plane's direction; entry k
  // belongs with offsets[k] and side_planes()[k], so that list must keep its order while this
  // object lives.
  std::vector<double> phi;

  SidedCone(RoundWork& work, const LengthwiseCuts& lengthwise, const FourSides& four)
      : w(work), c(lengthwise), sides(four), s(work.s), T(work.tolerance()) {
    for (std::uint64_t f : w.nb.side) {
      offsets.push_back(plane_offset_from_axis(s, w.plane(f)));
      const Vec3 dir = offsets.back().towards();
      phi.push_back(std::atan2(dot3(dir, s.perp2), dot3(dir, s.perp1)));
    }
  }

  const List& side_planes() const { return w.nb.side; }
  const List& slanted() const { return w.pass.relations.slanted_planes[w.k]; }
  double r(double t) const { return radius_at(s, t); }
  bool cut_along() { return w.refuse(kConeCutAlong.id, kConeCutAlong.text); }
  bool not_ends_and_sides() { return w.refuse(kNotEndsAndSides.id, kNotEndsAndSides.text); }
  // Face numbers from w.F() up stand for round faces, so they are turned away before the lookup
  // among the run's flat faces.
  bool in_any_run(std::uint64_t face) const { return face < w.F() && w.pass.in_gable_runs(w.k, face); }
  bool wide_cut(std::size_t k) const { return holds(c.wide_end_cuts, side_planes()[k]); }
  Point3 largest_centroid() const {
    const auto& t = w.pass.triangles[w.largest_triangle];
    return scale3(add3(w.pass.vertices[t[0]], add3(w.pass.vertices[t[1]], w.pass.vertices[t[2]])), 0.3333333333333333);
  }

  // Each corner where a side crosses an end: on the end circle at plain ends, where the side, the
  // slanted face and the cone meet at slanted ones.
  bool place_corners() {
    ScanPass& pass = w.pass;
    const auto& L = *sides.loop;
    const auto& N = *sides.across;
    for (std::size_t at = 0; at < 4; ++at) {
      const std::size_t n = (at + 1) % 4;
      // Ends and sides alternate round the loop, as read_four_sides checks, so of the two
      // stretches meeting at corner n one is the end e and the other the side k. With stretch 0 an
      // end, at = 0 gives e = 0, k = 1 and at = 1 gives e = 2, k = 1.
      const std::size_t e = sides.side_is_end[at] ? at : n;
      const std::size_t k = e == at ? n : at;
      double t_end = sides.value[e];
      const AxisOffset offset = plane_offset_from_axis(s, w.plane(sides.face[k]));
      const Vec3 dir = offset.towards();
      const double angle = std::atan2(dot3(dir, s.perp2), dot3(dir, s.perp1));
      const std::size_t position = sides.side_corners[n];
      const std::uint32_t v = L[position];
      const double thv = angle_of_point(s, pass.vertices[v]);
      const std::uint64_t end_face = sides.face[e];
      const bool gable_end = c.end_from_gable_run && in_any_run(end_face);
      // A slanted run can put several faces along one end stretch, while sides.face holds just the
      // one at the stretch's start. Where the end stretch finishes at this corner, the face
      // touching it is therefore read from the edge just before the corner.
      const std::uint64_t R = gable_end && e == at ? N[(position + N.size() - 1) % N.size()] : end_face;
      double th = 0.0;
      if ((c.end_from_slanted_plane && !slanted().empty() && end_face == slanted()[0]) || gable_end) {
        if (gable_end && !in_any_run(R)) return w.refuse(kGable.id, kGable.text);
        if (!corner_angle(s, w.plane(R), w.plane(sides.face[k]), thv, th)) return cut_along();
        t_end = ruling_hits_plane(s, w.plane(R), th);
      } else {
        // The side's plane cuts the end circle at its own direction plus and minus h: a reach of 3
        // on a radius of 5 gives h = acos(0.6), about 53.1 degrees. The scanned vertex picks
        // between the two. The clamp keeps acos defined when the plane lies just outside the
        // circle, giving h = 0.
        const double h = std::acos(std::clamp(offset.reach() / r(t_end), -1.0, 1.0));
        th = angle_distance(angle - h, thv) < angle_distance(angle + h, thv) ? angle - h : angle + h;
      }
      // The two corners of a run may touch different run faces, so both are filed under the run's
      // one recorded face; otherwise set_span could not pair them.
      corner_ends[n] = gable_end ? c.cut_ends[1].face : end_face;
      pass.placed_points[v] = surface_point(s, th, t_end);
      pass.placed[v] = true;
      corner_angle_at[n] = th;
      corner_positions[n] = t_end;
    }
    return true;
  }

  // The span between the two corners of the narrower end, widened by a margin the side caps trim.
  bool set_span() {
    const std::uint64_t end0 = cut_end_face_number(w, c, 0);
    double sum0 = 0.0, sum1 = 0.0;
    // Radii are summed per end because the two corners of a slanted end can lie at different
    // heights. Corner radii 2 and 2 at end 0 against 4 and 6 at end 1 give 4 and 10, so end 0 is
    // the narrow one; a tie also goes to end 0.
    for (std::size_t n = 0; n < 4; ++n) (corner_ends[n] == end0 ? sum0 : sum1) += r(corner_positions[n]);
    const std::uint64_t narrow = sum1 >= sum0 ? end0 : cut_end_face_number(w, c, 1);
    std::vector<double> angles;
    double rn = 0.0;
    for (std::size_t n = 0; n < 4; ++n) {
      if (corner_ends[n] != narrow) continue;
      angles.push_back(corner_angle_at[n]);
      rn = angles.size() == 1 ? r(corner_positions[n]) : std::max(rn, r(corner_positions[n]));
    }
    if (angles.size() != 2) return not_ends_and_sides();
    double margin = pi;
    for (std::size_t k = 0; k < side_planes().size(); ++k) {
      // A side plane removes the arc within acos(reach / rn) of its direction, and half of that
      // angle keeps the widened span's edge inside the removed arc. With reach 3 and rn 5 the
      // margin is at most about 26.6 degrees. Planes that cut notches from the wide end do not
      // bound the span, so they are passed over.
      if (!wide_cut(k)) margin = std::min(margin, 0.5 * std::acos(std::clamp(offsets[k].reach() / rn, -1.0, 1.0)));
    }
    const double th = angle_of_point(s, largest_centroid());
    // The two corners split the circle into two arcs, and the largest triangle's centroid tells
    // which one is the face. For corners at 30 and 150 degrees, a centroid at 90 starts the span
    // at 30 and sweeps 120; one at 270 starts it at 150 and sweeps 240.
    const double start = angle_between(angles[0], th) < angle_between(angles[0], angles[1]) ? angles[0] : angles[1];
    const double other = start == angles[0] ? angles[1] : angles[0];
    const double sweep = angle_between(start, other);
    w.face.span = sweep + 2.0 * margin;
    // Written as a negated test so that a NaN is refused along with coinciding corners and a
    // widened span of a full turn or more.
    if (!(sweep > 0.0 && w.face.span < 2.0 * pi)) return w.refuse(kTwoSidesOneLine.id, kTwoSidesOneLine.text);
    w.face.span_start = add3(scale3(s.perp1, std::cos(start - margin)), scale3(s.perp2, std::sin(start - margin)));
    return true;
  }

  // Where the surface line at angle theta meets the slanted run's faces.
  bool run_cut_position(double theta, double& t) const {
    const auto& runs = w.pass.relations.gable_runs[w.k];
    if (runs.empty() || runs[0].empty()) return false;
    const Vec3 toward = add3(scale3(s.perp1, std::cos(theta)), scale3(s.perp2, std::sin(theta)));
    const double reference = c.cut_ends[0].position;
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      const Region& plane = w.plane(runs[0][i]);
      const double nw = dot3(plane.normal, toward);
      const double den = dot3(plane.normal, s.axis) + s.slope * nw;
      if (std::abs(den) <= 1e-9) return false;
      // Comes from putting the point axis_point + t * axis + (radius + slope * t) * toward into
      // the plane's equation and solving for t. With the axis point at the origin, radius 2, slope
      // 0.5, offset 6, normal 0.8 along the axis and 0.6 along toward, t = (6 - 1.2) / (0.8 +
      // 0.3), about 4.36. A denominator near zero means the surface line runs parallel to the
      // plane, which is why it is rejected first.
      const double tq = (plane.offset - dot3(plane.normal, s.axis_point) - nw * s.radius) / den;
      const bool nearer = std::abs(tq - reference) < std::abs(t - reference);
      // The first face sets t whatever the caller passed in. After that a valley keeps the
      // crossing farthest from end 0 and any other run the nearest, so crossings at 4 and 6 from
      // end 0 give 6 for a valley and 4 otherwise.
      if (i == 0 || (c.run_is_valley ? !nearer : nearer)) t = tq;
    }
    return true;
  }

  // The notches other cuts take from a wide end that is a slanted run.
  bool run_end_notches() {
    ScanPass& pass = w.pass;
    std::vector<std::size_t> count(side_planes().size(), 0);
    for (const auto& [v, g] : sides.cut_corners) {
      const double th = angle_of_point(s, pass.vertices[v]);
      bool any = false;
      double best = 0.0;
      std::size_t plane = 0;
      for (std::size_t k = 0; k < side_planes().size(); ++k) {
        if (!wide_cut(k)) continue;
        // Each cutting plane meets run face g on the cone at two angles. All such candidates
        // compete, and the one nearest the scanned vertex decides both the corner's place and the
        // plane it is counted for.
        const CornerAngles found = corner_angles(s, w.plane(g), w.plane(side_planes()[k]));
        if (!found.ok) continue;
        for (double candidate : {found.centre + found.half, found.centre - found.half}) {
          if (!any || angle_distance(candidate, th) < angle_distance(best, th)) {
            any = true;
            best = candidate;
            plane = k;
          }
        }
      }
      if (!any) return cut_along();
      const double t = ruling_hits_plane(s, w.plane(g), best);
      // A radius this small puts the corner at the cone's point or beyond it, where no notch
      // corner can be placed.
      if (r(t) <= T) return cut_along();
      pass.placed_points[v] = surface_point(s, best, t);
      pass.placed[v] = true;
      ++count[plane];
    }
    for (std::size_t k = 0; k < side_planes().size(); ++k) {
      if (wide_cut(k) && count[k] != 2) return not_ends_and_sides();
    }
    // Walks the run's rim in quarter-degree steps and refuses if a sampled point lies beyond two
    // side planes at once, one of them a notch cut, since the notch would then run into another
    // cut. At radius 5, planes at reach 3 towards 0 and 90 degrees both lose the point at 45
    // degrees, whose component along each is about 3.54.
    for (int j = 0; j < 1440; ++j) {
      const double theta = 2.0 * pi * j / 1440.0;
      double t = 0.0;
      if (!run_cut_position(theta, t)) return cut_along();
      const Vec3 q = scale3(add3(scale3(s.perp1, std::cos(theta)), scale3(s.perp2, std::sin(theta))), r(t));
      std::size_t beyond = 0;
      bool notch = false;
      for (std::size_t k = 0; k < side_planes().size(); ++k) {
        if (dot3(q, offsets[k].towards()) > offsets[k].reach() + T) {
          ++beyond;
          notch = notch || wide_cut(k);
        }
      }
      if (beyond >= 2 && notch) return cut_along();
    }
    return true;
  }

  // The notches other cuts take from a plain or slanted wide end.
  bool plain_end_notches() {
    ScanPass& pass = w.pass;
    const double t0 = c.cut_ends[0].position;
    const double t1 = c.cut_ends[1].position;
    const double t_wide = r(t1) > r(t0) ? t1 : t0;
    // A slanted plane is recorded as end 1, so the wide end is slanted just when end 1 has the
    // larger radius; equal radii count end 0 as the wide one.
    const bool slanted_wide = c.end_from_slanted_plane && r(t1) > r(t0);
    const std::size_t K = side_planes().size();
    std::vector<double> centre(K, 0.0), half(K, 0.0);
    for (std::size_t k = 0; k < K; ++k) {
      if (!slanted_wide) {
        centre[k] = phi[k];
        half[k] = std::acos(std::clamp(offsets[k].reach() / r(t_wide), -1.0, 1.0));
        continue;
      }
      const CornerAngles found = corner_angles(s, w.plane(slanted()[0]), w.plane(side_planes()[k]));
      if (!found.ok) return cut_along();
      centre[k] = found.centre;
      half[k] = found.half;
      // The same two crossing angles bound two complementary arcs, and the removed one has to
      // contain the plane's own direction. A centre of 0 and half of 60 degrees with phi at 180
      // becomes a centre of 180 and half of 120, whose limits are still 60 and 300.
      if (angle_distance(centre[k], phi[k]) > half[k]) {
        centre[k] += pi;
        half[k] = pi - half[k];
      }
    }
    for (std::size_t j = 0; j < K; ++j) {
      for (std::size_t k = j + 1; k < K; ++k) {
        // A notch's arc must stay clear of every other side's arc. Centres 90 degrees apart with
        // halves of 53.1 degrees overlap and are refused; pairs without a notch cut are not tested
        // here.
        if ((wide_cut(j) || wide_cut(k)) && !(angle_distance(centre[j], centre[k]) > half[j] + half[k] + 1e-9)) {
          return cut_along();
        }
      }
    }
    // Two slots per plane, one for each limit of its arc. Requiring exactly one corner in each
    // also refuses a notch whose two corners both snapped to the same limit, which a count per
    // plane would miss.
    std::vector<std::size_t> count(2 * K, 0);
    for (const auto& corner : sides.cut_corners) {
      const std::uint32_t v = corner.first;
      const double th = angle_of_point(s, pass.vertices[v]);
      bool any = false;
      double best = 0.0;
      std::size_t slot = 0;
      for (std::size_t k = 0; k < K; ++k) {
        if (!wide_cut(k)) continue;
        for (std::size_t sign = 0; sign < 2; ++sign) {
          const double candidate = sign == 0 ? centre[k] + half[k] : centre[k] - half[k];
          if (!any || angle_distance(candidate, th) < angle_distance(best, th)) {
            any = true;
            best = candidate;
            slot = 2 * k + sign;
          }
        }
      }
      if (!any) return not_ends_and_sides();
      const double t = slanted_wide ? ruling_hits_plane(s, w.plane(slanted()[0]), best) : t_wide;
      pass.placed_points[v] = surface_point(s, best, t);
      pass.placed[v] = true;
      ++count[slot];
    }
    for (std::size_t k = 0; k < K; ++k) {
      if (wide_cut(k) && (count[2 * k] != 1 || count[2 * k + 1] != 1)) return not_ends_and_sides();
    }
    return true;
  }

  bool notches() {
    if (c.wide_end_cuts.empty()) return true;
    // A slanted run is end 1, so its own notch step applies just when that end is the wider; a run
    // at the narrow end leaves the notches to the plain step.
    const bool gable_wide = c.end_from_gable_run && r(c.cut_ends[1].position) > r(c.cut_ends[0].position);
    return gable_wide ? run_end_notches() : plain_end_notches();
  }

  // A slanted run at end 1: its joints placed, its valley test and its end with its curves.
  bool run_end(double t_end, double t_other) {
    ScanPass& pass = w.pass;
    for (const auto& [v, faces] : sides.gable_joints) {
      double th = 0.0;
      if (!corner_angle(s, w.plane(faces.first), w.plane(faces.second), angle_of_point(s, pass.vertices[v]), th)) {
        return w.refuse(kGable.id, kGable.text);
      }
      const double t = ruling_hits_plane(s, w.plane(faces.first), th);
      if (r(t) <= T) return w.refuse(kGable.id, kGable.text);
      pass.placed_points[v] = surface_point(s, th, t);
      pass.placed[v] = true;
    }
    const List& run = pass.relations.gable_runs[w.k][0];
    const auto& L = *sides.loop;
    const auto& N = *sides.across;
    // Only non-corner vertices along the run are read, because a joint lies on both of the planes
    // meeting there and says nothing of how they lean to each other. A run found to be both valley
    // and ridge is refused below.
    const RunShape shape = slanted_run_shape(w, run, L, N, t_end > t_other, [&](std::size_t i) {
      return in_any_run(N[i]) && !pass.corner_vertex[L[i]];
    });
    if (shape.valley && shape.ridge) return w.refuse(kGableValley.id, kGableValley.text);
    double from = 0.0, to = 0.0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      EdgeCurve curve;
      double low = 0.0, high = 0.0;
      if (!plane_curve(s, w.plane(run[i]), T, false, false, curve, low, high)) {
        return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
      }
      pass.edge_curves[{run[i], w.k}] = curve;
      // Accumulates the lowest and highest positions reached by the curves of all run faces, which
      // the recorded end takes as its extent.
      from = i == 0 ? low : std::min(from, low);
      to = i == 0 ? high : std::max(to, high);
    }
    pass.round_ends.push_back(end_along(w, run, from, to, shape.valley));
    return true;
  }

  // What each end records, then a hyperbola and a cap for every side plane not yet given a curve.
  bool ends_and_sides() {
    ScanPass& pass = w.pass;
    const std::size_t end_planes = pass.relations.end_planes[w.k].size();
    for (std::size_t e = 0; e < 2; ++e) {
      const double te = c.cut_ends[e].position;
      const double other = c.cut_ends[1 - e].position;
      const std::uint64_t fe = c.cut_ends[e].face;
      if (c.end_from_gable_run && e == 1) {
        if (!run_end(te, other)) return false;
      } else if (c.end_from_slanted_plane && !slanted().empty() && fe == slanted()[0] && !(e == 0 && end_planes == 0)) {
        if (!record_slanted_end(w, fe, false)) return false;
      } else {
        if (!c.end_from_slanted_plane && !c.end_from_gable_run) {
          w.face.cap_planes.push_back(
              {add3(s.axis_point, scale3(s.axis, te)), other > te ? s.axis : scale3(s.axis, -1.0)});
        }
        // End planes come first among the cut ends, so a later index is a round neighbour; its
        // number is not shifted by w.F() here and would be filed under a flat face's key.
        if (e < end_planes) pass.edge_curves[{fe, w.k}] = axis_circle(s, te);
      }
    }
    const Vec3 inside = sub3(largest_centroid(), s.axis_point);
    for (std::size_t k = 0; k < side_planes().size(); ++k) {
      const std::uint64_t f = side_planes()[k];
      if (pass.edge_curves.contains({f, w.k})) continue;
      const AxisOffset& offset = offsets[k];
      const Point3 foot = add3(s.axis_point, scale3(offset.dir, offset.dist));
      // The cap's normal points to the part that is kept. A notch cut keeps the axis side, so a
      // distance of 3 turns the normal against offset.dir. Any other side keeps whichever side the
      // largest triangle's centroid is on, as the face may lie wholly beyond the plane from the
      // axis.
      const bool along = wide_cut(k) ? offset.dist < 0.0 : dot3(offset.dir, inside) - offset.dist > 0.0;
      w.face.cap_planes.push_back({foot, along ? offset.dir : scale3(offset.dir, -1.0)});
      const EdgeCurve curve = side_hyperbola(s, offset);
      if (!conic_is_sound(curve)) return cut_along();
      pass.edge_curves[{f, w.k}] = curve;
    }
    return true;
  }
};

}  // namespace straight_sided_cone_detail

bool fit_straight_sided_cone(RoundWork& w, const LengthwiseCuts& cuts, const FourSides& sides) {
  using namespace straight_sided_cone_detail;
  SidedCone cone(w, cuts, sides);
  // The chain stops at the first step that refuses, so ends and sides are recorded only once
  // corners, span and notches have all been accepted.
  return cone.place_corners() && cone.set_span() && cone.notches() && cone.ends_and_sides();
}

}  // namespace kelvo::mesh::scan
