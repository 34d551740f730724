// How each round face meets the faces around it: cross holes and the shafts they run into, what a
// sphere is cut by, which flat faces end a round face, run along it or slant across it, which round
// faces cross one another, and whether its ends are shapes the fitter builds. One walk over the
// round faces in index order; the first round face whose shape is refused ends the pass through the
// give-up step, naming the round faces involved.
#include <algorithm>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace round_relations_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }
// Values keep the order in which they were first added, so index 0 of a list built this way is the
// first one found.
void add_unique(List& list, std::uint64_t x) {
  if (!holds(list, x)) list.push_back(x);
}
void add_all(List& list, const List& more) {
  for (std::uint64_t x : more) add_unique(list, x);
}
void remove_listed(List& list, const std::function<bool(std::uint64_t)>& drop) {
  list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}
// Works on its own copy and leaves the caller's order alone. Two results can be compared with ==
// as sets, which relate_sphere uses to match the faces met on the loops with those in run_in_by.
List sorted_distinct(List list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// The walk's view of the pass: surfaces, neighbours and the small tests every step asks.
struct Walk {
  ScanPass& pass;
  RoundRelations& rel;
  // Flat faces are numbered before round ones, so round face k has face number F + k while the
  // relations store the bare k. With F = 3, face 5 is round face 2. F and R lie one past the last
  // flat and round index, so test for them before indexing with a stored link.
  std::uint64_t F;  // flat face count: the first round face number, and "no flat face"
  std::uint64_t R;  // round face count: "no round face"
  // Cosine of half of flat_angle, converted from degrees: a flat_angle of 10 gives the cosine of 5
  // degrees, about 0.9962. square_to compares against it.
  double cos5;
  double tolerance;
  std::vector<List> face_triangles;  // filled when first needed

  explicit Walk(ScanPass& p)
      : pass(p),
        rel(p.relations),
        F(p.flat_face_count),
        R(p.round_face_count),
        cos5(std::cos(p.options.flat_angle / 2.0 * std::acos(-1.0) / 180.0)),
        tolerance(p.options.tolerance) {}

  const RoundSurfaceFit& surface(std::uint64_t k) const { return pass.round_surfaces[k]; }
  bool sphere(std::uint64_t k) const { return surface(k).sphere; }
  const Region& plane(std::uint64_t f) const { return pass.flat_plane(f); }
  const List& neighbours(std::uint64_t k) const { return pass.neighbour_faces[k]; }
  // The binary search needs the neighbour list in ascending order; on an unsorted list it could
  // miss a face that is there.
  bool neighbour_of(std::uint64_t k, std::uint64_t face) const {
    return std::binary_search(neighbours(k).begin(), neighbours(k).end(), face);
  }
  bool is_flat(std::uint64_t face) const { return face < F; }
  // A flat is square to a round face when its normal runs along the axis. The absolute value makes
  // the direction of either vector irrelevant.
  bool square_to(std::uint64_t f, std::uint64_t k) const {
    return std::abs(dot3(plane(f).normal, surface(k).axis)) >= cos5;
  }
  List flat_neighbours(std::uint64_t k) const {
    List out;
    for (std::uint64_t e : neighbours(k)) {
      if (is_flat(e)) out.push_back(e);
    }
    return out;
  }
  List round_neighbours(std::uint64_t k) const {
    List out;
    for (std::uint64_t e : neighbours(k)) {
      if (!is_flat(e)) out.push_back(e - F);
    }
    return out;
  }

  bool not_on_one_axis(std::uint64_t i, std::uint64_t j) const { return scan::not_on_one_axis(pass, i, j); }

  // The test runs both ways, because the samples of a small patch may lie on a surface that does
  // not fit the larger patch in return. Empty samples have to be turned away first, since all_of
  // over nothing would answer true. Two different spheres are not matched at all.
  bool same_round_surface(std::uint64_t a, std::uint64_t b) const {
    if (a == b) return true;
    if (sphere(a) || sphere(b)) return false;
    const auto& sa = pass.round_samples[a];
    const auto& sb = pass.round_samples[b];
    if (sa.empty() || sb.empty()) return false;
    const auto on = [&](const std::vector<Point3>& points, const RoundSurfaceFit& s) {
      return std::all_of(points.begin(), points.end(),
                         [&](const Point3& p) { return round_surface_distance(s, p) <= tolerance; });
    };
    return on(sb, surface(a)) && on(sa, surface(b));
  }

  // The larger root is hung under the smaller, so a group's root is its lowest-numbered face.
  // Uniting 5 with 2 and then 2 with 1 makes 1 the root of all three.
  void unite(std::uint64_t i, std::uint64_t k) {
    const std::uint64_t a = axis_group_root(rel.axis_parent, i);
    const std::uint64_t b = axis_group_root(rel.axis_parent, k);
    if (a != b) rel.axis_parent[std::max(a, b)] = std::min(a, b);
  }

  // Index l stands for the same loop in both outputs; classify_crossing_rounds depends on that
  // when it reads the faces from one and the turning from the other. On false the callers treat
  // the outline as unknown.
  bool loops(std::uint64_t k, std::vector<std::vector<std::uint32_t>>& vertex_loops,
             std::vector<List>& across_loops) const {
    return face_edge_loops(pass, F + k, vertex_loops, across_loops);
  }

  // The first call sorts the triangles of all faces in one pass and later calls only look up. The
  // table has at least one slot once built, so it is not built again and returned references stay
  // valid for the life of the walk.
  const List& triangles_of(std::uint64_t face) {
    if (face_triangles.empty()) {
      face_triangles.assign(pass.leftover_face + 1, {});
      for (std::size_t t = 0; t < pass.triangles.size(); ++t) face_triangles[pass.face_of[t]].push_back(t);
    }
    return face_triangles[face];
  }

  // Whether round face k lies on the material side of flat face p.
  bool round_behind_plane(std::uint64_t k, std::uint64_t p) {
    // Two signs are multiplied. facing tells whether the stored plane normal agrees with the
    // flat's own triangles, side tells on which side of the plane round face k lies. With facing 2
    // and side -0.5 the product is negative and the answer is yes. Turning the stored normal round
    // flips both signs and leaves the answer unchanged; a zero product answers no.
    const Region& pl = plane(p);
    double facing = 0.0;
    for (std::uint64_t t : triangles_of(p)) facing += dot3(pass.area_normals[t], pl.normal);
    double side = 0.0;
    for (std::uint64_t t : triangles_of(F + k)) {
      const auto& c = pass.triangles[t];
      // Only triangles with a vertex on p are counted, so parts of the round face far from the
      // plane do not sway the result.
      const bool touches = std::any_of(c.begin(), c.end(), [&](std::uint32_t v) { return holds(pass.vertex_faces[v], p); });
      if (!touches) continue;
      const Point3 centroid =
          scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 1.0 / 3.0);
      side += dot3(centroid, pl.normal) - pl.offset;
    }
    return facing * side < 0.0;
  }

  // The answer is false in every case, so a step can record the refusal and stop with a single
  // return.
  bool refuse(std::string_view id, std::string_view text) {
    pass.give_up_round_face(id, text);
    return false;
  }
};

