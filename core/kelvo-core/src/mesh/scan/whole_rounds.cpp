// A cylinder or cone that goes all the way round its axis: its record started, its edge loops
// sorted into the ends it should have (flat faces, slanted runs, other round faces it meets), the
// corners where such a loop passes from a flat face to another round face placed exactly, its
// round neighbours checked, and the curves where flat faces close or cut it recorded.
#include <algorithm>
#include <cmath>
#include <functional>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace whole_rounds_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }
// Loop neighbour lists hold one face per edge, so the same face repeats; {7, 4, 4, 7} becomes {4,
// 7}. Two sets of faces can then be compared with a plain ==, which is how a loop is matched with
// a slanted run below.
List sorted_distinct(List list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

constexpr MessageTemplate kEdgeCircle{"mesh_planes.whole_round_edge_circle",
                                      "A whole round face's edge is not one circle at each end"};

// The point is moved straight out from or in towards the axis and keeps its height, so on a cone
// it does not land at the nearest point of the surface. For a sphere the axis point serves as the
// centre. A point within 1e-12 of the axis or centre has no direction to move in and comes back
// unchanged.
Point3 project_onto_round(const RoundSurfaceFit& f, const Point3& p) {
  if (f.sphere) {
    const Vec3 w = sub3(p, f.axis_point);
    const double length = length3(w);
    return length > 1e-12 ? add3(f.axis_point, scale3(w, f.radius / length)) : p;
  }
  const Vec3 a = unit_vector_or_zero(f.axis);
  const Vec3 w = sub3(p, f.axis_point);
  const double h = dot3(w, a);
  const Vec3 radial = sub3(w, scale3(a, h));
  const double length = length3(radial);
  // The radius is taken at the point's own height: with radius 5 and slope 0.5, a point at h = 2
  // goes to distance 6 from the axis.
  return length > 1e-12 ? add3(add3(f.axis_point, scale3(a, h)), scale3(radial, (f.radius + f.slope * h) / length)) : p;
}

// How far p lies outside the cylinder or cone f (negative inside).
double circle_outside_round(const RoundSurfaceFit& f, const Point3& p) {
  const Vec3 a = unit_vector_or_zero(f.axis);
  const Vec3 w = sub3(p, f.axis_point);
  const double h = dot3(w, a);
  // Measured square to the axis, so on a cone this is more than the shortest distance to the
  // surface. Its sign is exact in meaning, and the sign is what the search in place_level_corner
  // uses.
  return length3(sub3(w, scale3(a, h))) - (f.radius + f.slope * h);
}

// Vertex v moved in turn onto plane g, the round face and `other` until it settles; false when it
// ends off the plane or the round face.
bool project_corner(RoundWork& w, std::uint32_t v, std::uint64_t g, const RoundSurfaceFit& other) {
  const Region& plane = w.plane(g);
  Point3 p = w.pass.vertices[v];
  // The order matters: `other` comes last, so the point ends each round on that surface, and only
  // the plane and this round face remain to be checked after the loop. The number of rounds is
  // fixed, with no early stop.
  for (int round = 0; round < 400; ++round) {
    p = sub3(p, scale3(plane.normal, dot3(plane.normal, p) - plane.offset));
    p = project_onto_round(w.s, p);
    p = project_onto_round(other, p);
  }
  if (std::abs(dot3(plane.normal, p) - plane.offset) > w.tolerance() ||
      round_surface_distance(w.s, p) > w.tolerance()) {
    return false;
  }
  // Written only after the check, so a refused corner leaves the vertex as it was.
  w.pass.placed_points[v] = p;
  w.pass.placed[v] = true;
  return true;
}

// The last face around vertex v that passes `test`, or none.
bool last_face_at(const ScanPass& pass, std::uint32_t v, const std::function<bool(std::uint64_t)>& test,
                  std::uint64_t& found) {
  // There is no early exit: when several faces pass, the later one in the vertex's list wins.
  // `found` keeps its old value when none does, so callers go by the returned flag.
  bool any = false;
  for (std::uint64_t face : pass.vertex_faces[v]) {
    if (test(face)) {
      found = face;
      any = true;
    }
  }
  return any;
}

// The corner of a loop at the level of the round face's own flat face `own`: where that end
// circle meets the set-aside plane, the sphere or the other cylinder or cone.
bool place_level_corner(RoundWork& w, std::uint32_t v, std::uint64_t own, bool has_aside, std::uint64_t aside,
                        std::uint64_t met) {
  const RoundSurfaceFit& s = w.s;
  const double pi = std::acos(-1.0);
  // The height is fixed by the flat face and the radius by that height, so only the angle phi
  // about the axis is left to find. Nothing is written to the pass until phi is known.
  const double t = axis_hits_plane(s, w.plane(own));
  const double radius = radius_at(s, t);
  const Point3 centre = add3(s.axis_point, scale3(s.axis, t));
  const double a0 = angle_of_point(s, w.pass.vertices[v]);
  const auto at = [&](double phi) {
    return add3(centre, scale3(add3(scale3(s.perp1, std::cos(phi)), scale3(s.perp2, std::sin(phi))), radius));
  };
  // The angle between phi and the scanned vertex, brought into 0 .. pi so that either way round
  // counts the same: a difference of 6.0 becomes |6.0 - 6.283| = 0.283.
  const auto reduced = [&](double phi) {
    double d = std::abs(phi - a0);
    while (d > pi) d = std::abs(d - 2.0 * pi);
    return d;
  };
  const RoundSurfaceFit& other = w.pass.round_surface(met);
  double phi = 0.0;
  if (has_aside || other.sphere) {
    // Both cases reduce to A cos(phi) + B sin(phi) = rhs for a point of the end circle. For the
    // plane this is its equation with the circle's point put in.
    double A = 0.0, B = 0.0, rhs = 0.0;
    if (has_aside) {
      const Region& g = w.plane(aside);
      A = radius * dot3(g.normal, s.perp1);
      B = radius * dot3(g.normal, s.perp2);
      rhs = g.offset - dot3(g.normal, centre);
    } else {
      // With c running from the sphere's centre to the circle's, squaring |c + radius * u| =
      // other.radius gives the equation for the unit direction u. For a circle of radius 3, a
      // sphere of radius 5 and c = 4 along perp1, rhs is (25 - 16 - 9) / 6 = 0, so phi is a
      // quarter turn either way: the point (4, 3) lies 5 from the sphere's centre.
      const Vec3 c = sub3(centre, other.axis_point);
      A = dot3(c, s.perp1);
      B = dot3(c, s.perp2);
      rhs = (other.radius * other.radius - dot3(c, c) - radius * radius) / (2.0 * radius);
    }
    const double rho = std::hypot(A, B);
    // A rho near zero means that the equation does not depend on phi. When |rhs| reaches rho, the
    // circle misses the surface or only touches it, and there are no two separate crossings to
    // choose from.
    if (rho <= 1e-12 || std::abs(rhs) >= rho) return false;
    // The left side equals rho * cos(phi - phi0), which gives the two crossings phi0 - alpha and
    // phi0 + alpha. The one nearer the scanned vertex is the corner.
    const double phi0 = std::atan2(B, A);
    const double alpha = std::acos(rhs / rho);
    phi = reduced(phi0 - alpha) < reduced(phi0 + alpha) ? phi0 - alpha : phi0 + alpha;
  } else {
    // For another cylinder or cone the crossing is searched for: the full turn is split into 720
    // steps of half a degree, and a step whose ends lie on different sides of the other surface is
    // halved 60 times. A circle that merely touches the surface between two samples shows no
    // change of side and gives no root.
    const auto F = [&](double x) { return circle_outside_round(other, at(x)) > 0.0; };
    double best = 1e300;
    for (int i = 0; i < 720; ++i) {
      double lo = a0 - pi + 2.0 * pi * i / 720.0;
      double hi = a0 - pi + 2.0 * pi * (i + 1) / 720.0;
      const bool flo = F(lo);
      if (flo == F(hi)) continue;
      for (int step = 0; step < 60; ++step) {
        const double mid = 0.5 * (lo + hi);
        (F(mid) == flo ? lo : hi) = mid;
      }
      const double root = 0.5 * (lo + hi);
      // The search window is centred on a0, so the plain difference is already the angle between
      // root and vertex, with no wrap to undo.
      if (std::abs(root - a0) < best) {
        best = std::abs(root - a0);
        phi = root;
      }
    }
    // A crossing a quarter turn or more from the scanned vertex is not taken for its corner.
    // `best` is still 1e300 when no crossing was found, so that case fails here too.
    if (!(best < pi / 2.0)) return false;
  }
  w.pass.placed_points[v] = at(phi);
  w.pass.placed[v] = true;
  return true;
}

// What became of a loop: `finished` means it is fully dealt with, `plain_end` hands it on to the
// function of that name, and `refused` means that the refusal has already been recorded, so the
// caller only has to stop.
enum class LoopOutcome { finished, plain_end, refused };

// A loop along which the round face may meet another round face.
LoopOutcome meet_other_round(RoundWork& w, std::size_t l, const List& matched_run) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const std::vector<std::uint32_t>& L = w.edge_loops[l];
  const List& N = w.loop_neighbours[l];
  const auto refuse = [&] {
    w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    return LoopOutcome::refused;
  };
  const auto is_round = [&](std::uint64_t face) { return pass.is_round_face_number(face); };
  const auto cross_hole_of_r = [&](std::uint64_t face) {
    return is_round(face) && rel.cross_partner[face - w.F()] == r;
  };

  // The round face met here, with R() standing for none. A partner from the list that lies on this
  // very loop takes precedence over the end partner, and a cross hole of this face is looked for
  // only when neither gave one.
  std::uint64_t met = rel.end_partner[r];
  for (std::uint64_t q : rel.partner_list[r]) {
    if (holds(N, w.F() + q)) met = q;
  }
  if (met == w.R()) {
    for (std::uint64_t e : N) {
      if (cross_hole_of_r(e)) {
        met = e - w.F();
        break;
      }
    }
  }

  const bool hole_on_flat = std::any_of(N.begin(), N.end(), [&](std::uint64_t e) {
    return cross_hole_of_r(e) && rel.starts_on_flat[e - w.F()];
  });
  // With a cross hole that starts on a flat face, the loop passes between the flat and one or more
  // holes. Any other round face on it is refused, and the corners are placed by relax_corner
  // instead of by the level-corner method further down.
  if (hole_on_flat) {
    for (std::uint64_t e : N) {
      if (is_round(e)) {
        if (!cross_hole_of_r(e)) return refuse();
      } else if (e < w.F() && !pass.is_set_aside_flat(r, e)) {
        if (holds(w.nb.ends, e)) return refuse();
        // A flat face lies across many edges, and may lie on more than one loop, yet it is to
        // count as one end.
        if (!holds(w.crossing_flats, e)) {
          w.crossing_flats.push_back(e);
          w.end_list.emplace_back(e, l);
        }
      }
    }
    for (std::uint32_t v : L) {
      if (!pass.corner_vertex[v]) continue;
      Point3 at;
      if (!relax_corner(pass, v, w.F() + r, at)) return refuse();
      pass.placed_points[v] = at;
      pass.placed[v] = true;
    }
    return LoopOutcome::finished;
  }
  if (met == w.R()) return LoopOutcome::plain_end;

  const std::uint64_t met_face = w.F() + met;
  const bool met_sphere = pass.round_surface(met).sphere;
  // The loop's neighbours are sorted into the met face, the faces of the matched slanted run,
  // flats that close the loop, round faces reached by way of a sphere, and set-aside flats.
  // Anything else clears all_known.
  List loop_flats;
  bool touches = false, all_known = true, via_sphere = false;
  for (std::uint64_t e : N) {
    if (e == met_face) {
      touches = true;
    } else if (e < w.F() && holds(matched_run, e)) {
      continue;
    } else if (e < w.F() && !holds(w.nb.ends, e) && !pass.is_set_aside_flat(r, e)) {
      if (!holds(loop_flats, e)) loop_flats.push_back(e);
    } else if (is_round(e) && (holds(rel.run_in_by[r], e - w.F()) || cross_hole_of_r(e)) && met_sphere) {
      via_sphere = true;
    } else if (!(e < w.F() && pass.is_set_aside_flat(r, e))) {
      all_known = false;
    }
  }
  // Tested before all_known: a loop that never touches the met face is not a crossing, so its
  // unfamiliar neighbours are for plain_end to judge.
  if (!touches) return LoopOutcome::plain_end;
  if (!all_known) return refuse();
  // A crossing needs a flat face that closes the loop. The exception is a marked partner on a loop
  // where a slanted run was matched, since the run then takes that place.
  if (loop_flats.empty() && !(rel.partner_marked[r] && !matched_run.empty())) return refuse();
  if (!w.crossing_flats.empty() && rel.partner_list[r].empty()) return refuse();
  for (std::uint64_t e : loop_flats) {
    w.crossing_flats.push_back(e);
    w.end_list.emplace_back(e, l);
  }

  std::size_t corners = 0;
  for (std::uint32_t v : L) {
    if (!pass.corner_vertex[v]) continue;
    const List& around = pass.vertex_faces[v];
    std::uint64_t g = 0;
    // Corners on the slanted run are moved only where the met round face touches them as well, and
    // they are left out of the corner count, which concerns loop_flats alone.
    if (!matched_run.empty() && last_face_at(pass, v, [&](std::uint64_t f) { return holds(matched_run, f); }, g)) {
      if (holds(around, met_face) && !project_corner(w, v, g, pass.round_surface(met))) return refuse();
      continue;
    }
    std::uint64_t own = 0, aside = 0, q = 0;
    const bool has_own = last_face_at(pass, v, [&](std::uint64_t f) { return holds(loop_flats, f); }, own);
    const bool has_aside =
        last_face_at(pass, v, [&](std::uint64_t f) { return f < w.F() && pass.is_set_aside_flat(r, f); }, aside);
    if (via_sphere) {
      const bool has_q = last_face_at(
          pass, v,
          [&](std::uint64_t f) { return is_round(f) && (holds(rel.run_in_by[r], f - w.F()) || cross_hole_of_r(f)); },
          q);
      const bool has_f = has_own || has_aside;
      // The flat that closes the loop goes before a set-aside one. Such a corner lies on a flat,
      // this face and a further round face, so it is found by repeated projection; it counts only
      // when the closing flat is part of it.
      const std::uint64_t f = has_own ? own : aside;
      if (has_f && (has_q || (holds(around, met_face) && !has_own))) {
        if (!project_corner(w, v, f, pass.round_surface(has_q ? q - w.F() : met))) return refuse();
        if (has_own) ++corners;
        continue;
      }
    }
    // A corner on a set-aside plane alone is not a corner of an end, so it is neither placed nor
    // counted here.
    if (!has_own && has_aside) continue;
    ++corners;
    if (!has_own || !place_level_corner(w, v, own, has_aside, aside, met)) return refuse();
  }
  // Each stretch of edges along a closing flat has a corner where it starts and one where it
  // stops. The list is cyclic, so edge 0 is compared with the last one. With flat 4 and round face
  // P, the neighbours 4, 4, P, P, 4, P change to 4 at positions 0 and 4: two stretches, and four
  // corners are required.
  std::size_t passes = 0;
  for (std::size_t i = 0; i < N.size(); ++i) {
    if (N[i] != N[(i + N.size() - 1) % N.size()] && holds(loop_flats, N[i])) ++passes;
  }
  if (passes == 0) passes = loop_flats.size();
  if (2 * passes != corners) return refuse();
  return LoopOutcome::finished;
}

