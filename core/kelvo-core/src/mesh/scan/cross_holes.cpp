// Holes drilled across a shaft, and the pieces of the shaft's surface they split off. A hole runs
// whole past the shaft on both ends unless a flat face closes one, and every other flat face beside
// it gets the curve where it cuts the hole; a piece covers the angles its facets take about the
// shaft's axis, on the shaft's own surface. The kernel trims both with the faces they cross.
#include <algorithm>
#include <cmath>

#include "scan/round_cases.hpp"

namespace kelvo::mesh::scan {
namespace cross_holes_detail {

using List = std::vector<std::uint64_t>;

// How much a face's facets face away from the axis of `s` (negative for a hole).
double outward_sum(const ScanPass& pass, std::uint64_t face_number, const RoundSurfaceFit& s, std::uint64_t& count) {
  // Each facet adds its normal dotted with its offset from the axis. A normal of length 2 pointing
  // straight at the axis from 3 away adds -6. Summing lets the bulk of the face outvote a few
  // badly turned facets.
  double sum = 0.0;
  count = 0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face_number) continue;
    ++count;
    const Vec3 q = sub3(triangle_centroid(pass, t), s.axis_point);
    sum += dot3(pass.area_normals[t], sub3(q, scale3(s.axis, dot3(q, s.axis))));
  }
  return sum;
}

// The axial positions every corner of a face's facets reaches along `s`'s axis; false with none.
bool axial_extent(const ScanPass& pass, std::uint64_t face_number, const RoundSurfaceFit& s, double& low, double& high) {
  // With no facets `low` and `high` are left as they came in, so callers must set them first.
  bool any = false;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face_number) continue;
    for (std::uint32_t v : pass.triangles[t]) {
      const double tau = dot3(sub3(pass.vertices[v], s.axis_point), s.axis);
      low = any ? std::min(low, tau) : tau;
      high = any ? std::max(high, tau) : tau;
      any = true;
    }
  }
  return any;
}

// Tells a ring shared with one neighbour all the way round from an edge broken where other faces
// join.
bool has_corner(const ScanPass& pass, const std::vector<std::uint32_t>& loop) {
  return std::any_of(loop.begin(), loop.end(), [&](std::uint32_t v) { return pass.corner_vertex[v]; });
}