// Whether each round face faces away from its axis (a shaft or boss) rather than towards it.
void find_convex(Walk& w) {
  ScanPass& pass = w.pass;
  std::vector<double> sums(w.R, 0.0);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const std::uint64_t face = pass.face_of[t];
    if (!pass.is_round_face_number(face)) continue;
    const std::uint64_t k = face - w.F;
    const RoundSurfaceFit& s = w.surface(k);
    const auto& c = pass.triangles[t];
    const Point3 centroid = scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 1.0 / 3.0);
    Vec3 out = sub3(centroid, s.axis_point);
    // For a cylinder or cone the part along the axis is taken out, which leaves the direction
    // straight away from the axis. A sphere keeps the whole offset from its axis_point.
    if (!s.sphere) out = sub3(out, scale3(s.axis, dot3(out, s.axis)));
    // The normals carry the triangle's area, so large triangles weigh more than slivers. A
    // centroid 2 away from the axis with an outward area normal of 0.5 adds 1. A face whose sum is
    // exactly zero is recorded as not convex.
    sums[k] += dot3(out, pass.area_normals[t]);
  }
  w.rel.convex.resize(w.R);
  for (std::uint64_t k = 0; k < w.R; ++k) w.rel.convex[k] = sums[k] > 0.0;
}

// Holes running into the side of a shaft, one at a time.
void find_simple_cross_holes(Walk& w) {
  RoundRelations& rel = w.rel;
  for (std::uint64_t i = 0; i < w.R; ++i) {
    // A candidate faces its own axis and touches exactly one round face: a convex one, not a
    // sphere, on another axis. Holes that also touch other round faces are left to
    // find_meeting_cross_holes.
    if (w.sphere(i) || rel.convex[i]) continue;
    const List rounds = w.round_neighbours(i);
    if (rounds.size() != 1) continue;
    const std::uint64_t j = rounds[0];
    if (w.sphere(j) || !w.not_on_one_axis(i, j) || !rel.convex[j]) continue;
    bool qualifies = true;
    std::size_t ends = 0;
    List starts;
    for (std::uint64_t r : w.flat_neighbours(i)) {
      const bool shared = w.neighbour_of(j, r);
      const bool square = w.square_to(r, i);
      // Each flat beside the hole must either touch the shaft too or be square to the hole. One
      // that is square and does not touch the shaft closes an end of the hole; one that is shared
      // and square to the hole but not to the shaft is a flat on the shaft's side where the hole
      // may start.
      if (!shared && !square) qualifies = false;
      if (square && !shared) ++ends;
      if (shared && square && !w.square_to(r, j)) starts.push_back(r);
    }
    // Two flat ends of its own would leave no end of the hole for the shaft.
    if (!qualifies || ends >= 2) continue;
    // This link makes classify_crossing_rounds pass over the hole when it reaches the shaft, and
    // makes the main walk give the hole its end planes without the shape checks.
    rel.cross_partner[i] = j;
    rel.crossing_holes[j].push_back(i);
    const List& js = w.neighbours(j);
    const bool shaft_meets_sphere =
        std::any_of(js.begin(), js.end(), [&](std::uint64_t e) { return !w.is_flat(e) && w.sphere(e - w.F); });
    // The hole is taken to start on the flat only if no other flat ends it and there is a single
    // candidate. The flat is then listed in the shaft's shared_planes, so it is set aside there
    // and does not count as one of the shaft's own ends.
    if (ends == 0 && starts.size() == 1 && !shaft_meets_sphere) {
      rel.hole_flat[i] = starts[0];
      rel.starts_on_flat[i] = true;
      add_unique(rel.shared_planes[j], starts[0]);
    }
  }
}

// Holes that meet one another inside a shaft whose surface the scan split into several pieces.
void find_meeting_cross_holes(Walk& w) {
  RoundRelations& rel = w.rel;
  // Candidates are gathered here and written to the relations only after all of them are known.
  // Since cross_partner is itself one of the tests below, writing it during this loop would make
  // the result depend on the index order. R in shaft means that the face did not qualify.
  List shaft(w.R, w.R);
  List flat(w.R, w.F);
  for (std::uint64_t i = 0; i < w.R; ++i) {
    if (rel.cross_partner[i] != w.R || w.sphere(i) || rel.convex[i]) continue;
    List convex, concave;
    bool rejected = false;
    for (std::uint64_t k : w.round_neighbours(i)) {
      if (w.sphere(k) || rel.cross_partner[k] != w.R) {
        rejected = true;
        break;
      }
      (rel.convex[k] ? convex : concave).push_back(k);
    }
    if (rejected || convex.empty() || concave.empty()) continue;
    // The convex neighbours must all be pieces of one surface, checked against the first of them.
    if (!std::all_of(convex.begin(), convex.end(), [&](std::uint64_t k) { return w.same_round_surface(convex[0], k); })) {
      continue;
    }
    // The piece with the largest area stands for the whole shaft; on equal areas the earlier one
    // stays. The other pieces are linked to it through shaft_of below.
    std::uint64_t s = convex[0];
    for (std::uint64_t k : convex) {
      if (w.pass.round_area[k] > w.pass.round_area[s]) s = k;
    }
    if (!std::all_of(concave.begin(), concave.end(), [&](std::uint64_t k) { return w.not_on_one_axis(i, k); }) ||
        !w.not_on_one_axis(i, s)) {
      continue;
    }
    // Stays at F when the hole starts on no flat. Two or more candidates disqualify the hole, as
    // does any other flat that touches none of the shaft pieces.
    std::uint64_t candidate = w.F;
    std::size_t candidates = 0;
    for (std::uint64_t p : w.flat_neighbours(i)) {
      if (w.square_to(p, i) && !w.square_to(p, s)) {
        candidate = p;
        ++candidates;
      } else if (!std::any_of(convex.begin(), convex.end(), [&](std::uint64_t k) { return w.neighbour_of(k, p); })) {
        rejected = true;
      }
    }
    if (rejected || candidates > 1) continue;
    shaft[i] = s;
    flat[i] = candidate;
  }

  // A hole is confirmed only if every concave neighbour chose the same shaft. A neighbour that did
  // not qualify still holds R in shaft, so it blocks the hole as well.
  List confirmed;
  for (std::uint64_t i = 0; i < w.R; ++i) {
    if (shaft[i] == w.R) continue;
    bool ok = true;
    for (std::uint64_t k : w.round_neighbours(i)) {
      if (!rel.convex[k] && shaft[k] != shaft[i]) ok = false;
    }
    if (ok) confirmed.push_back(i);
  }
  for (std::uint64_t i : confirmed) {
    const std::uint64_t s = shaft[i];
    rel.cross_partner[i] = s;
    rel.crossing_holes[s].push_back(i);
    rel.hole_flat[i] = flat[i];
    // Set even when flat[i] is F. The main walk then leaves the hole without end planes instead of
    // collecting them from its flat neighbours.
    rel.starts_on_flat[i] = true;
    for (std::uint64_t k : w.round_neighbours(i)) {
      if (!rel.convex[k]) continue;
      if (k != s) rel.shaft_of[k] = s;
      // Each piece that touches the flat sets it aside, not only the piece chosen as the shaft,
      // because the main walk works out end planes for the pieces one by one.
      if (flat[i] != w.F && w.neighbour_of(k, flat[i])) add_unique(rel.shared_planes[k], flat[i]);
    }
  }
}

