// The walk over the round faces: each sphere and each cylinder or cone worked out, in round face
// order, into the record the kernel builds, then the crossings between the records checked. A
// shape the walk cannot read is given up one round face at a time, so that a partial conversion
// leaves just those as mesh.
#include <algorithm>
#include <cmath>

#include "scan/round_cases.hpp"
#include "scan/round_work.hpp"
#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace round_pass_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

Point3 centroid_of(const ScanPass& pass, std::size_t t) {
  const auto& c = pass.triangles[t];
  return scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 0.3333333333333333);
}

// A sphere cut only by flat faces and round faces square to its axis: the zone between two
// latitudes.
bool fit_sphere_zone(ScanPass& pass, std::uint64_t k) {
  // Each cut is read as a height along the axis from the centre, each edge loop is matched to a
  // cutting face, and the heights then become latitudes. Nothing is written to the pass until the
  // checks are through, apart from the refusal itself.
  const RoundSurfaceFit& s = pass.aligned_rounds[k];
  const RoundRelations& rel = pass.relations;
  // Flat faces are numbered from 0 to F - 1 and round face k is F + k, hence the F added and taken
  // off below.
  const std::uint64_t F = pass.flat_face_count;
  const double tolerance = pass.options.tolerance;
  const Vec3& a = s.axis;
  const Point3& c = s.axis_point;
  const double r = s.radius;
  const auto refuse = [&](std::string_view id, std::string_view text) {
    pass.give_up_round_face(id, text);
    return false;
  };
  constexpr MessageTemplate kCircleFor{"mesh_planes.sphere_edge_circle_for",
                                       "A sphere's edge is not one circle for each face that cuts it"};

  std::vector<double> cuts;
  List cutting;
  for (std::uint64_t p : rel.end_planes[k]) {
    const Region& plane = pass.flat_plane(p);
    // Where the axis crosses the plane. With the centre at height 10 and the plane at 13 this is
    // 3, and turning the plane's normal and offset round gives 3 again.
    cuts.push_back((plane.offset - dot3(plane.normal, c)) / dot3(plane.normal, a));
    cutting.push_back(p);
  }
  for (std::uint64_t j : pass.neighbour_faces[k]) {
    if (!pass.is_round_face_number(j)) continue;
    double x = 0.0;
    if (!meeting_height(pass, k, j - F, x)) return refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
    // The meeting height counts from the neighbour's axis point, so the centre's own height from
    // there is taken off.
    cuts.push_back(x - dot3(sub3(c, pass.round_surface(j - F).axis_point), a));
    cutting.push_back(j);
  }
  for (double t : cuts) {
    // A cut must pass inside the ball by more than the tolerance: with radius 5 and tolerance 0.01
    // a cut at 4.995 is refused. The arcsines and the circle radius below depend on this.
    if (!(std::abs(t) < r - tolerance)) {
      return refuse(kFlatBesideSphere.id, kFlatBesideSphere.text);
    }
  }
  std::vector<std::vector<std::uint32_t>> loops;
  std::vector<List> across;
  if (!face_edge_loops(pass, F + k, loops, across) || loops.size() != cuts.size()) {
    return refuse(kCircleFor.id, kCircleFor.text);
  }
  for (std::size_t l = 0; l < loops.size(); ++l) {
    for (std::size_t i = 0; i < loops[l].size(); ++i) {
      // A plain circle has no corner on it and the same face across every edge.
      if (pass.corner_vertex[loops[l][i]] || across[l][i] != across[l][0]) {
        return refuse("mesh_planes.sphere_edge_more", "A sphere's edge meets more than one face");
      }
    }
    if (!holds(cutting, across[l][0])) return refuse(kCircleFor.id, kCircleFor.text);
  }

  std::uint64_t count = 0;
  double weighted = 0.0, total = 0.0, orientation = 0.0;
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.face_of[t] != F + k) continue;
    ++count;
    const Point3 g = centroid_of(pass, t);
    const Vec3& N = pass.area_normals[t];
    // The mean height of the facets, weighted by the length of their normals, tells which side of
    // a cut they lie on. The other sum is negative when the normals point towards the centre,
    // which makes the zone a hole.
    weighted += length3(N) * dot3(sub3(g, c), a);
    total += length3(N);
    orientation += dot3(sub3(g, c), N);
  }
  const double mean = total > 0.0 ? weighted / total : 0.0;
  std::sort(cuts.begin(), cuts.end());

  const double pi = std::acos(-1.0);
  Sphere zone;
  zone.centre = c;
  zone.pole = a;
  zone.span_start = s.perp1;
  zone.radius = r;
  zone.latitude_min = -pi / 2.0;
  zone.latitude_max = pi / 2.0;
  // With no cut the whole ball stays. One cut bounds the side away from the facets: at height 3 on
  // radius 5, with the facets above, latitude_min becomes asin(0.6), about 0.644, and the top
  // stays at the pole.
  if (cuts.size() == 1) {
    (cuts[0] < mean ? zone.latitude_min : zone.latitude_max) = std::asin(cuts[0] / r);
  } else if (cuts.size() == 2) {
    if (!(cuts[0] < mean && mean < cuts[1])) {
      return refuse("mesh_planes.sphere_facets_lie_between",
                    "A sphere's facets do not lie between the two faces that cut it");
    }
    zone.latitude_min = std::asin(cuts[0] / r);
    zone.latitude_max = std::asin(cuts[1] / r);
  }
  zone.hole = orientation < 0.0;
  zone.triangle_count = count;
  for (std::uint64_t p : rel.end_planes[k]) {
    const Region& plane = pass.flat_plane(p);
    // Worked out again because sorting has parted the cuts from their planes. A height of 3 on
    // radius 5 gives a circle of radius 4.
    const double t = (plane.offset - dot3(plane.normal, c)) / dot3(plane.normal, a);
    EdgeCurve circle;
    circle.centre = add3(c, scale3(a, t));
    circle.normal = a;
    circle.radius = std::sqrt(r * r - t * t);
    circle.start = add3(circle.centre, scale3(s.perp1, circle.radius));
    circle.whole = true;
    pass.edge_curves[{p, k}] = circle;
  }
  MeshPlanes& result = *pass.result;
  result.max_deviation = std::max(result.max_deviation, s.deviation);
  // Taken before the push, so it is the place the zone is about to get.
  pass.sphere_index[k] = result.spheres.size();
  result.spheres.push_back(std::move(zone));
  return true;
}