// An edge loop that is one of the round face's plain ends.
bool plain_end(RoundWork& w, std::size_t l) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const std::vector<std::uint32_t>& L = w.edge_loops[l];
  const List& N = w.loop_neighbours[l];
  // Neighbours are sorted into round faces that run into this one or that it runs into, set-aside
  // flats, and everything else. When the first two occur together the loop may have corners;
  // otherwise it has to be a single circle along one face.
  bool crossing = false, aside = false, foreign = false, sphere_end = false;
  std::uint64_t sphere = 0;
  for (std::uint64_t e : N) {
    const bool round = pass.is_round_face_number(e);
    if (round && holds(rel.run_in_by[r], e - w.F())) {
      crossing = true;
    } else if (round && holds(rel.runs_into[r], e - w.F()) && !rel.sphere_flats[r].empty()) {
      crossing = true;
      sphere_end = true;
      sphere = e - w.F();
    } else if (e < w.F() && pass.is_set_aside_flat(r, e)) {
      aside = true;
    } else {
      foreign = true;
    }
  }
  if (crossing && aside) {
    if (foreign) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    // The sphere itself closes this end, so it goes into end_list. Corners placed earlier keep
    // their position, and corners without a flat face are passed over.
    if (sphere_end) {
      w.end_list.emplace_back(w.F() + sphere, l);
      for (std::uint32_t v : L) {
        if (!pass.corner_vertex[v] || pass.placed[v]) continue;
        std::uint64_t g = 0;
        if (!last_face_at(pass, v, [&](std::uint64_t f) { return f < w.F(); }, g)) continue;
        if (!project_corner(w, v, g, pass.round_surface(sphere))) {
          return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
        }
      }
    }
    return true;
  }
  // One circle means no corner vertex on the loop and the same face across every one of its edges.
  const bool one_circle = std::none_of(L.begin(), L.end(), [&](std::uint32_t v) { return pass.corner_vertex[v]; }) &&
                          std::all_of(N.begin(), N.end(), [&](std::uint64_t e) { return e == N[0]; });
  if (!one_circle) {
    return w.refuse("mesh_planes.whole_round_end_more", "A whole round face's end meets more than one flat face");
  }
  // A loop left by a round face that runs into this one is an opening in its wall, not an end, so
  // it stays out of end_list.
  if (!(pass.is_round_face_number(N[0]) && holds(rel.run_in_by[r], N[0] - w.F()))) w.end_list.emplace_back(N[0], l);
  return true;
}