// Compares against the face number F + k, as neighbour lists hold face numbers. relate_sphere asks
// it in both directions, since k may touch more faces than i does.
bool only_neighbour_is(const Walk& w, std::uint64_t i, std::uint64_t k) {
  const List& n = w.neighbours(i);
  return std::all_of(n.begin(), n.end(), [&](std::uint64_t e) { return e == w.F + k; });
}
bool only_round_neighbour_is(const Walk& w, std::uint64_t i, std::uint64_t k) {
  const List& n = w.neighbours(i);
  return std::all_of(n.begin(), n.end(), [&](std::uint64_t e) { return w.is_flat(e) || e == w.F + k; });
}

// Neighbours are split into flats, round faces on another axis and round faces on the same axis.
// If anything runs into the sphere, its loops must account for every such face; otherwise the
// flats and coaxial neighbours decide whether it is a ground sphere.
bool relate_sphere(Walk& w, std::uint64_t i) {
  RoundRelations& rel = w.rel;
  List coaxial;
  for (std::uint64_t e : w.neighbours(i)) {
    if (w.is_flat(e)) {
      rel.end_planes[i].push_back(e);
      continue;
    }
    const std::uint64_t k = e - w.F;
    if (w.not_on_one_axis(i, k)) {
      rel.run_in_by[i].push_back(k);
    } else if (w.sphere(k)) {
      // Two spheres that touch nothing but each other are treated as coaxial and share an axis
      // group. If both also touch flats, but no further round face, they are recorded as a pair.
      // Any other contact between two spheres is refused.
      const bool alone = only_neighbour_is(w, i, k) && only_neighbour_is(w, k, i);
      const bool paired = only_round_neighbour_is(w, i, k) && only_round_neighbour_is(w, k, i);
      if (paired && !alone) {
        rel.paired_spheres[i].push_back(k);
      } else if (alone) {
        coaxial.push_back(k);
      } else {
        return w.refuse(kTwoSpheres.id, kTwoSpheres.text);
      }
    } else {
      coaxial.push_back(k);
    }
  }

  if (!rel.run_in_by[i].empty()) {
    std::vector<std::vector<std::uint32_t>> vertex_loops;
    std::vector<List> across;
    const bool read = w.loops(i, vertex_loops, across);
    // A flat belongs to the round face running into the sphere if it touches that face, is square
    // to its axis and lies on the same loop of the sphere. Such flats move to shared_planes; the
    // rest stay as cuts of the sphere itself.
    const auto cutter_end_plane = [&](std::uint64_t p) {
      for (std::uint64_t k : rel.run_in_by[i]) {
        if (!w.neighbour_of(k, p) || !w.square_to(p, k)) continue;
        if (!read) return true;
        for (const List& loop : across) {
          if (holds(loop, p) && holds(loop, w.F + k)) return true;
        }
      }
      return false;
    };
    rel.shared_planes[i].clear();
    List stayed;
    for (std::uint64_t p : rel.end_planes[i]) (cutter_end_plane(p) ? rel.shared_planes[i] : stayed).push_back(p);
    rel.end_planes[i] = stayed;
    rel.ground_sphere[i] = !stayed.empty();
    if (!coaxial.empty()) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);

    // An outline that could not be read starts as false, skips the loop and is refused below.
    bool ok = read;
    List met;
    for (std::size_t l = 0; ok && l < across.size(); ++l) {
      List rounds;
      for (std::uint64_t u : across[l]) {
        if (!w.is_flat(u)) add_unique(rounds, u - w.F);
      }
      // A loop with no round face on it must consist of the sphere's own cutting flats.
      if (rounds.empty()) {
        ok = !stayed.empty() &&
             std::all_of(across[l].begin(), across[l].end(), [&](std::uint64_t u) { return holds(stayed, u); });
        continue;
      }
      // Several round faces on one loop are accepted only if all are convex, none is a sphere and
      // each one runs into this sphere.
      if (rounds.size() >= 2) {
        ok = std::all_of(rounds.begin(), rounds.end(), [&](std::uint64_t k) {
          return !w.sphere(k) && rel.convex[k] && holds(rel.run_in_by[i], k);
        });
      }
      for (std::uint64_t u : across[l]) {
        if (!w.is_flat(u) || holds(rel.end_planes[i], u)) continue;
        if (!std::any_of(rounds.begin(), rounds.end(), [&](std::uint64_t k) { return w.neighbour_of(k, u); })) ok = false;
      }
      met.insert(met.end(), rounds.begin(), rounds.end());
    }
    // Comparing as sets catches a face that was listed as running in but lies on no loop, and one
    // found on a loop without being listed.
    if (!ok || sorted_distinct(met) != sorted_distinct(rel.run_in_by[i])) {
      return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    }
    return true;
  }

  const List& flats = rel.end_planes[i];
  const double radius = w.surface(i).radius;
  bool parallel = true;
  for (std::size_t a = 0; a < flats.size(); ++a) {
    for (std::size_t b = a + 1; b < flats.size(); ++b) {
      // The square root is the sine of the angle between the normals; times the radius it gives
      // the drift across the sphere as a length. At radius 10 and tolerance 0.01 the planes may
      // tilt by about 0.001 radian. The max guards against a product that rounding pushes slightly
      // above 1.
      const double c = dot3(w.plane(flats[a]).normal, w.plane(flats[b]).normal);
      if (!(std::sqrt(std::max(0.0, 1.0 - c * c)) * radius <= w.tolerance)) parallel = false;
    }
  }
  bool ground = coaxial.empty() && (flats.size() >= 3 || !parallel || !rel.paired_spheres[i].empty());
  // With one or two coaxial neighbours and at least one flat, the sphere escapes being ground only
  // when there is exactly one of each and the flat is square to the neighbour's axis, within ten
  // times the tolerance.
  if (!coaxial.empty() && coaxial.size() <= 2 && !flats.empty()) {
    const Vec3& axis = w.surface(coaxial[0]).axis;
    bool square = flats.size() == 1 && coaxial.size() == 1;
    for (std::uint64_t p : flats) {
      const double c = dot3(w.plane(p).normal, axis);
      if (!(std::sqrt(std::max(0.0, 1.0 - c * c)) * radius <= 10.0 * w.tolerance)) square = false;
    }
    ground = !square;
  }
  rel.ground_sphere[i] = ground;
  // In practice this needs three or more coaxial neighbours: three flats without any already make
  // the sphere ground, and with one or two neighbours an unground sphere has at most two cuts.
  if (!ground && flats.size() + coaxial.size() >= 3) {
    return w.refuse("mesh_planes.sphere_cut_more_than_two",
                    "A sphere that meets a round face is cut by more than two faces, which this conversion does not "
                    "fit yet");
  }
  for (std::uint64_t k : coaxial) w.unite(i, k);
  return true;
}