// The curve where flat face g cuts the hole `s` (its slope not negative): a circle, an ellipse or,
// on a cone cut on both sides of its point, one branch of a hyperbola. False when g runs along the
// axis, lies along a line of the cone, or the cut has no extent.
bool hole_cut_curve(const ScanPass& pass, const RoundSurfaceFit& s, const Region& g, bool whole, EdgeCurve& curve) {
  const double tolerance = pass.options.tolerance;
  const Point3& o = s.axis_point;
  const Vec3& a = s.axis;
  const double r0 = s.radius;
  // With unit vectors, c is the cosine between the plane's normal and the axis, and wl below is
  // the sine. A c near zero means the plane runs along the axis, and the divisions by c further
  // down would fail.
  const double c = dot3(g.normal, a);
  if (std::abs(c) <= 1e-6) return false;
  const Vec3 w = sub3(g.normal, scale3(a, c));
  const double wl = length3(w);
  // Height of the plane above the axis point along the plane's normal; the axis itself pierces the
  // plane at h / c.
  const double h = g.offset - dot3(g.normal, o);
  curve = EdgeCurve{};
  curve.whole = whole;

  if (!s.is_cone()) {
    const Point3 p = add3(o, scale3(a, h / c));
    // The tilt is too slight to tell from a square cut, and w is too short to give a direction, so
    // the cut is taken as a circle.
    if (wl * r0 <= 1e-9) {
      curve.centre = p;
      curve.normal = a;
      curve.radius = r0;
      if (whole) curve.start = add3(p, scale3(s.perp1, r0));
      return true;
    }
    const Vec3 wu = scale3(w, 1.0 / wl);
    // The point of the cut on one side of the axis in the tilt direction, found by solving c * t +
    // sign * r0 * wl = h. For r0 = 3, c = 0.6 and wl = 0.8 the two sides lie 6 apart across and 8
    // along the axis, so the major radius is 10 / 2 = 5.
    const auto side = [&](double sign) {
      return add3(add3(o, scale3(a, (h - sign * r0 * wl) / c)), scale3(wu, sign * r0));
    };
    const Vec3 span = sub3(side(1.0), side(-1.0));
    const double semi = length3(span) / 2.0;
    const Vec3 major = scale3(span, 1.0 / length3(span));
    curve.centre = p;
    curve.normal = g.normal;
    curve.radius = semi;
    if (whole) curve.start = add3(p, scale3(major, semi));
    curve.major_direction = major;
    // Rounding on a nearly square cut could leave the minor radius just above the major one; the
    // minimum keeps them in order.
    curve.minor_radius = std::min(r0, semi);
    return true;
  }

  // A plane square to the cone's axis cuts a circle. One at or past the cone's point leaves
  // nothing to cut.
  if (wl <= 1e-9) {
    const double t = h / c;
    if (radius_at(s, t) <= tolerance) return false;
    curve.centre = add3(o, scale3(a, t));
    curve.normal = a;
    curve.radius = radius_at(s, t);
    if (whole) curve.start = add3(curve.centre, scale3(s.perp1, curve.radius));
    return true;
  }
  // Where g meets the cone's two lines in the plane of the axis and g's normal.
  const Vec3 wu = scale3(w, 1.0 / wl);
  bool ok = true;
  double bad = 0.0;  // the side g meets beyond the cone's point, if any
  Point3 v_plus, v_minus;
  for (double sign : {1.0, -1.0}) {
    // The cylinder equation with the radius growing along t: c * t + sign * (r0 + slope * t) * wl
    // = h, gathered on t. When ks vanishes the plane is parallel to that line of the cone and
    // never meets it, so there is no second vertex.
    const double ks = c + sign * s.slope * wl;
    if (std::abs(ks) <= 1e-12) {
      ok = false;
      break;
    }
    const double ts = (h - sign * r0 * wl) / ks;
    if (radius_at(s, ts) <= tolerance) {
      // One side may lie beyond the cone's point, which makes the cut a hyperbola. It must be
      // clearly beyond, not within tolerance of the point, and must not be the second such side. A
      // whole ring cannot be an open branch, so `whole` rules it out.
      ok = !whole && bad == 0.0 && radius_at(s, ts) < -tolerance;
      bad = sign;
    }
    (sign > 0.0 ? v_plus : v_minus) = add3(add3(o, scale3(a, ts)), scale3(wu, sign * radius_at(s, ts)));
    if (!ok) break;
  }
  if (!ok) return false;
  // The two vertices are the ends of the curve's main axis, so their midpoint is the centre for
  // ellipse and hyperbola alike.
  const Point3 m = scale3(add3(v_plus, v_minus), 0.5);
  const double semi = length3(sub3(v_plus, v_minus)) / 2.0;
  const double tm = dot3(sub3(m, o), a);
  const double rho = length3(sub3(sub3(m, o), scale3(a, tm)));
  const double rm = radius_at(s, tm);
  // At the centre, the direction square to the tilt lies in the plane, so Pythagoras gives the
  // other half-axis from the cone's radius rm and the centre's distance rho from the axis. An
  // ellipse with rm = 5 and rho = 3 has b = 4; for a hyperbola rho is the larger and the
  // difference is reversed. The clamp stops rounding from feeding a negative to the square root.
  const double b = std::sqrt(std::max(0.0, bad == 0.0 ? rm * rm - rho * rho : rho * rho - rm * rm));
  if (!(b > tolerance) || !(semi > tolerance)) return false;
  curve.centre = m;
  curve.normal = g.normal;
  curve.radius = semi;
  if (bad == 0.0) {
    curve.major_direction = scale3(sub3(v_plus, v_minus), 1.0 / length3(sub3(v_plus, v_minus)));
    if (whole) curve.start = add3(m, scale3(curve.major_direction, semi));
    curve.minor_radius = std::min(b, semi);
    return true;
  }
  curve.whole = false;
  // Points from the centre to the vertex on the real side of the cone, which selects the branch.
  // The vertices are `semi` away from the centre, so the result has unit length.
  curve.major_direction = scale3(sub3(bad > 0.0 ? v_minus : v_plus, m), 1.0 / semi);
  curve.minor_radius = b;
  curve.hyperbola = true;
  return true;
}