// The crossing lists pointed at the finished records, and every crossing checked to be one the
// kernel builds: a bore through a boss, or two faces of one kind.
bool check_crossings(ScanPass& pass) {
  MeshPlanes& result = *pass.result;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t R = pass.round_face_count;
  const std::size_t made = result.round_faces.size();
  // Turns a round face number into its place among the finished records. R stands for no record,
  // as fit_round_faces fills it in, and then fails the test against the number made.
  const auto position = [&](std::uint64_t round) { return round < R ? pass.round_index[round] : R; };
  const auto crossing_refused = [&] {
    pass.give_up_round_face(kRoundCrossing.id, kRoundCrossing.text);
    return false;
  };
  for (RoundFace& face : result.round_faces) {
    // The lists are rewritten in place from face numbers to record places, so this check may run
    // only once, after the last record is made.
    for (std::uint64_t& x : face.crossings) x = position(x);
  }
  for (std::uint64_t i = 0; i < R; ++i) {
    if (pass.sphere_index[i] >= result.spheres.size()) continue;
    Sphere& sphere = result.spheres[pass.sphere_index[i]];
    for (std::uint64_t& x : sphere.rounds_met) {
      // The face number is kept because the relations are indexed by it, while the records are
      // indexed by place.
      const std::uint64_t round = x;
      const std::uint64_t p = position(round);
      x = p;
      const bool exists = p < made;
      // The test for a record comes first, since the rest reads it. A crossing stands if the
      // relations tie the round to a ball's end or to this ball, if both are holes or both solid,
      // or, under the listed marks, if a hole cuts a solid ball or a solid round runs into a
      // hollow one.
      const bool accepted =
          exists && (rel.only_sphere[round] == i || rel.sphere_end_loop[round] || rel.end_partner[round] == i ||
                     result.round_faces[p].hole == sphere.hole ||
                     ((!rel.sphere_flats[round].empty() || pass.through_ball[round]) && !sphere.hole &&
                      result.round_faces[p].hole) ||
                     (sphere.hole && !result.round_faces[p].hole && holds(rel.run_in_by[round], i)));
      if (!accepted) {
        pass.subjects = {i, round};
        return crossing_refused();
      }
    }
    // Places need not follow the order of the face numbers they replaced.
    std::sort(sphere.rounds_met.begin(), sphere.rounds_met.end());
  }
  std::vector<bool> marked(made, false);
  List round_at(made, R);
  for (std::uint64_t k = 0; k < R; ++k) {
    if (pass.round_index[k] >= made) continue;
    // The way back from record to face number, needed to name the subjects of a refusal.
    round_at[pass.round_index[k]] = k;
    marked[pass.round_index[k]] = rel.cross_partner[k] != R;
  }
  for (std::size_t a = 0; a < made; ++a) {
    for (std::uint64_t b : result.round_faces[a].crossings) {
      const bool exists = b < made;
      // Exactly one of the two must have a cross partner, and that one must be the hole. A marked
      // boss against an unmarked bore is neither this nor alike, and is refused.
      const bool bore = exists && marked[a] != marked[b] &&
                        (marked[a] ? result.round_faces[a].hole : result.round_faces[b].hole);
      const bool alike = exists && result.round_faces[a].hole == result.round_faces[b].hole;
      if (bore || alike) continue;
      pass.subjects = {round_at[a]};
      if (exists && round_at[b] != round_at[a]) pass.subjects.push_back(round_at[b]);
      std::sort(pass.subjects.begin(), pass.subjects.end());
      return crossing_refused();
    }
  }
  return true;
}