using Neighbourhood = RoundNeighbourLists;

void classify_round_neighbours(Walk& w, std::uint64_t i, Neighbourhood& out) {
  // out.ends is only the starting list. Later steps trim and read rel.end_planes[i], while the
  // side, slanted and round lists are used straight from out.
  scan::classify_round_neighbours(w.pass, i, w.surface(i), out);
  w.rel.end_planes[i] = out.ends;
}

// Sum of the turns about round face a's axis along one boundary loop.
double loop_turning(const Walk& w, std::uint64_t a, const std::vector<std::uint32_t>& loop) {
  const RoundSurfaceFit& s = w.surface(a);
  const double pi = std::acos(-1.0);
  double turning = 0.0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const double from = angle_of_point(s, w.pass.vertices[loop[k]]);
    const double to = angle_of_point(s, w.pass.vertices[loop[(k + 1) % loop.size()]]);
    // Each step is brought into the range above -pi up to pi, so crossing the seam does not count
    // as a near full turn back. Points at 0, 90, 180 and 270 degrees give steps of 90, the last
    // one being -270 turned into 90, and sum to a full turn. A loop that does not enclose the axis
    // sums to about zero.
    double d = std::fmod(to - from, 2.0 * pi);
    if (d <= -pi) d += 2.0 * pi;
    if (d > pi) d -= 2.0 * pi;
    turning += d;
  }
  return turning;
}

// round_neighbours goes in with all round neighbours and comes back with the coaxial ones alone.
// Every crossing face b is recorded as the face a ends on, a face a runs into or a face that runs
// into a, judged by what else lies on the loop of a that holds b. Anything that does not fit one
// reading is refused.
bool classify_crossing_rounds(Walk& w, std::uint64_t a, List& round_neighbours) {
  RoundRelations& rel = w.rel;
  ScanPass& pass = w.pass;
  rel.runs_into[a].clear();
  rel.run_in_by[a].clear();
  List crossing, coaxial;
  for (std::uint64_t b : round_neighbours) {
    if (rel.cross_partner[b] == a) continue;
    (w.not_on_one_axis(a, b) ? crossing : coaxial).push_back(b);
  }
  round_neighbours = coaxial;
  if (crossing.empty()) return true;
  std::vector<std::vector<std::uint32_t>> vertex_loops;
  std::vector<List> across;
  if (!w.loops(a, vertex_loops, across)) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);

  for (std::uint64_t b : crossing) {
    pass.subjects = {a, b};
    bool end_met = false, side = false, square = false, sphere_side = false, cross_seen = false, cross_sphere = false;
    std::uint64_t end_face = w.F;
    List square_planes, sphere_planes;
    std::size_t counted = 0;
    double turning = 0.0;
    for (std::size_t l = 0; l < across.size(); ++l) {
      const List& loop = across[l];
      if (!holds(loop, w.F + b)) continue;
      ++counted;
      for (std::uint64_t u : loop) {
        if (u == w.F + b) continue;
        if (!w.is_flat(u)) {
          const std::uint64_t k = u - w.F;
          // Another round face may share the loop only if it also crosses a or is a cross hole
          // already assigned to a.
          if (!holds(crossing, k) && rel.cross_partner[k] != a) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
          cross_seen = true;
          cross_sphere = cross_sphere || w.sphere(k);
          continue;
        }
        if (holds(rel.end_planes[a], u)) {
          end_met = true;
          end_face = u;
          continue;
        }
        // A flat that touches b and is square to it is the end of b, so b stops at a and the flat
        // is not an end of a.
        if (!w.sphere(b) && w.neighbour_of(b, u) && w.square_to(u, b)) {
          square = true;
          add_unique(square_planes, u);
          continue;
        }
        // The flat may instead be the end of another face crossing on this same loop. It is set
        // aside for a and says nothing about b.
        const bool other_crossing_end = std::any_of(crossing.begin(), crossing.end(), [&](std::uint64_t c) {
          return c != b && !w.sphere(c) && holds(loop, w.F + c) && w.neighbour_of(c, u) && w.square_to(u, c);
        });
        if (other_crossing_end) {
          add_unique(rel.shared_planes[a], u);
          continue;
        }
        if (!w.sphere(a) && !w.sphere(b)) {
          // A flat that does not touch b bounds a alone. If it touches both, the face lying on its
          // material side decides: only a means a side of a, only b means an end of b. Both or
          // neither gives no answer and falls through to the refusal.
          if (!w.neighbour_of(b, u)) {
            side = true;
            continue;
          }
          const bool p = w.round_behind_plane(a, u);
          const bool q = w.round_behind_plane(b, u);
          if (p && !q) {
            side = true;
            continue;
          }
          if (q && !p) {
            square = true;
            add_unique(square_planes, u);
            continue;
          }
        }
        if (w.sphere(b) && w.neighbour_of(b, u)) {
          add_unique(sphere_planes, u);
          continue;
        }
        if (w.sphere(b)) {
          sphere_side = true;
          continue;
        }
        return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
      }
      // The sum is near zero or near one full turn, and is compared with pi, halfway between. It
      // can safely describe one loop because a count other than one is refused further down.
      turning += loop_turning(w, a, vertex_loops[l]);
    }
    // When a sphere shares the loop, meeting an end plane no longer makes b the end partner. b is
    // then recorded as running into a.
    if (cross_sphere && end_met && !w.sphere(b)) {
      end_met = false;
      square = true;
    }
    if (across.empty()) sphere_side = false;
    if (!sphere_side) add_all(rel.sphere_flats[a], sphere_planes);
    if (side) {
      // Ending against the side of b needs a single shared loop and a free end_partner slot, with
      // no other round face and no sphere-related flats on that loop.
      if (counted != 1 || sphere_side || cross_seen || !sphere_planes.empty() || rel.end_partner[a] != w.R) {
        return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
      }
      rel.end_partner[a] = b;
      rel.partner_flat[a] = end_met ? end_face : w.F;
      rel.partner_marked[a] = true;
      rel.ends_on_partner[a] = across.size() == 1 && square_planes.empty();
      add_all(rel.shared_planes[a], square_planes);
      continue;
    }
    if (counted != 1 || (sphere_side && !end_met)) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    if (end_met) {
      const std::uint64_t partner = rel.end_partner[a];
      const bool other = partner != w.R && partner != b;
      // A second partner is accepted only at the other end: neither partner may be a sphere, the
      // end plane must differ from the first one, and a must have exactly two. If a ends in flats
      // 4 and 7 and already has a partner at 4, a face met at 7 goes into partner_list.
      const bool extra = other && !w.sphere(b) && !w.sphere(partner) && end_face != rel.partner_flat[a] &&
                         rel.end_planes[a].size() == 2;
      if (other && !extra) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
      if (extra) {
        add_unique(rel.partner_list[a], b);
      } else {
        rel.end_partner[a] = b;
        rel.partner_flat[a] = end_face;
      }
      add_all(rel.shared_planes[a], square_planes);
    } else if (!square) {
      // An end that winds once round its own axis where it meets b runs into b's side.
      add_unique(std::abs(turning) > std::acos(-1.0) ? rel.runs_into[a] : rel.run_in_by[a], b);
    } else {
      add_all(rel.shared_planes[a], square_planes);
      add_unique(rel.run_in_by[a], b);
    }
  }
  // The steps that follow concern a alone, so b must no longer be named if one of them refuses.
  pass.subjects = {a};
  return true;
}