// The loop pass: every edge loop sorted into an end, a slanted run or a loop of cross holes.
bool sort_whole_loops(RoundWork& w) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const std::vector<List>& runs = rel.gable_runs[r];
  const std::size_t loops = w.edge_loops.size();
  // The steps below append to these lists, so they have to start empty or the counts at the end
  // would include earlier entries.
  w.end_list.clear();
  w.gable_loops.clear();
  w.gable_run_edges.clear();
  w.crossing_flats.clear();
  // How many ends the shape must have: one for a cone that runs to its point, three for a cylinder
  // with two ends and a slanted run besides, two for the rest.
  const std::int64_t expected = w.shape.cone_to_point ? 1 : w.shape.cylinder_two_ends_and_gable ? 3 : 2;

  std::int64_t x = 0;
  for (const List& N : w.loop_neighbours) x += loop_on_cross_holes(pass, r, N) ? 1 : 0;
  const std::uint64_t partner = rel.end_partner[r];
  const bool sphere_partner = partner != w.R() && pass.round_surface(partner).sphere;
  // Counts the round faces running in that share a loop with the sphere partner. They have no loop
  // of their own, which the balance below has to allow for.
  std::int64_t y = 0;
  if (sphere_partner) {
    for (std::uint64_t e : rel.run_in_by[r]) {
      const bool on_a_loop = std::any_of(w.loop_neighbours.begin(), w.loop_neighbours.end(), [&](const List& N) {
        return holds(N, w.F() + e) && holds(N, w.F() + partner);
      });
      y += on_a_loop ? 1 : 0;
    }
  }
  const std::int64_t run_in = static_cast<std::int64_t>(rel.run_in_by[r].size());
  // The loops must equal the ends, plus the faces running in, plus the loops on cross holes, less
  // the shared ones. With two ends, one face running in and one cross-hole loop, none shared, 1 +
  // 2 + 1 = 0 + 4 holds.
  const bool counted = run_in + expected + x == y + static_cast<std::int64_t>(loops);
  // The other accepted count: apart from the cross-hole loops a single loop is left, and no round
  // face runs in.
  const bool holes_only = (partner != w.R() || !rel.crossing_holes[r].empty()) &&
                          static_cast<std::int64_t>(loops) == x + 1 && rel.run_in_by[r].empty();
  if (!counted && !holes_only) return w.refuse(kEdgeCircle.id, kEdgeCircle.text);

  for (std::size_t l = 0; l < loops; ++l) {
    const List& N = w.loop_neighbours[l];
    if (loop_on_cross_holes(pass, r, N)) continue;
    // The whole loop runs along exactly the faces of one slanted run. It needs no corner work here
    // and is noted as that end.
    if (!runs.empty() && std::find(runs.begin(), runs.end(), sorted_distinct(N)) != runs.end()) {
      w.gable_loops.push_back(l);
      continue;
    }
    List matched;
    if (!runs.empty() && partner != w.R() && (sphere_partner || rel.partner_marked[r])) {
      const auto first = std::find(N.begin(), N.end(), w.F() + partner);
      if (first != N.end()) {
        // Reading starts just after an edge on the partner, so a stretch that passes the end of
        // the cyclic list is not split in two. The last step, m = N.size(), comes back to that
        // partner edge.
        const std::size_t s = static_cast<std::size_t>(first - N.begin());
        std::vector<std::vector<std::size_t>> open_runs;
        bool open = false;
        for (std::size_t m = 1; m <= N.size(); ++m) {
          const std::size_t at = (s + m) % N.size();
          const std::uint64_t face = N[at];
          // The partner ends a stretch, and so does a shared plane when the partner is marked.
          // What lies between is a candidate for a slanted run.
          if (face == w.F() + partner || (rel.partner_marked[r] && holds(rel.shared_planes[r], face))) {
            open = false;
            continue;
          }
          if (!open) open_runs.emplace_back();
          open = true;
          open_runs.back().push_back(at);
        }
        for (const auto& positions : open_runs) {
          List faces;
          for (std::size_t at : positions) faces.push_back(N[at]);
          faces = sorted_distinct(faces);
          // Only the first stretch whose faces equal a run is taken. Its edge positions are kept
          // because the rest of the loop belongs to other faces.
          if (matched.empty() && std::find(runs.begin(), runs.end(), faces) != runs.end()) {
            matched = faces;
            w.gable_run_edges[l] = positions;
            w.gable_loops.push_back(l);
          }
        }
      }
    }
    // The crossing is tried first, because it also places corners and records flats as ends;
    // plain_end gets only the loops it hands back.
    const LoopOutcome outcome = meet_other_round(w, l, matched);
    if (outcome == LoopOutcome::refused) return false;
    if (outcome == LoopOutcome::finished) continue;
    if (!plain_end(w, l)) return false;
  }

  // The earlier count only compared totals; this one checks what the loops turned out to be. An
  // end on the partner has no entry in the lists and adds one. Each slanted run needs its own
  // loop, and two listed ends must not be the same face.
  const std::size_t found = w.end_list.size() + w.gable_loops.size() + (rel.ends_on_partner[r] ? 1 : 0);
  const bool two_faces_differ = w.end_list.size() != 2 || w.end_list[0].first != w.end_list[1].first;
  if (static_cast<std::int64_t>(found) != expected || w.gable_loops.size() != runs.size() || !two_faces_differ) {
    return w.refuse(kEdgeCircle.id, kEdgeCircle.text);
  }
  return true;
}