// A cylinder or cone that is none of the special cases: its shape and ends read, then finished by
// the steps its shape calls for: a through cut, a lens, stepped ends, straight sides, or a face that
// goes all the way round with its slanted ends.
bool fit_general_round(ScanPass& pass, std::uint64_t k) {
  // The steps share their findings through w, so their order is fixed and the first to fail ends
  // the round. The shapes are tested in order too: a through plane decides before any side loops
  // are looked at.
  RoundWork w(pass, k);
  LengthwiseCuts cuts;
  if (!read_round_shape(w) || !read_lengthwise_cuts(w, cuts)) return false;
  if (!find_round_ends(w) || !start_round_record(w)) return false;
  const RoundRelations& rel = pass.relations;
  // The flat face count is one past the last plane number and so means no through plane.
  if (rel.through_plane[k] != pass.flat_face_count) return fit_through_cut(w) && complete_round_record(w);
  if (w.shape.cylinder_gable_end) return fit_lens(w) && complete_round_record(w);
  if (!rel.side_loops[k].empty()) return fit_stepped_ends(w) && complete_round_record(w);
  if (!w.nb.side.empty()) {
    if (!rel.gable_runs[k].empty() && !cuts.slanted_end_is_run) {
      GableSides sides;
      return read_gable_sides(w, sides) && fit_gable_sides(w, sides) && complete_round_record(w);
    }
    return fit_straight_sided_round(w, cuts);
  }
  return fit_whole_round_face(w) && fit_gable_loops(w) && complete_round_record(w);
}

}  // namespace round_pass_detail