// Side loops, slanted runs at the ends and a through plane; answers the run surplus.
std::int64_t read_sides_and_runs(Walk& w, std::uint64_t i, const Neighbourhood& nb, std::uint64_t n) {
  // The surplus is the number of faces beyond one at each end that is made of several faces;
  // check_ends subtracts it. At most one of the three blocks below applies, as they need side
  // flats without slanted ones, both kinds, or no side flats.
  RoundRelations& rel = w.rel;
  const RoundSurfaceFit& s = w.surface(i);
  const bool cone = s.is_cone();
  const List& ends = rel.end_planes[i];
  rel.side_loops[i].clear();
  rel.gable_runs[i].clear();
  rel.through_plane[i] = w.F;
  std::int64_t surplus = 0;
  std::vector<std::vector<std::uint32_t>> vertex_loops;
  std::vector<List> across;
  const bool clear_of_crossings = rel.run_in_by[i].empty() && n == 0;

  if (!nb.side.empty() && nb.round.size() <= 1 && nb.slanted.empty() && clear_of_crossings) {
    const bool read = w.loops(i, vertex_loops, across);
    if (read && (across.size() == 2 || (across.size() == 1 && cone && nb.round.empty()))) {
      std::vector<List> kept;
      std::size_t sides = 0;
      std::int64_t extra = 0;
      for (const List& loop : across) {
        const List d = sorted_distinct(loop);
        std::size_t e = 0, sd = 0;
        bool through_point = true;
        for (std::uint64_t q : d) {
          if (holds(ends, q)) ++e;
          if (holds(nb.side, q)) {
            ++sd;
            const Region& pl = w.plane(q);
            if (cone && !(std::abs(dot3(pl.normal, s.axis_point) - pl.offset) <= w.tolerance)) through_point = false;
          }
        }
        // A loop qualifies if it holds at least two end planes, at least one side flat and nothing
        // else. On a cone each side flat must also pass through the axis point. Three end planes
        // on the loop count as one end, so they add 2 to the surplus.
        if (e >= 2 && sd >= 1 && d.size() == e + sd && through_point) {
          kept.push_back(d);
          sides += sd;
          extra += static_cast<std::int64_t>(e) - 1;
        }
      }
      const bool same = kept.size() != 2 || std::all_of(kept[0].begin(), kept[0].end(),
                                                         [&](std::uint64_t q) { return holds(kept[1], q); });
      if (nb.side.size() == sides && same && (nb.round.empty() || kept.size() == 1)) {
        rel.side_loops[i] = kept;
        surplus += extra;
      }
    }
  }

  if (!nb.side.empty() && (nb.round.empty() || (cone && nb.round.size() == 1)) && !nb.slanted.empty() &&
      ends.size() + nb.slanted.size() >= 2 && clear_of_crossings) {
    bool extra_ends = !ends.empty();
    std::uint64_t square_end = w.F;
    bool round_end = false;
    const bool read = w.loops(i, vertex_loops, across);
    std::int64_t slanted_loop = -1;
    // On a cone with two loops, one that borders a single face is the plain end, and the other is
    // examined for slanted runs. Failing that, if there is just one plain end in total, a loop
    // made only of slanted flats is taken.
    if (read && cone && across.size() == 2) {
      for (std::size_t l = 0; l < 2 && slanted_loop < 0; ++l) {
        const List& loop = across[l];
        if (loop.empty() || !std::all_of(loop.begin(), loop.end(), [&](std::uint64_t u) { return u == loop[0]; })) {
          continue;
        }
        if (!nb.round.empty() && loop[0] == w.F + nb.round[0]) {
          round_end = true;
        } else if (nb.round.empty() && holds(ends, loop[0])) {
          square_end = loop[0];
        } else {
          continue;
        }
        slanted_loop = static_cast<std::int64_t>(1 - l);
      }
      if (slanted_loop < 0 && ends.size() + nb.round.size() == 1) {
        for (std::size_t l = 0; l < 2 && slanted_loop < 0; ++l) {
          if (std::all_of(across[l].begin(), across[l].end(), [&](std::uint64_t u) { return holds(nb.slanted, u); })) {
            slanted_loop = static_cast<std::int64_t>(l);
            if (ends.empty()) {
              round_end = true;
            } else {
              square_end = ends[0];
            }
          }
        }
      }
      // End planes other than the plain end may take part in the runs. If a round face forms the
      // plain end, that goes for all of them.
      extra_ends = (!ends.empty() && round_end) || (ends.size() > 1 && !round_end);
    } else if (read && across.size() == 1 && (nb.round.empty() || cone)) {
      slanted_loop = 0;
    }
    if (slanted_loop >= 0) {
      const List& loop = across[static_cast<std::size_t>(slanted_loop)];
      // Repeats of a face along neighbouring edges collapse to one entry, also across the seam: 4
      // 4 7 7 4 becomes 7 4. A loop along a single face would come out empty, so that face is put
      // back below.
      List sequence;
      for (std::size_t k = 0; k < loop.size(); ++k) {
        if (loop[k] != loop[(k + loop.size() - 1) % loop.size()]) sequence.push_back(loop[k]);
      }
      if (sequence.empty() && !loop.empty()) sequence.push_back(loop[0]);
      const auto is_extra_end = [&](std::uint64_t q) { return holds(ends, q) && q != square_end; };
      const auto is_slanted = [&](std::uint64_t q) { return holds(nb.slanted, q) || (extra_ends && is_extra_end(q)); };
      std::vector<List> runs;
      const auto first_plain = std::find_if(sequence.begin(), sequence.end(), [&](std::uint64_t q) { return !is_slanted(q); });
      if (first_plain == sequence.end()) {
        runs.push_back(sequence);
      } else {
        // Starting just after a plain face keeps a run that crosses the seam in one piece. In 7 2
        // 8 with 2 plain, the walk reads 8, 7, 2 and finds the single run 8 7.
        const std::size_t start = static_cast<std::size_t>(first_plain - sequence.begin()) + 1;
        bool open = false;
        for (std::size_t m = 0; m < sequence.size(); ++m) {
          const std::uint64_t q = sequence[(start + m) % sequence.size()];
          if (!is_slanted(q)) {
            open = false;
            continue;
          }
          if (!open) runs.emplace_back();
          open = true;
          runs.back().push_back(q);
        }
      }
      if (cone) {
        // Going backwards keeps the remaining indices valid while runs are erased. The first
        // occurrence of a repeated single end plane stays.
        for (std::size_t r = runs.size(); r-- > 1;) {
          const bool repeat = runs[r].size() == 1 && is_extra_end(runs[r][0]) &&
                              std::any_of(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(r),
                                          [&](const List& earlier) { return earlier == runs[r]; });
          if (repeat) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
        }
        if (extra_ends) {
          std::int64_t first = -1;
          for (std::size_t r = 0; r < runs.size();) {
            const bool only_extra = std::all_of(runs[r].begin(), runs[r].end(), is_extra_end);
            if (!only_extra) {
              ++r;
            } else if (first < 0) {
              first = static_cast<std::int64_t>(r++);
            } else {
              List& into = runs[static_cast<std::size_t>(first)];
              into.insert(into.end(), runs[r].begin(), runs[r].end());
              runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
            }
          }
        }
      }
      std::size_t multi = 0, total = 0;
      List all;
      for (List& run : runs) {
        run = sorted_distinct(run);
        if (run.size() >= 2) ++multi;
        total += run.size();
        all.insert(all.end(), run.begin(), run.end());
      }
      // No face may sit in two runs, and together the runs must cover all slanted flats plus the
      // extra end planes. Otherwise nothing is recorded and the surplus stays as it was.
      const bool disjoint = sorted_distinct(all).size() == all.size();
      std::size_t other_ends = 0;
      for (std::uint64_t q : ends) {
        if (q != square_end) ++other_ends;
      }
      const bool counts = total == nb.slanted.size() + (extra_ends ? other_ends : 0);
      bool shape = runs.size() == 1 || runs.size() == 2;
      if (cone && extra_ends) {
        const auto single_extra = [&](const List& r) { return r.size() == 1 && is_extra_end(r[0]); };
        const auto plain_multi = [&](const List& r) { return r.size() >= 2 && std::none_of(r.begin(), r.end(), is_extra_end); };
        shape = runs.size() == 1 || (runs.size() == 2 && other_ends == 1 &&
                                     ((single_extra(runs[0]) && plain_multi(runs[1])) ||
                                      (single_extra(runs[1]) && plain_multi(runs[0]))));
      }
      if (disjoint && counts && shape && multi > 0) {
        for (const List& run : runs) {
          if (run.size() < 2) continue;
          rel.gable_runs[i].push_back(run);
          surplus += static_cast<std::int64_t>(run.size()) - 1;
        }
      }
    }
  }

  if (nb.side.empty() && clear_of_crossings) {
    const bool read = w.loops(i, vertex_loops, across);
    // Looks for a slanted flat that cuts along a face between two opposite ends. The single loop
    // must enter the cut twice, as in cut, end, cut, end.
    if (read && across.size() == 1 && nb.round.empty() && nb.slanted.size() == 1 && ends.size() == 2 &&
        dot3(w.plane(ends[0]).normal, s.axis) * dot3(w.plane(ends[1]).normal, s.axis) < 0.0) {
      const List& loop = across[0];
      const std::uint64_t cut = nb.slanted[0];
      const bool only = std::all_of(loop.begin(), loop.end(), [&](std::uint64_t u) { return u == cut || holds(ends, u); });
      std::size_t entries = 0;
      for (std::size_t k = 0; k < loop.size(); ++k) {
        if (loop[k] == cut && loop[(k + loop.size() - 1) % loop.size()] != cut) ++entries;
      }
      if (only && entries == 2) rel.through_plane[i] = cut;
    }
    List accepted;
    // A run is taken whole or not at all. It needs two or more distinct faces, all flat and none
    // used by an earlier run; on the partner's loop, a flat that is set aside also rejects it.
    const auto accept = [&](List run, bool partner_on_loop) {
      run = sorted_distinct(run);
      if (run.size() < 2) return;
      for (std::uint64_t q : run) {
        if (!w.is_flat(q) || holds(accepted, q)) return;
        if (partner_on_loop && (holds(rel.sphere_flats[i], q) || holds(rel.shared_planes[i], q))) return;
      }
      accepted.insert(accepted.end(), run.begin(), run.end());
      rel.gable_runs[i].push_back(run);
      surplus += static_cast<std::int64_t>(run.size()) - 1;
    };
    const std::uint64_t partner = rel.end_partner[i];
    if (read && rel.through_plane[i] == w.F && partner != w.R && (w.sphere(partner) || rel.partner_marked[i])) {
      const std::uint64_t partner_face = w.F + partner;
      for (const List& loop : across) {
        if (loop.empty()) continue;
        const auto at = std::find(loop.begin(), loop.end(), partner_face);
        const bool on_loop = at != loop.end();
        // Starting just after the partner's face puts that face last, so the stretch between its
        // two sides is not split. Without the partner on the loop nothing stops the walk, and the
        // whole loop becomes one run.
        const std::size_t start = on_loop ? static_cast<std::size_t>(at - loop.begin()) + 1 : 1;
        std::vector<List> runs;
        bool open = false;
        for (std::size_t m = 0; m < loop.size(); ++m) {
          const std::uint64_t q = loop[(start + m) % loop.size()];
          const bool stop = q == partner_face || (rel.partner_marked[i] && on_loop && holds(rel.shared_planes[i], q));
          if (stop) {
            open = false;
            continue;
          }
          if (!open) runs.emplace_back();
          open = true;
          runs.back().push_back(q);
        }
        for (const List& run : runs) accept(run, on_loop);
      }
    } else if (read && rel.through_plane[i] == w.F) {
      for (const List& loop : across) accept(loop, false);
    }
  }
  return surplus;
}