// Loops along round faces on other axes lie on both surfaces; ends along coaxial round faces are
// circles about the common axis.
bool check_round_neighbours(RoundWork& w) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const double tolerance = w.tolerance();
  for (std::size_t l = 0; l < w.edge_loops.size(); ++l) {
    const List& N = w.loop_neighbours[l];
    // Loops along flat faces, and along the triangles left as mesh, have no round face to check.
    if (N.empty() || !pass.is_round_face_number(N[0])) continue;
    const std::uint64_t t = N[0] - w.F();
    // Coaxial neighbours are left to the second half, which tests for circles. The skips that
    // follow drop the partners, mixed cross-hole loops and loops with set-aside planes, which the
    // loop pass has handled.
    if (!not_on_one_axis(pass, r, t)) continue;
    if (rel.end_partner[r] == t || holds(rel.partner_list[r], t)) continue;
    const bool all_holes = std::all_of(N.begin(), N.end(), [&](std::uint64_t e) {
      return pass.is_round_face_number(e) && rel.cross_partner[e - w.F()] == r;
    });
    if (rel.cross_partner[t] == r && !all_holes) continue;
    const bool set_aside = std::any_of(N.begin(), N.end(), [&](std::uint64_t e) {
      return holds(rel.shared_planes[r], e) || holds(rel.sphere_flats[r], e);
    });
    if (set_aside) continue;
    for (std::uint32_t v : w.edge_loops[l]) {
      const Point3& p = pass.vertices[v];
      if (round_surface_distance(w.s, p) > 10.0 * tolerance ||
          round_surface_distance(pass.round_surface(t), p) > 10.0 * tolerance) {
        // Both round faces are named as subjects, since the refusal concerns the pair.
        pass.subjects = {r, t};
        return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
      }
    }
  }

  for (const auto& [n, l] : w.end_list) {
    if (!pass.is_round_face_number(n) || not_on_one_axis(pass, r, n - w.F())) continue;
    const std::uint64_t t = n - w.F();
    const auto not_circle = [&] {
      return w.refuse("mesh_planes.two_rounds_edge_not_circle",
                      "Two round faces meet along an edge that is not a circle about their axis");
    };
    double pos = 0.0;
    if (!meeting_height(pass, r, t, pos)) return not_circle();
    const double expected = radius_at(w.s, pos);
    const RoundSurfaceFit& other = pass.round_surface(t);
    // Where a sphere closes the face tangentially, the height of the seam is poorly determined: on
    // a radius of 10, a point 0.45 from the tangent circle along the axis is only about 0.01 off
    // the cylinder. Such vertices are therefore accepted by their distances to the two surfaces,
    // one within a single tolerance and the other within ten.
    const bool tangent_cap = other.sphere && (w.s.is_cone() ? round_surface_distance(w.s, other.axis_point) == other.radius
                                                            : w.s.radius == other.radius);
    for (std::uint32_t v : w.edge_loops[l]) {
      const Point3& p = pass.vertices[v];
      const Vec3 q = sub3(p, w.s.axis_point);
      const double h = dot3(q, w.s.axis);
      const double rho = length3(sub3(q, scale3(w.s.axis, h)));
      if (tangent_cap) {
        const double d1 = round_surface_distance(other, p);
        const double d2 = round_surface_distance(w.s, p);
        if (std::min(d1, d2) <= tolerance && std::max(d1, d2) <= 10.0 * tolerance) continue;
      }
      // Written as a negated test so that a height or radius that is not a number is refused as
      // well.
      if (!(std::abs(h - pos) <= 10.0 * tolerance && std::abs(rho - expected) <= 10.0 * tolerance)) return not_circle();
    }
  }
  return true;
}