// Corners of the hole's end face that meet another flat face: projected in turn onto both planes
// and the hole until they settle. False when one ends off either plane (its point is kept).
bool place_end_corners(ScanPass& pass, const RoundSurfaceFit& s, std::uint64_t shaft, std::uint64_t end,
                       const std::vector<std::vector<std::uint32_t>>& loops) {
  const std::uint64_t shaft_face = pass.flat_face_count + shaft;
  const Region& f = pass.flat_plane(end);
  for (const auto& loop : loops) {
    for (std::uint32_t q : loop) {
      // Only corners on the end face and off the shaft are placed here; the rest are passed over
      // without setting their flag.
      if (!pass.corner_vertex[q]) continue;
      const List& faces = pass.vertex_faces[q];
      bool on_shaft = false, on_end = false, has_other = false;
      std::uint64_t other = 0;
      for (std::uint64_t face : faces) {
        on_shaft = on_shaft || face == shaft_face;
        on_end = on_end || face == end;
        if (face < pass.flat_face_count && face != end) {
          // With several other flat faces the last one listed is used, and only that one is
          // checked for settling.
          other = face;
          has_other = true;
        }
      }
      if (on_shaft || !on_end) continue;
      if (!has_other) return false;
      const Region& g = pass.flat_plane(other);
      Point3 p = pass.vertices[q];
      // The hole is projected last, so the planes are where an unsettled corner shows its error,
      // and those are what the check after the loop measures.
      for (int round = 0; round < 400; ++round) {
        p = sub3(p, scale3(f.normal, dot3(f.normal, p) - f.offset));
        p = sub3(p, scale3(g.normal, dot3(g.normal, p) - g.offset));
        const double tau = dot3(sub3(p, s.axis_point), s.axis);
        const Vec3 radial = sub3(sub3(p, s.axis_point), scale3(s.axis, tau));
        const double length = length3(radial);
        if (length > 1e-12) p = add3(add3(s.axis_point, scale3(s.axis, tau)), scale3(radial, radius_at(s, tau) / length));
      }
      const bool settled = std::abs(dot3(f.normal, p) - f.offset) <= pass.options.tolerance &&
                           std::abs(dot3(g.normal, p) - g.offset) <= pass.options.tolerance;
      pass.placed_points[q] = p;
      pass.placed[q] = true;
      if (!settled) return false;
    }
  }
  return true;
}

}  // namespace cross_holes_detail