bool check_ends(Walk& w, std::uint64_t i, const Neighbourhood& nb, std::uint64_t n, std::int64_t surplus) {
  RoundRelations& rel = w.rel;
  const bool cone = w.surface(i).is_cone();
  const List& ends = rel.end_planes[i];
  const std::vector<List>& runs = rel.gable_runs[i];
  const bool no_cross = rel.run_in_by[i].empty() && n == 0;
  const bool has_through = rel.through_plane[i] != w.F;
  // Counts the ends, with a run of several faces as one. One square end and a run of two slanted
  // flats give 1 + 2 - 1 = 2. Two square ends and a through plane give 2 + 1 - 1 = 2.
  const std::int64_t e = static_cast<std::int64_t>(ends.size() + nb.slanted.size() + nb.round.size() + n) - surplus -
                         (has_through ? 1 : 0);
  const bool ends_on_run = runs.size() == 1 && !ends.empty() &&
                           std::all_of(ends.begin(), ends.end(), [&](std::uint64_t q) { return holds(runs[0], q); });
  const bool sides_plain = nb.side.empty() || nb.tangent.empty();
  const bool one_slant = runs.empty() ? nb.slanted.size() == 1 : runs.size() == 1;

  // The named cases below are the ones where slanted flats are accepted without the general rule.
  // A cone may have a single end because it can run to a point; a cylinder may have a count of 1
  // if one run closes its whole outline, or 3 if a run of slanted flats lies beside two square
  // ends.
  const bool cone_one_end = cone && e == 1 && !nb.slanted.empty() && sides_plain && nb.round.empty() &&
                            (ends.empty() || ends_on_run) && no_cross && one_slant;
  const bool cone_slanted_end = cone && e == 2 && ends.size() + nb.round.size() == 1 && !nb.side.empty() &&
                                nb.tangent.empty() && no_cross &&
                                (runs.empty() ? nb.slanted.size() == 1
                                              : runs.size() == 1 && runs[0].size() == nb.slanted.size());
  const bool cylinder_run_end = !cone && e == 1 && runs.size() == 1 && runs[0].size() >= 2 && nb.side.empty() &&
                                nb.round.empty() && no_cross && !has_through;
  const bool cylinder_two_ends_and_run = !cone && e == 3 && ends.size() == 2 && runs.size() == 1 &&
                                         runs[0].size() >= 2 && runs[0].size() == nb.slanted.size() &&
                                         nb.side.empty() && nb.round.empty() && no_cross && !has_through;

  if (!nb.slanted.empty() && !cone_one_end && !cone_slanted_end && !cylinder_run_end && !cylinder_two_ends_and_run) {
    // Outside those cases slanted flats need exactly two ends and, on a cone, as many tangent
    // flats as side flats.
    if (!(e == 2 && (!cone || nb.side.size() == nb.tangent.size()))) {
      return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
    }
  }
  rel.slanted_planes[i] = nb.slanted;
  if (cone && e == 1) {
    const bool fits = sides_plain && (nb.slanted.empty() || cone_one_end) && (runs.empty() || cone_one_end) && n == 0 &&
                      (rel.run_in_by[i].empty() || (nb.side.empty() && nb.slanted.empty() && runs.empty()));
    if (!fits) return w.refuse(kConeRunsPoint.id, kConeRunsPoint.text);
  }
  if (!(e == 2 || (cone && e == 1) || cylinder_run_end || cylinder_two_ends_and_run)) {
    if (nb.round.empty()) {
      return w.refuse("mesh_planes.round_ends_not_flat", "A round face does not end in two flat faces square to its axis");
    }
    return w.refuse("mesh_planes.round_end_not_at_axis_end",
                    "A round face that meets another round face does not have one end at each end of its axis");
  }
  // Coaxial neighbours join the axis group only once every check on this face has passed.
  for (std::uint64_t k : nb.round) w.unite(i, k);
  return true;
}