// The curves where flat faces close or cut the round face, and a slanted end as one more end.
bool record_end_curves(RoundWork& w) {
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const RoundSurfaceFit& s = w.s;
  // A whole face spans the full turn, so the start direction is free, and perp1 is used as for the
  // start of each circle below.
  w.face.span_start = s.perp1;
  w.face.span = 2.0 * std::acos(-1.0);
  for (std::uint64_t f : w.nb.ends) {
    // Faces of a slanted run do not cut a circle square to the axis, so they get none here.
    if (pass.in_gable_runs(r, f)) continue;
    const double t = axis_hits_plane(s, w.plane(f));
    EdgeCurve circle;
    circle.centre = add3(s.axis_point, scale3(s.axis, t));
    circle.normal = s.axis;
    circle.radius = radius_at(s, t);
    circle.start = add3(circle.centre, scale3(s.perp1, circle.radius));
    circle.whole = !holds(w.crossing_flats, f);
    pass.edge_curves[{f, r}] = circle;
  }
  if (rel.end_partner[r] != w.R() && w.crossing_flats.empty() && !rel.partner_marked[r]) {
    return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
  }
  List shared = rel.shared_planes[r];
  shared.insert(shared.end(), rel.sphere_flats[r].begin(), rel.sphere_flats[r].end());
  for (std::uint64_t f : shared) {
    // A plane along the axis gets no curve from this loop; the limit is on the cosine between its
    // normal and the axis.
    if (std::abs(dot3(w.plane(f).normal, s.axis)) <= 1e-6) continue;
    EdgeCurve curve;
    double low = 0.0, high = 0.0;
    if (!plane_curve(s, w.plane(f), w.tolerance(), false, true, curve, low, high)) {
      return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    }
    pass.edge_curves[{f, r}] = curve;
  }
  // Slanted faces outside the runs close the face by themselves, and record_slanted_end adds both
  // their curve and their end.
  for (std::uint64_t f : w.nb.slanted) {
    if (!pass.in_gable_runs(r, f) && !record_slanted_end(w, f, true)) return false;
  }
  return true;
}

}  // namespace whole_rounds_detail