bool complete_round_record(RoundWork& w) {
  using namespace round_pass_detail;
  // The last step for a round: it settles the axial range, caps, cone base and crossings, then
  // moves w.face into the result, after which w.face is spent.
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const std::uint64_t r = w.k;
  const RoundSurfaceFit& s = w.s;
  const double T = w.tolerance();
  const RoundShape& shape = w.shape;
  RoundFace& face = w.face;
  const std::vector<Point3>& samples = pass.round_samples[r];
  const std::vector<List>& runs = rel.gable_runs[r];

  Point3 centre;
  double tmin = 0.0, tmax = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    centre = add3(centre, samples[i]);
    const double t = w.axial(samples[i]);
    tmin = i == 0 ? t : std::min(tmin, t);
    tmax = i == 0 ? t : std::max(tmax, t);
  }
  if (!samples.empty()) centre = scale3(centre, 1.0 / static_cast<double>(samples.size()));
  // The offset of the samples' mean from the axis: close to zero for a full ring, towards the
  // covered side for a partial one.
  const Vec3 radial = sub3(sub3(centre, s.axis_point), scale3(s.axis, w.axial(centre)));
  // Caps from the faces of the slanted run, each facing the samples' centre.
  const auto run_caps = [&]() {
    for (std::uint64_t q : runs[0]) {
      const Region& plane = w.plane(q);
      // Positive when the centre lies on the side the normal points to. With offset 10 and the
      // centre at 7 along the normal it is -3, so the cap's direction is reversed. At exactly zero
      // no side can be chosen.
      const double x = dot3(plane.normal, centre) - plane.offset;
      if (x == 0.0) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
      face.cap_planes.push_back({scale3(plane.normal, plane.offset), x > 0.0 ? plane.normal : scale3(plane.normal, -1.0)});
    }
    // Captured by reference, so a caller that widens tmin and tmax first has the wider range
    // stored.
    face.axial_min = tmin;
    face.axial_max = tmax;
    // The span starts opposite the middle of the samples. Within the tolerance of the axis that
    // direction means nothing, and the start is left alone.
    if (length3(radial) > T) face.span_start = scale3(radial, -1.0 / length3(radial));
    return true;
  };

  bool near_run = false;
  if (shape.cone_slanted_point && !shape.cone_slanted_point_cut_along && runs.size() == 1 && !samples.empty() &&
      s.slope != 0.0) {
    const double apex = -s.radius / s.slope;
    const double dmin = std::min(std::abs(apex - tmax), std::abs(apex - tmin));
    // The samples must lie wholly on one side of the cone's point and be shorter than their
    // distance from it. With the point at 20, samples from 2 to 8 pass (6 against 12); from 2 to
    // 12 they do not (10 against 8).
    if ((tmin > apex || apex > tmax) && tmax - tmin + T < dmin && tmin + T < tmax) {
      if (!run_caps()) return false;
      near_run = true;
    }
  }
  bool on_partner = false;
  if (rel.ends_on_partner[r] && runs.size() == 1 && w.meet_positions.size() == 1 && !samples.empty()) {
    const double m = w.meet_positions[0];
    // The range is stretched to reach past the meeting height, so that the cap plane put there,
    // not the end of the range, bounds the face.
    tmin = std::min(tmin, m) - T;
    tmax = std::max(tmax, m) + T;
    if (!run_caps()) return false;
    face.cap_planes.push_back(
        {add3(s.axis_point, scale3(s.axis, m)), w.axial(centre) > m ? s.axis : scale3(s.axis, -1.0)});
    on_partner = true;
  }

  const bool shaped = !rel.slanted_planes[r].empty() || shape.paired || !runs.empty();
  if (shaped && !shape.cylinder_gable_end && !near_run && !on_partner) {
    std::vector<RoundEnd>& ends = pass.round_ends;
    if ((shape.cone_slanted_point || shape.cone_slanted_point_cut_along || shape.cone_to_point) && ends.size() == 1) {
      RoundEnd point;
      // A cone that runs to its point has only one end read from faces; the point itself, where
      // the radius is zero, stands in as the other, with no planes.
      point.from = point.to = -s.radius / s.slope;
      ends.push_back(point);
    }
    std::stable_sort(ends.begin(), ends.end(),
                     [](const RoundEnd& x, const RoundEnd& y) { return x.from + x.to < y.from + y.to; });
    // There must be two ends with a gap of more than the tolerance between them. The stable sort
    // above has put them in order of their middles.
    if (ends.size() != 2 || !(ends[1].from - T > ends[0].to)) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
    // The range takes the outermost heights of both ends, leaving slanted planes to cut within it.
    face.axial_min = ends[0].from;
    face.axial_max = ends[1].to;
    for (std::size_t e = 0; e < 2; ++e) {
      const RoundEnd& end = ends[e];
      const RoundEnd& other = ends[1 - e];
      std::vector<PlaneItem> notch;
      for (std::size_t j = 0; j < end.normals.size(); ++j) {
        const Vec3& d = end.normals[j];
        // The sign tells whether the plane's normal already faces the other end; if not it is
        // turned. Planes of a valley are turned the opposite way and kept together as one notch
        // instead of separate caps.
        const double x = dot3(d, s.axis) * ((other.from + other.to) - (end.from + end.to));
        const Vec3 dir = x > 0.0 ? d : scale3(d, -1.0);
        if (end.valley) {
          notch.push_back({end.points[j], scale3(dir, -1.0)});
        } else {
          face.cap_planes.push_back({end.points[j], dir});
        }
      }
      if (!notch.empty()) face.notches.push_back(std::move(notch));
    }
  }

  if (s.slope != 0.0) {
    // A cone is restated from its lower end: radius 10 and slope 0.5 with a range of 4 to 14
    // become radius 12 and a range of 0 to 10. A cylinder keeps its range from the axis point.
    const double t0 = face.axial_min;
    face.base = add3(s.axis_point, scale3(s.axis, t0));
    // A cone that widens from its point gets an exact zero, not what rounding leaves of the sum.
    face.radius = shape.cone_to_point && !near_run && s.slope > 0.0 ? 0.0 : s.radius + s.slope * t0;
    face.slope = s.slope;
    // Adding 0.0 turns a negative zero into a plain one. This line needs the old start, t0, before
    // the range is reset.
    face.axial_max = face.axial_max - t0 + 0.0;
    face.axial_min = 0.0;
  }

  if (shape.paired) {
    List crossings = rel.runs_into[r];
    crossings.insert(crossings.end(), rel.run_in_by[r].begin(), rel.run_in_by[r].end());
    if (rel.end_partner[r] != w.R()) crossings.push_back(rel.end_partner[r]);
    crossings.insert(crossings.end(), rel.partner_list[r].begin(), rel.partner_list[r].end());
    crossings.insert(crossings.end(), rel.crossing_holes[r].begin(), rel.crossing_holes[r].end());
    // Spheres go because fit_sphere_zone gives them no round_index, so check_crossings would find
    // no record for them. The sort then brings duplicates together for unique. The entries are
    // still face numbers, as later rounds have no place yet.
    std::erase_if(crossings, [&](std::uint64_t j) { return pass.round_surface(j).sphere; });
    std::sort(crossings.begin(), crossings.end());
    crossings.erase(std::unique(crossings.begin(), crossings.end()), crossings.end());
    face.crossings = crossings;
  }

  if (!samples.empty()) {
    for (std::uint64_t j = 0; j < w.R(); ++j) {
      // Empty sample lists are passed over because all_of is true for an empty list and would make
      // any two faces match.
      if (j == r || pass.round_surface(j).sphere || pass.round_samples[j].empty()) continue;
      if (!rel.partner_marked[r] && !rel.partner_marked[j]) continue;
      const auto& others = pass.round_samples[j];
      const bool same_surface = std::all_of(others.begin(), others.end(),
                                            [&](const Point3& p) { return round_surface_distance(s, p) <= T; });
      if (!same_surface) continue;
      // Another face lies on this same surface. A plane that borders it but not this face becomes
      // a cap here if all our samples are beyond it on one side by more than the tolerance,
      // keeping this piece apart from the other. A plane the samples straddle adds nothing.
      for (std::uint64_t q : pass.neighbour_faces[j]) {
        if (q >= w.F() || holds(pass.neighbour_faces[r], q)) continue;
        const Region& plane = w.plane(q);
        const auto beyond = [&](double sign) {
          return std::all_of(samples.begin(), samples.end(),
                             [&](const Point3& p) { return sign * (dot3(plane.normal, p) - plane.offset) > T; });
        };
        const Point3 point = scale3(plane.normal, plane.offset);
        if (beyond(1.0)) {
          face.cap_planes.push_back({point, plane.normal});
        } else if (beyond(-1.0)) {
          face.cap_planes.push_back({point, scale3(plane.normal, -1.0)});
        }
      }
    }
  }

  MeshPlanes& result = *pass.result;
  result.max_deviation = std::max(result.max_deviation, s.deviation);
  // Has to be read before the push to be the new record's own place.
  pass.round_index[r] = result.round_faces.size();
  result.round_faces.push_back(std::move(face));
  return true;
}