// Builds the piece from the shaft's fit rather than its own, taking only the angular and axial
// extent from its facets. Edge curves and corner points are stored along the way, and the face
// record is appended last, once nothing can fail.
bool fit_shaft_piece(ScanPass& pass, std::uint64_t k) {
  using namespace cross_holes_detail;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t shaft = rel.shaft_of[k];
  const RoundSurfaceFit& s = pass.aligned_rounds[shaft];
  const std::uint64_t face_number = pass.flat_face_count + k;
  const double pi = std::acos(-1.0);
  // The surface runs this far past the facets at both ends, leaving material for the trimming.
  const double m = 10.0 * pass.options.tolerance;
  const Point3& o = s.axis_point;
  const Vec3& a = s.axis;

  std::uint64_t count = 0;
  const double facing = outward_sum(pass, face_number, s, count);
  double low = 0.0, high = 0.0;
  std::vector<double> angles;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face_number) continue;
    for (std::uint32_t v : pass.triangles[t]) {
      const Vec3 p = sub3(pass.vertices[v], o);
      const double tau = dot3(p, a);
      low = angles.empty() ? tau : std::min(low, tau);
      high = angles.empty() ? tau : std::max(high, tau);
      angles.push_back(std::atan2(dot3(p, s.perp2), dot3(p, s.perp1)));
    }
  }
  // The piece spans the circle but for the widest gap between its facets' angles.
  std::sort(angles.begin(), angles.end());
  // Angles 0.1, 0.2, 1.0 and 3.0 have their widest gap, about 3.38, from 3.0 round to 0.1. Then
  // after_gap is 0.1 plus a full turn and the span is 2.9 plus the margin. The wrap past the last
  // angle has to be counted, or a piece lying across the atan2 seam would look almost closed.
  double gap = 0.0, after_gap = 0.0;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double next = i + 1 < angles.size() ? angles[i + 1] : angles[0] + 2.0 * pi;
    if (next - angles[i] > gap) {
      gap = next - angles[i];
      after_gap = next;
    }
  }
  // The extra 0.04 radians is split evenly, as the start below moves back by 0.02.
  const double span = 2.0 * pi - gap + 0.04;
  // The gap must be wider than the margin added, or the piece would close on itself. The facets
  // must also face outwards and have some length along the axis.
  if (angles.empty() || !(facing > 0.0) || !(2.0 * pi > span) || !(high > low)) return give_up_crossing(pass);

  const double start = after_gap - 0.02;
  RoundFace face;
  // Axial positions in the face count from this base, not from the shaft's axis point, so the
  // radius is taken at low - m. With low 10, high 30 and m 0.1, the base sits at 9.9 and axial_max
  // is 20.2.
  face.base = add3(o, scale3(a, low - m));
  face.axis = a;
  face.span_start = add3(scale3(s.perp1, std::cos(start)), scale3(s.perp2, std::sin(start)));
  face.radius = s.radius + s.slope * (low - m);
  face.span = span;
  face.axial_min = 0.0;
  face.axial_max = high - low + 2.0 * m;
  face.triangle_count = count;
  face.slope = s.slope;
  // Both cap normals point into the piece, the far one being the axis reversed.
  face.cap_planes = {{face.base, a}, {add3(o, scale3(a, high + m)), scale3(a, -1.0)}};
  for (std::uint64_t j : pass.neighbour_faces[k]) {
    // `neighbour_faces` holds face numbers with the flat faces first, while `crossings` holds
    // round numbers, hence the subtraction.
    if (pass.is_round_face_number(j) && rel.cross_partner[j - pass.flat_face_count] == shaft) {
      face.crossings.push_back(j - pass.flat_face_count);
    }
  }
  for (std::uint64_t f : rel.end_planes[k]) {
    const Region& plane = pass.flat_plane(f);
    // Where the axis pierces the end plane. The edge is then written as a circle square to the
    // axis, so this relies on the end planes not running along it.
    const double tf = (plane.offset - dot3(plane.normal, o)) / dot3(plane.normal, a);
    const Point3 at = add3(o, scale3(a, tf));
    EdgeCurve circle;
    circle.centre = at;
    circle.normal = a;
    circle.radius = s.radius + s.slope * tf;
    pass.edge_curves[{f, k}] = circle;
    // Turns the cap's normal towards the piece's middle. With the middle at 20, an end at 30 and a
    // normal against the axis, the product is -1 * (20 - 30) = 10, so the normal is kept.
    const bool towards_middle = dot3(plane.normal, a) * ((low + high) / 2.0 - tf) >= 0.0;
    face.cap_planes.push_back({at, towards_middle ? plane.normal : scale3(plane.normal, -1.0)});
  }
  std::vector<std::vector<std::uint32_t>> loops;
  std::vector<List> across;
  // A piece with no hole crossing it is refused, as are boundaries that cannot be chained into
  // loops.
  if (face.crossings.empty() || !face_edge_loops(pass, face_number, loops, across)) return give_up_crossing(pass);
  for (const auto& loop : loops) {
    for (std::uint32_t q : loop) {
      if (!pass.corner_vertex[q]) continue;
      Point3 at;
      // The piece's own number is passed as the extra face, so its surface takes part even if the
      // vertex does not list it. A stored point with its flag set is what place_corners later
      // keeps.
      if (!relax_corner(pass, q, face_number, at)) return give_up_crossing(pass);
      pass.placed_points[q] = at;
      pass.placed[q] = true;
    }
  }
  append_round_record(pass, k, std::move(face), pass.aligned_rounds[k].deviation);
  return true;
}