// The test for empty is needed because all_of holds for an empty list, and a loop without
// neighbours would otherwise count as a cross hole.
bool loop_on_cross_holes(const ScanPass& pass, std::uint64_t r, const std::vector<std::uint64_t>& across) {
  return !across.empty() && std::all_of(across.begin(), across.end(), [&](std::uint64_t e) {
    return pass.is_round_face_number(e) && pass.relations.cross_partner[e - pass.flat_face_count] == r;
  });
}

// plane_curve yields the curve and the lowest and highest axial position it reaches, which become
// the end's reach. The end is appended to round_ends, so this has to run after start_round_record,
// which clears that list. A refusal records neither.
bool record_slanted_end(RoundWork& w, std::uint64_t f, bool whole) {
  EdgeCurve curve;
  double low = 0.0, high = 0.0;
  if (!plane_curve(w.s, w.plane(f), w.tolerance(), whole, false, curve, low, high)) {
    return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
  }
  w.pass.edge_curves[{f, w.k}] = curve;
  w.pass.round_ends.push_back(end_along(w, {f}, low, high, false));
  return true;
}

// Each face is kept as the point where its plane crosses the axis together with its normal, so a
// face running along the axis cannot be given here. `from` and `to` are the axial stretch over
// which the end passes, equal for an end square to the axis.
RoundEnd end_along(const RoundWork& w, const std::vector<std::uint64_t>& faces, double from, double to, bool valley) {
  RoundEnd end;
  for (std::uint64_t f : faces) {
    end.points.push_back(add3(w.s.axis_point, scale3(w.s.axis, axis_hits_plane(w.s, w.plane(f)))));
    end.normals.push_back(w.plane(f).normal);
  }
  end.from = from;
  end.to = to;
  end.valley = valley;
  return end;
}