bool relate_round_face(Walk& w, std::uint64_t i) {
  RoundRelations& rel = w.rel;
  const List& all = w.neighbours(i);
  // A face whose one neighbour is a sphere on another axis has no ends to check. The link recorded
  // here is what crossings_agree later accepts as its side of the crossing.
  if (all.size() == 1 && !w.is_flat(all[0]) && w.sphere(all[0] - w.F) && w.not_on_one_axis(i, all[0] - w.F)) {
    rel.only_sphere[i] = all[0] - w.F;
    return true;
  }
  Neighbourhood nb;
  classify_round_neighbours(w, i, nb);
  if (!classify_crossing_rounds(w, i, nb.round)) return false;
  // This has to follow classify_crossing_rounds, which adds to both lists. Flats belonging to a
  // crossing would otherwise be counted as ends, sides or slants of this face.
  if (!rel.shared_planes[i].empty() || !rel.sphere_flats[i].empty()) {
    const auto aside = [&](std::uint64_t f) { return w.pass.is_set_aside_flat(i, f); };
    remove_listed(rel.end_planes[i], aside);
    remove_listed(nb.side, aside);
    remove_listed(nb.slanted, aside);
  }
  const std::uint64_t partner = rel.end_partner[i];
  if (partner != w.R && w.sphere(partner) && rel.end_planes[i].size() == 1 && nb.side.empty() && nb.slanted.empty()) {
    std::vector<std::vector<std::uint32_t>> vertex_loops;
    std::vector<List> across;
    // With one flat end and a single loop, the sphere closes the other end. It adds one to n
    // below, so check_ends counts 1 + 1 = 2 ends.
    rel.sphere_end_loop[i] = w.loops(i, vertex_loops, across) && across.size() == 1;
  }
  const std::uint64_t n = rel.runs_into[i].size() + (rel.sphere_end_loop[i] ? 1 : 0);
  // Crossings are not combined with side flats or coaxial round neighbours.
  if ((!rel.run_in_by[i].empty() || n > 0) && (!nb.side.empty() || !nb.round.empty())) {
    return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
  }
  const std::int64_t surplus = read_sides_and_runs(w, i, nb, n);
  return check_ends(w, i, nb, n, surplus);
}