// Settles where the hole begins and ends along its axis, stores the curve for each flat face
// beside it, and appends a full round face that crosses the shaft.
bool fit_cross_hole(ScanPass& pass, std::uint64_t k) {
  using namespace cross_holes_detail;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t shaft = rel.cross_partner[k];
  const double tolerance = pass.options.tolerance;
  const std::uint64_t face_number = pass.flat_face_count + k;
  // Along the axis as turned here the radius never shrinks.
  RoundSurfaceFit s = pass.aligned_rounds[k];
  // Reversing axis and slope together describes the same cone. It has to happen before any axial
  // position is measured, since those change sign with the axis.
  if (s.slope < 0.0) {
    s.axis = scale3(s.axis, -1.0);
    s.slope = -s.slope;
  }
  const Point3& o = s.axis_point;
  const Vec3& a = s.axis;

  std::uint64_t count = 0;
  const double facing = outward_sum(pass, face_number, s, count);
  double low = 0.0, high = 0.0;
  axial_extent(pass, face_number, s, low, high);
  // Enough to carry the hole through the shaft's surface: facets from -5 to 5 on a shaft of radius
  // 10 give -16 to 16. An end face later replaces the limit nearer to it, so with facets from 0 to
  // 20 and a plane at 0.1, t_lo becomes 0.1.
  const double reach = pass.round_surface(shaft).radius + 1.0;
  double t_lo = low - reach;
  double t_hi = high + reach;

  std::vector<std::vector<std::uint32_t>> loops;
  std::vector<List> across;
  const List& ends = rel.end_planes[k];
  const bool has_end = !ends.empty();
  // Without an end face this holds the first number past the flat faces, which matches no flat
  // face.
  const std::uint64_t end = has_end ? ends.back() : pass.flat_face_count;
  if (has_end) {
    // `whole` survives only if the loop touching the end face has no other neighbour and no
    // corner. The search stops at the first touching loop that breaks this, and the branches below
    // then try to place its corners.
    bool whole = face_edge_loops(pass, face_number, loops, across);
    std::size_t touching = 0;
    for (std::size_t l = 0; whole && l < loops.size(); ++l) {
      if (std::find(across[l].begin(), across[l].end(), end) == across[l].end()) continue;
      ++touching;
      whole = std::all_of(across[l].begin(), across[l].end(), [&](std::uint64_t u) { return u == end; }) &&
              !has_corner(pass, loops[l]);
    }
    const Region& plane = pass.flat_plane(end);
    const double t_end = (plane.offset - dot3(plane.normal, o)) / dot3(plane.normal, a);
    bool relaxed = false;
    // A hole starting on a flat face has each corner of its loops relaxed against all the faces
    // meeting there, the shaft included. Otherwise place_end_corners handles just the end face's
    // corners away from the shaft.
    if (!whole && touching == 1 && rel.starts_on_flat[k]) {
      relaxed = true;
      for (std::size_t l = 0; relaxed && l < loops.size(); ++l) {
        for (std::size_t i = 0; relaxed && i < loops[l].size(); ++i) {
          const std::uint32_t q = loops[l][i];
          if (!pass.corner_vertex[q]) continue;
          Point3 at;
          relaxed = relax_corner(pass, q, face_number, at);
          if (!relaxed) break;
          pass.placed_points[q] = at;
          pass.placed[q] = true;
        }
      }
    } else if (!whole && touching == 1) {
      relaxed = face_edge_loops(pass, face_number, loops, across) && place_end_corners(pass, s, shaft, end, loops);
    }
    // The end plane must cross the axis within the stretch the facets cover, give or take ten
    // tolerances, and the end face must have been met by one loop.
    if (!(whole || relaxed) || touching != 1 || !(low - 10.0 * tolerance < t_end) ||
        !(t_end < high + 10.0 * tolerance)) {
      return give_up_crossing(pass);
    }
    // The end face closes the hole's nearer end.
    (t_end - low < high - t_end ? t_lo : t_hi) = t_end;
    EdgeCurve circle;
    circle.centre = add3(o, scale3(a, t_end));
    circle.normal = a;
    circle.radius = radius_at(s, t_end);
    // A closed circle has no corner to begin at, so it needs a start point of its own; a broken
    // one is bounded by corners.
    if (whole) circle.start = add3(circle.centre, scale3(s.perp1, circle.radius));
    circle.whole = whole;
    pass.edge_curves[{end, k}] = circle;
  }

  bool pointed = false;
  // Only the low end can run past the cone's point, because the radius grows along the axis. With
  // radius 2 and slope 0.5, a t_lo of -10 would give radius -3, so the hole is stopped at -4,
  // where the radius is zero.
  if (s.slope > 0.0 && !has_end && radius_at(s, t_lo) <= tolerance) {
    t_lo = -s.radius / s.slope;
    pointed = true;
  }
  // Facets of a hole face the axis, so `facing` must be negative; zero, as from a face with no
  // facets, is refused as well.
  if (!(radius_at(s, t_lo) > tolerance || pointed) || !(radius_at(s, t_hi) > tolerance) || !(facing < 0.0)) {
    return give_up_crossing(pass);
  }
  // Needed here because a hole without an end face has not had its loops gathered yet, and the
  // search below reads them.
  if (!face_edge_loops(pass, face_number, loops, across)) return give_up_crossing(pass);

  for (std::uint64_t g : pass.neighbour_faces[k]) {
    if (g >= pass.flat_face_count || (has_end && g == end)) continue;
    bool whole = false;
    for (std::size_t l = 0; l < loops.size() && !whole; ++l) {
      // A loop bordered by g alone and free of corners means g cuts the hole in a closed curve,
      // which then needs its own start point. Otherwise the curve is an open stretch between
      // corners.
      whole = std::all_of(across[l].begin(), across[l].end(), [&](std::uint64_t u) { return u == g; }) &&
              !has_corner(pass, loops[l]);
    }
    EdgeCurve curve;
    if (!hole_cut_curve(pass, s, pass.flat_plane(g), whole, curve)) return give_up_crossing(pass);
    pass.edge_curves[{g, k}] = curve;
  }

  RoundFace face;
  face.base = add3(o, scale3(a, t_lo));
  face.axis = a;
  face.span_start = s.perp1;
  // Set to zero outright at a cone's point, where the formula could leave a tiny rounding
  // remainder, perhaps negative.
  face.radius = pointed ? 0.0 : radius_at(s, t_lo);
  face.span = 2.0 * std::acos(-1.0);
  face.axial_min = 0.0;
  face.axial_max = t_hi - t_lo;
  face.hole = true;
  face.triangle_count = count;
  face.slope = s.slope;
  // As on a shaft piece, the caps face each other and enclose the stretch from t_lo to t_hi.
  face.cap_planes = {{face.base, a}, {add3(o, scale3(a, t_hi)), scale3(a, -1.0)}};
  face.crossings = {shaft};
  append_round_record(pass, k, std::move(face), s.deviation);
  return true;
}

}  // namespace kelvo::mesh::scan