// Has to run before the fitting steps: it gathers the edge loops and their neighbours that those
// read, resets the face record and clears the ends that they add to. It returns false when the
// loops do not close, before the record is touched.
bool start_round_record(RoundWork& w) {
  ScanPass& pass = w.pass;
  const std::uint64_t r = w.k;
  const RoundSurfaceFit& s = w.s;
  const std::uint64_t face = w.F() + r;
  std::uint64_t count = 0;
  double sum = 0.0;
  // Starts below zero so that even a triangle of zero area can be the first one taken.
  double largest = -1.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != face) continue;
    ++count;
    if (pass.double_areas[t] > largest) {
      largest = pass.double_areas[t];
      w.largest_triangle = t;
    }
    const auto& c = pass.triangles[t];
    const Point3 centroid =
        scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 0.3333333333333333);
    const Vec3 radial = sub3(sub3(centroid, s.axis_point), scale3(s.axis, w.axial(centroid)));
    // Adds up how far the normals, weighted by area, point away from the axis. A negative total
    // means that they face the axis on the whole, so the face is the wall of a hole; weighting
    // keeps slivers from deciding it.
    sum += dot3(pass.area_normals[t], radial);
  }
  if (!face_edge_loops(pass, face, w.edge_loops, w.loop_neighbours)) {
    pass.tangle("mesh_planes.round_edge_unclosed", "A round face's edge does not close into a loop");
    return false;
  }
  const double t0 = w.end_positions[0];
  const double t1 = w.end_positions[1];
  w.face = RoundFace{};
  w.face.base = s.axis_point;
  w.face.axis = s.axis;
  w.face.radius = s.radius;
  // The positions may come in either order. Adding 0.0 turns a -0.0 into +0.0.
  w.face.axial_min = std::min(t0, t1) + 0.0;
  w.face.axial_max = std::max(t0, t1) + 0.0;
  w.face.hole = sum < 0.0;
  w.face.triangle_count = count;
  w.face.slope = s.slope;

  pass.round_ends.clear();
  const auto add_end = [&](double t, const Vec3& normal) {
    RoundEnd end;
    end.points = {add3(s.axis_point, scale3(s.axis, t))};
    end.normals = {normal};
    end.from = end.to = t;
    pass.round_ends.push_back(end);
  };
  // Faces of slanted runs are left out because add_end describes an end at one single height.
  for (std::uint64_t f : w.nb.ends) {
    if (!pass.in_gable_runs(r, f)) add_end(axis_hits_plane(s, w.plane(f)), w.plane(f).normal);
  }
  for (std::uint64_t j : w.nb.round) {
    double t = 0.0;
    // A round neighbour for which no meeting height is found adds no end here.
    if (meeting_height(pass, r, j, t)) add_end(t, s.axis);
  }
  for (double t : w.meet_positions) add_end(t, s.axis);
  return true;
}

// The order is fixed: the loop pass fills end_list and crossing_flats, which the two later steps
// read. The chain stops at the first refusal, though corners already placed stay placed.
bool fit_whole_round_face(RoundWork& w) {
  using namespace whole_rounds_detail;
  return sort_whole_loops(w) && check_round_neighbours(w) && record_end_curves(w);
}

}  // namespace kelvo::mesh::scan