bool is_end_partner(const RoundRelations& rel, std::uint64_t k, std::uint64_t i) {
  return rel.end_partner[k] == i || holds(rel.partner_list[k], i);
}

// Both faces of every crossing must read it alike.
bool crossings_agree(Walk& w) {
  // Runs after the walk because it compares entries of two faces, and the higher-numbered one is
  // filled in later. Both faces are named before each test so that a refusal reports the pair.
  RoundRelations& rel = w.rel;
  for (std::uint64_t i = 0; i < w.R; ++i) {
    for (std::uint64_t k : rel.runs_into[i]) {
      w.pass.subjects = {i, k};
      if (!holds(rel.run_in_by[k], i)) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    }
    for (std::uint64_t k : rel.run_in_by[i]) {
      w.pass.subjects = {i, k};
      const bool si = w.sphere(i);
      const bool sk = w.sphere(k);
      const bool mutual = holds(rel.run_in_by[k], i);
      // A mutual crossing with one sphere is accepted when the sphere is hollow and the other face
      // convex. Two faces that are not spheres must instead face the same way.
      const bool one_sphere_hole = si != sk && (si ? !rel.convex[i] && rel.convex[k] : !rel.convex[k] && rel.convex[i]);
      const bool ok = rel.only_sphere[k] == i || is_end_partner(rel, k, i) ||
                      (!si && !sk && rel.convex[i] == rel.convex[k] && mutual) || (one_sphere_hole && mutual) ||
                      holds(rel.runs_into[k], i);
      if (!ok) return w.refuse(kRoundCrossing.id, kRoundCrossing.text);
    }
  }
  return true;
}

}  // namespace round_relations_detail

// Needs every root to be its own parent, as relate_round_faces sets up. A look-up may rewrite
// links but keeps the root: with 4 to 3 to 2 to 1, asking for 4 links it to 2 and answers 1.
std::uint64_t axis_group_root(std::vector<std::uint64_t>& parent, std::uint64_t k) {
  // Halving the path on the way keeps every later look-up short.
  while (parent[k] != k) {
    parent[k] = parent[parent[k]];
    k = parent[k];
  }
  return k;
}

bool ScanPass::in_gable_runs(std::uint64_t r, std::uint64_t f) const {
  const auto& runs = relations.gable_runs[r];
  return std::any_of(runs.begin(), runs.end(), [&](const std::vector<std::uint64_t>& run) {
    return std::find(run.begin(), run.end(), f) != run.end();
  });
}

bool ScanPass::is_set_aside_flat(std::uint64_t r, std::uint64_t f) const {
  // Spheres answer no even though their shared_planes may be filled, because relate_sphere has
  // already taken those flats out of the end planes itself.
  if (round_surfaces[r].sphere) return false;
  const auto& shared = relations.shared_planes[r];
  const auto& sphere = relations.sphere_flats[r];
  return std::find(shared.begin(), shared.end(), f) != shared.end() ||
         std::find(sphere.begin(), sphere.end(), f) != sphere.end();
}

bool relate_round_faces(ScanPass& pass) {
  using namespace round_relations_detail;
  Walk w(pass);
  RoundRelations& rel = pass.relations;
  const std::size_t n = w.R;
  // Starts from empty relations, so nothing from an earlier run remains. After a refusal they stay
  // partly filled and hold results only for the faces walked so far.
  rel = RoundRelations{};
  for (List* link : {&rel.cross_partner, &rel.shaft_of, &rel.only_sphere, &rel.end_partner}) link->assign(n, w.R);
  for (List* link : {&rel.hole_flat, &rel.partner_flat, &rel.through_plane}) link->assign(n, w.F);
  rel.axis_parent.resize(n);
  for (std::uint64_t k = 0; k < n; ++k) rel.axis_parent[k] = k;
  for (auto* flags : {&rel.starts_on_flat, &rel.ground_sphere, &rel.partner_marked, &rel.ends_on_partner,
                      &rel.sphere_end_loop}) {
    flags->assign(n, false);
  }
  for (auto* lists : {&rel.crossing_holes, &rel.shared_planes, &rel.end_planes, &rel.run_in_by, &rel.runs_into,
                      &rel.paired_spheres, &rel.partner_list, &rel.sphere_flats, &rel.slanted_planes}) {
    lists->assign(n, {});
  }
  rel.side_loops.assign(n, {});
  rel.gable_runs.assign(n, {});
  if (n == 0) return true;

  // The order matters: both hole searches read convex, and the second one skips faces the first
  // has already linked.
  find_convex(w);
  find_simple_cross_holes(w);
  find_meeting_cross_holes(w);
  for (std::uint64_t i = 0; i < n; ++i) {
    pass.subjects = {i};
    if (rel.cross_partner[i] != w.R) {
      const std::uint64_t s = rel.cross_partner[i];
      if (rel.starts_on_flat[i]) {
        if (rel.hole_flat[i] != w.F) rel.end_planes[i].push_back(rel.hole_flat[i]);
      } else {
        for (std::uint64_t r : w.flat_neighbours(i)) {
          // A flat that does not touch the shaft ends the hole. One that does is kept only if the
          // shaft has set it aside.
          if (!w.neighbour_of(s, r) || holds(rel.shared_planes[s], r)) rel.end_planes[i].push_back(r);
        }
      }
    } else if (rel.shaft_of[i] != w.R) {
      for (std::uint64_t r : w.flat_neighbours(i)) {
        if (!holds(rel.shared_planes[i], r)) rel.end_planes[i].push_back(r);
      }
    } else if (w.sphere(i)) {
      if (!relate_sphere(w, i)) return false;
    } else if (!relate_round_face(w, i)) {
      return false;
    }
  }
  return crossings_agree(w);
}

}  // namespace kelvo::mesh::scan