bool fit_round_faces(ScanPass& pass) {
  using namespace round_pass_detail;
  const std::uint64_t R = pass.round_face_count;
  const RoundRelations& rel = pass.relations;
  // R, one past the last round face number, marks a round with no record; check_crossings depends
  // on that filling.
  pass.round_index.assign(R, R);
  pass.sphere_index.assign(R, R);
  pass.through_ball.assign(R, false);
  pass.result->round_faces.reserve(R);
  for (std::uint64_t k = 0; k < R; ++k) {
    // Set before each fit, so that a refusal inside it names this round.
    pass.subjects = {k};
    const RoundSurfaceFit& s = pass.aligned_rounds[k];
    if (s.sphere) {
      const bool fitted = rel.ground_sphere[k]        ? fit_ground_sphere(pass, k)
                          : !rel.run_in_by[k].empty() ? fit_sphere_met_by_rounds(pass, k)
                                                      : fit_sphere_zone(pass, k);
      if (!fitted) return false;
      continue;
    }
    // A round may carry several of these marks, and the first match decides its fit. The general
    // fit takes what is left.
    const bool fitted = rel.sphere_end_loop[k]     ? fit_round_ending_on_sphere(pass, k)
                        : rel.shaft_of[k] != R     ? fit_shaft_piece(pass, k)
                        : rel.cross_partner[k] != R ? fit_cross_hole(pass, k)
                        : rel.only_sphere[k] != R  ? fit_round_through_sphere(pass, k)
                                                   : fit_general_round(pass, k);
    if (!fitted) return false;
  }
  // Crossings can point at later rounds, so they are checked only when every round has its record.
  return check_crossings(pass);
}

}  // namespace kelvo::mesh::scan
