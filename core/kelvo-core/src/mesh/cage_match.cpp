// The rim of a cage's limit surface is the uniform cubic B-spline of its rim points, so a smooth rim
// point lands on its target when (a + 4p + b) / 6 does; the points are solved for together by sweeps
// until none moves, and the deviation then measures the spline between them against the target.
#include "mesh/cage_match.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "vector_ops.hpp"
#include "cage_sentences.hpp"

namespace kelvo::mesh {

namespace match_detail {

using namespace vector_ops;
using MatchKey = std::pair<std::uint64_t, std::uint64_t>;

// Makes an edge key that does not depend on which end comes first.
MatchKey match_key(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Steps to the lowest-numbered unvisited neighbour until there is none. On a loop the start is
// already visited, so the walk stops one point short of it and the start is not repeated: a ring
// of 4, 7 and 9 gives 4, 7, 9. Taking the minimum relies on kNoIndex being larger than any point
// number.
std::vector<std::uint64_t> walk_rim_run(std::uint64_t start,
                                        const std::map<std::uint64_t, std::vector<std::uint64_t>>& adjacency,
                                        std::set<std::uint64_t>& visited) {
  std::vector<std::uint64_t> walk;
  std::uint64_t current = start;
  std::uint64_t previous = kNoIndex;
  while (true) {
    walk.push_back(current);
    visited.insert(current);
    std::uint64_t next = kNoIndex;
    for (std::uint64_t neighbour : adjacency.at(current)) {
      if (neighbour != previous && !visited.contains(neighbour)) next = std::min(next, neighbour);
    }
    if (next == kNoIndex) return walk;
    previous = current;
    current = next;
  }
}

// Gives the last segment starting at or before the station. With stations 0, 2, 5, station 2 falls
// in segment 1, and station 5 is clamped back to segment 1 because no segment starts there. The
// arithmetic is signed so that a station before the first gives -1 and clamps to 0 instead of
// wrapping.
std::uint64_t target_segment_at(const TargetPolyline& target, double station) {
  const auto above = std::upper_bound(target.stations.begin(), target.stations.end(), station);
  const std::int64_t index = static_cast<std::int64_t>(above - target.stations.begin()) - 1;
  const std::int64_t last = static_cast<std::int64_t>(target.points.size()) - 2;
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(last, 0)));
}

struct Foot {
  double parameter = 0.0;
  double distance = 0.0;
};
// The parameter is clamped so the foot stays between the ends, and a segment of no length measures
// to its first point rather than dividing by zero.
Foot foot_on_segment(const Vec3& point, const Vec3& a, const Vec3& b) {
  const Vec3 along = sub3(b, a);
  const double squared = dot3(along, along);
  const double parameter = squared > 0.0 ? std::clamp(dot3(sub3(point, a), along) / squared, 0.0, 1.0) : 0.0;
  return {parameter, length3(sub3(point, add3(a, scale3(along, parameter))))};
}

// The strict comparison lets the earliest segment win a tie, so a point nearest the seam of a
// closed target gets the station at its start.
double nearest_target_station(const TargetPolyline& target, const Vec3& point) {
  double best = std::numeric_limits<double>::infinity();
  double station = 0.0;
  for (std::size_t i = 0; i + 1 < target.points.size(); ++i) {
    const Foot foot = foot_on_segment(point, target.points[i], target.points[i + 1]);
    if (foot.distance < best) {
      best = foot.distance;
      station = target.stations[i] + foot.parameter * (target.stations[i + 1] - target.stations[i]);
    }
  }
  return station;
}

// Sums squared distances over positions. Stations may hold one more entry, as it does for a closed
// run, and that entry is not read.
double rim_fit_cost(const TargetPolyline& target, const std::vector<Vec3>& positions,
                    const std::vector<double>& stations) {
  double cost = 0.0;
  for (std::size_t j = 0; j < positions.size(); ++j) {
    const Vec3 d = sub3(positions[j], target_point_at(target, stations[j]));
    cost += dot3(d, d);
  }
  return cost;
}

// Measures to the stretch of target between two stations, so a curve point is not credited with a
// distant part of the target that happens to pass close by. Whole segments are measured, including
// any part that sticks out of the window. The target needs at least two points.
double target_distance_in_window(const TargetPolyline& target, const Vec3& point, double s0, double s1) {
  const std::size_t segments = target.points.size() - 1;
  const auto distance_to = [&](std::size_t i) {
    return foot_on_segment(point, target.points[i], target.points[i + 1]).distance;
  };
  double best = std::numeric_limits<double>::infinity();
  if (target.closed) {
    const double window = s1 - s0;
    if (window >= target.length) {
      for (std::size_t i = 0; i < segments; ++i) best = std::min(best, distance_to(i));
      return best;
    }
    // Goes forward over the seam until the window is covered. With stations 0, 4, 8, 12 and a
    // window from 10 to 14, it starts in segment 2, which covers 2, then wraps to segment 0, which
    // brings it to 6, and stops.
    const double start = wrap_station(target, s0);
    std::size_t i = target_segment_at(target, start);
    double covered = 0.0;
    for (std::size_t taken = 0; taken < segments; ++taken) {
      best = std::min(best, distance_to(i));
      covered += taken == 0 ? target.stations[i + 1] - start : target.stations[i + 1] - target.stations[i];
      if (covered >= window) break;
      i = (i + 1) % segments;
    }
    return best;
  }
  // On an open target wrap_station clamps, so a window hanging past either end is cut back to it.
  const std::size_t first = target_segment_at(target, wrap_station(target, s0));
  const std::size_t last = target_segment_at(target, wrap_station(target, s1));
  for (std::size_t i = first; i <= last; ++i) best = std::min(best, distance_to(i));
  return best;
}

RimMatch match_failed(std::string_view id, std::string_view text, MessageArguments args = {}) {
  RimMatch match;
  match.status = RimMatchStatus::failed;
  match.reason.set(id, text, std::move(args));
  return match;
}

// For outcomes told by the status alone; the reason is left empty and point names the place, if
// there is one.
RimMatch match_kind(RimMatchStatus status, std::uint64_t point = kNoIndex) {
  RimMatch match;
  match.status = status;
  match.point = point;
  return match;
}

}  // namespace match_detail

// Turns edge numbers into one ordered line of rim points. It gathers each point's neighbours along
// the named edges, walks from loose ends first and then round whatever is left, and accepts the
// result only when exactly one walk was needed.
RimRun find_rim_run(const WorkingCage& cage, std::vector<std::uint64_t> edges) {
  using namespace match_detail;
  RimRun run;
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    run.status = RimRunStatus::cage_unreadable;
    run.reason = mesh.failure;
    return run;
  }
  std::map<MatchKey, std::uint64_t> edge_of;
  for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) edge_of.emplace(match_key(mesh.edges[e].from, mesh.edges[e].to), e);
  std::sort(edges.begin(), edges.end());
  // A repeated edge would list each neighbour twice, and an end point with two entries would no
  // longer be seen as an end.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::map<std::uint64_t, std::vector<std::uint64_t>> adjacency;
  for (std::uint64_t n : edges) {
    // A number out of range and a name whose edge is no longer in the cage are both reported as
    // edge_unknown.
    const auto found = n < cage.edge_names.size()
                           ? edge_of.find(match_key(cage.edge_names[n].from, cage.edge_names[n].to))
                           : edge_of.end();
    if (found == edge_of.end()) {
      run.status = RimRunStatus::edge_unknown;
      run.edge = n;
      return run;
    }
    if (!mesh.on_rim(found->second)) {
      run.status = RimRunStatus::edge_between_faces;
      run.edge = n;
      return run;
    }
    const PointPair& ends = cage.edge_names[n];
    adjacency[ends.from].push_back(ends.to);
    adjacency[ends.to].push_back(ends.from);
  }
  std::set<std::uint64_t> visited;
  std::vector<std::uint64_t> held;
  std::uint64_t walks = 0;
  // A point with one neighbour is an end of an open run. Starting there gives the run from end to
  // end, and the map's order makes the lower-numbered end the start.
  for (const auto& [point, neighbours] : adjacency) {
    if (visited.contains(point) || neighbours.size() != 1) continue;
    std::vector<std::uint64_t> walk = walk_rim_run(point, adjacency, visited);
    if (walks++ == 0) held = std::move(walk);
  }
  // Points still unvisited were not reached from any loose end, so the walk over them is taken as
  // a loop.
  for (const auto& [point, neighbours] : adjacency) {
    if (visited.contains(point)) continue;
    std::vector<std::uint64_t> walk = walk_rim_run(point, adjacency, visited);
    if (walks++ == 0) {
      held = std::move(walk);
      run.closed = true;
    }
  }
  // Later walks are counted but not kept. An empty edge list also lands here, with runs at 0.
  if (walks != 1) {
    run.status = RimRunStatus::several_runs;
    run.runs = walks;
    run.closed = false;
    return run;
  }
  run.points = std::move(held);
  run.runs = 1;
  return run;
}

// Stations are running lengths: points at x = 0, 3, 7 give 0, 3, 7. No closing segment is added,
// so a closed target's samples must come back to the first point for the length to be the full way
// round.
TargetPolyline make_target_polyline(std::vector<Vec3> samples, bool closed) {
  TargetPolyline target;
  target.closed = closed;
  target.points = std::move(samples);
  double station = 0.0;
  for (std::size_t i = 0; i < target.points.size(); ++i) {
    if (i > 0) station += length3(sub3(target.points[i], target.points[i - 1]));
    target.stations.push_back(station);
  }
  target.length = station;
  return target;
}

// With length 10, stations -2 and 12 become 8 and 2 on a closed target, and 0 and 10 on an open
// one. A closed target needs a length above zero, since fmod by zero gives NaN.
double wrap_station(const TargetPolyline& target, double station) {
  if (!target.closed) return std::clamp(station, 0.0, target.length);
  double wrapped = std::fmod(station, target.length);
  if (wrapped < 0.0) wrapped += target.length;
  return wrapped;
}

Vec3 target_point_at(const TargetPolyline& target, double station) {
  using namespace match_detail;
  const double at = wrap_station(target, station);
  const std::uint64_t i = target_segment_at(target, at);
  // An empty target gives a default point, and a target of one point gives that point.
  if (i + 1 >= target.points.size()) return target.points.empty() ? Vec3{} : target.points[i];
  const double span = target.stations[i + 1] - target.stations[i];
  // Repeated samples make a segment of no length, which would otherwise divide by zero.
  if (!(span > 0.0)) return target.points[i];
  const double fraction = std::clamp((at - target.stations[i]) / span, 0.0, 1.0);
  return add3(target.points[i], scale3(sub3(target.points[i + 1], target.points[i]), fraction));
}

// Classifies each run point as smooth or corner, spreads the run along the target by its share of
// chord length, picks the better direction, solves for the points and then measures how far the
// resulting rim curve strays. Refusals return before any cage is filled in.
RimMatch match_rim_to_target(const WorkingCage& cage, const RimRun& run, std::vector<Vec3> samples, bool closed) {
  using namespace match_detail;
  const SubdivMesh mesh = validate_cage(cage);
  if (!mesh.failure.empty()) {
    RimMatch failed = match_kind(RimMatchStatus::failed);
    failed.reason = mesh.failure;
    return failed;
  }
  const std::vector<std::uint64_t>& R = run.points;
  const std::size_t r = R.size();
  if (r == 0) return match_failed("subdiv.match.no_points", "The run has no points");

  const CageTopology topology = cage_topology(mesh);
  // The two rim neighbours of each run point. At the ends of an open run one of them lies outside
  // the run and keeps its place in the cage.
  std::vector<std::array<std::uint64_t, 2>> rim(r, {kNoIndex, kNoIndex});
  std::vector<bool> corner(r, false);
  for (std::size_t j = 0; j < r; ++j) {
    const std::uint64_t p = R[j];
    std::uint64_t open = 0;
    for (std::uint64_t i = topology.point_edge_offsets[p]; i < topology.point_edge_offsets[p + 1]; ++i) {
      const std::uint64_t e = topology.point_edges[i];
      if (mesh.on_rim(e)) {
        if (open < 2) rim[j][open] = mesh.edges[e].from == p ? mesh.edges[e].to : mesh.edges[e].from;
        ++open;
      } else if (mesh.edge_sharpness[e] > 0.0) {
        // An inner edge of infinite sharpness makes the point a corner. Finite sharpness fits
        // neither the smooth nor the corner rule used below, so the match stops and names the
        // point.
        if (!std::isinf(mesh.edge_sharpness[e])) return match_kind(RimMatchStatus::soft_crease, p);
        corner[j] = true;
      }
    }
    if (open != 2) {
      return match_failed("subdiv.match.point_off_rim", "Point {point} is not on the cage's open rim", {{"point", p}});
    }
    // With two rim edges already counted, a valence of 2 leaves no inner edge, and the point is
    // treated as a corner.
    if (topology.valence(p) == 2) corner[j] = true;
  }

  const TargetPolyline target = make_target_polyline(std::move(samples), closed);
  // The negated test also turns away a length that came out as NaN.
  if (target.points.size() < 2 || !(target.length > 0.0)) return match_kind(RimMatchStatus::target_without_length);
  if (target.closed != run.closed) {
    return match_kind(run.closed ? RimMatchStatus::loop_to_open_target : RimMatchStatus::run_to_closed_target);
  }

  const std::vector<Vec3>& P = cage.points;
  std::vector<double> c(r, 0.0);
  // Spacing follows the old rim: chords of 2 and 6 on an open run give shares 0, 0.25 and 1.
  for (std::size_t j = 1; j < r; ++j) c[j] = c[j - 1] + length3(sub3(P[R[j]], P[R[j - 1]]));
  const double S = c[r - 1] + (run.closed ? length3(sub3(P[R[0]], P[R[r - 1]])) : 0.0);
  if (!(S > 0.0)) return match_kind(RimMatchStatus::run_without_length);
  std::vector<double> t(r);
  for (std::size_t j = 0; j < r; ++j) t[j] = c[j] / S;
  // The extra share gives the last span of a loop, from its final point back to its first, a
  // station to end at.
  if (run.closed) t.push_back(1.0);

  const double L = target.length;
  // A loop has no natural start on the target, so its first point is tied to the nearest station.
  // Stations counted from there may pass the length or go below zero, and target_point_at wraps
  // them.
  const double H = run.closed ? nearest_target_station(target, P[R[0]]) : 0.0;
  std::vector<double> forward, backward;
  for (double share : t) {
    forward.push_back(run.closed ? H + share * L : share * L);
    backward.push_back(run.closed ? H - share * L : (1.0 - share) * L);
  }
  std::vector<Vec3> old(r);
  for (std::size_t j = 0; j < r; ++j) old[j] = P[R[j]];
  RimMatch match;
  // Both directions are scored with the points where the cage has them now, and a tie keeps
  // forward.
  match.reversed = rim_fit_cost(target, old, backward) < rim_fit_cost(target, old, forward);
  const std::vector<double>& stations = match.reversed ? backward : forward;
  for (std::size_t j = 0; j < r; ++j) match.targets.push_back(target_point_at(target, stations[j]));

  // The current position of any point: solved for on the run, as the cage has it elsewhere.
  std::map<std::uint64_t, std::size_t> on_run;
  for (std::size_t j = 0; j < r; ++j) on_run.emplace(R[j], j);
  // Starts from the targets; corners are already in their final place and the sweeps adjust the
  // smooth points.
  std::vector<Vec3> N = match.targets;
  const auto now = [&](std::uint64_t point) {
    const auto found = on_run.find(point);
    return found == on_run.end() ? P[point] : N[found->second];
  };
  // Sets the scale for the stopping test and never goes below 1. With coordinates up to 1000, a
  // sweep is quiet when no point moves more than 1e-11.
  double h = 1.0;
  const auto widen = [&h](const Vec3& v) { h = std::max({h, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); };
  for (std::size_t j = 0; j < r; ++j) {
    widen(match.targets[j]);
    widen(now(rim[j][0]));
    widen(now(rim[j][1]));
  }
  int quiet = 0;
  // Three quiet sweeps in a row end the loop, or the limit of 4000 does; one larger move resets
  // the count.
  for (int sweep = 0; sweep < 4000 && quiet < 3; ++sweep) {
    double largest = 0.0;
    for (std::size_t j = 0; j < r; ++j) {
      // Solves (a + 4p + b) / 6 = target for p, giving p = (6 target - a - b) / 4. With target 2,
      // a = 1 and b = 2, p is 2.25, and (1 + 9 + 2) / 6 is 2 again. Neighbours already updated in
      // this sweep are used at once. Each neighbour weighs a quarter, so errors at least halve
      // with every sweep. The limit passes through a corner itself, so a corner takes its target
      // directly.
      const Vec3 next = corner[j] ? match.targets[j]
                                  : scale3(sub3(sub3(scale3(match.targets[j], 6.0), now(rim[j][0])), now(rim[j][1])), 0.25);
      largest = std::max(largest, length3(sub3(next, N[j])));
      N[j] = next;
    }
    quiet = largest <= h * 1e-14 ? quiet + 1 : 0;
  }

  match.cage = cage;
  for (std::size_t j = 0; j < r; ++j) {
    const Vec3& at = N[j];
    // The sweeps can settle with a NaN present, because std::max keeps largest when compared with
    // one, so the check has to be made here.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
      return match_failed(kPointNotANumber.id, kPointNotANumber.text,
                          {{"point", R[j]}});
    }
    // The comparison is exact: a point that lands on its old coordinates is not listed as moved.
    if (!(at == P[R[j]])) match.moved.push_back(R[j]);
    match.cage.points[R[j]] = at;
  }
  std::sort(match.moved.begin(), match.moved.end());

  // A loop has a span for every point, the last one joining back to the first; an open run has one
  // fewer.
  const std::size_t spans = run.closed ? r : r - 1;
  for (std::size_t j = 0; j < spans; ++j) {
    const std::size_t k = (j + 1) % r;
    const Vec3& q1 = N[j];
    const Vec3& q2 = N[k];
    // Picks the rim neighbour on the far side from this span, which is the outer control point the
    // spline needs.
    const auto beyond = [&](std::size_t at, std::uint64_t other) {
      return rim[at][0] != other ? rim[at][0] : rim[at][1];
    };
    // At a corner the outer control point is mirrored through it. With q0 = 2 q1 - q2, (q0 + 4 q1
    // + q2) / 6 comes to q1, so the curve starts exactly at the corner.
    const Vec3 q0 = corner[j] ? sub3(scale3(q1, 2.0), q2) : now(beyond(j, R[k]));
    const Vec3 q3 = corner[k] ? sub3(scale3(q2, 2.0), q1) : now(beyond(k, R[j]));
    // Stations fall along the run when the match is reversed, so the two are put in order before
    // the window is built.
    const double s0 = std::min(stations[j], stations[j + 1]);
    const double s1 = std::max(stations[j], stations[j + 1]);
    const double reach = s1 - s0;
    for (int step = 0; step <= 16; ++step) {
      const double u = step / 16.0;
      const double v = 1.0 - u;
      // The uniform cubic B-spline weights. At u = 0 they are 1, 4, 1, 0 over 6, the same rule the
      // sweeps solved, so a span's ends sit on their targets and the samples between show the
      // deviation.
      const Vec3 point =
          scale3(add3(add3(scale3(q0, v * v * v), scale3(q1, 3 * u * u * u - 6 * u * u + 4)),
                               add3(scale3(q2, -3 * u * u * u + 3 * u * u + 3 * u + 1), scale3(q3, u * u * u))), 1.0 / 6.0);
      // The window reaches one span length further on both sides, since a point on the curve need
      // not lie level with its share of the target.
      match.deviation = std::max(match.deviation, target_distance_in_window(target, point, s0 - reach, s1 + reach));
    }
  }
  return match;
}

// Carries the matched rim to its mirror points. The pairing is taken from the cage before the
// match, while its points still stand in their symmetric places. The matched list is indexed by
// cage point number, not by position in the run.
SymmetricMoveTargets follow_rim_symmetry(const WorkingCage& before, const SymmetrySummary& symmetry,
                                         const RimRun& run, const std::vector<Vec3>& matched) {
  const PointPairing pairing = pair_symmetric_points(before, symmetry);
  const std::vector<SymmetryCopy> copies = symmetry_copies(symmetry);
  std::vector<std::uint64_t> points = run.points;
  // The binary search below needs this order, and it also settles claims: when two run points
  // share a partner, the lower-numbered one places it.
  std::sort(points.begin(), points.end());
  std::set<std::uint64_t> claimed;
  SymmetricMoveTargets follow;
  for (std::uint64_t p : points) {
    for (std::size_t k = 1; k < copies.size() && k < pairing.partners.size(); ++k) {
      const std::vector<std::uint64_t>& row = pairing.partners[k];
      if (p >= row.size() || row[p] == kNoIndex) continue;
      const std::uint64_t partner = row[p];
      // A partner that is on the run itself keeps the position the match gave it.
      if (claimed.contains(partner) || std::binary_search(points.begin(), points.end(), partner)) continue;
      claimed.insert(partner);
      follow.targets.push_back({partner, copies[k].image(matched[p])});
      follow.followed.push_back(partner);
    }
  }
  std::sort(follow.followed.begin(), follow.followed.end());
  return follow;
}

// Matches the rim first and then moves the symmetric partners on the matched cage. A match that
// did not succeed, a cage without symmetry, or a run with no partners outside it is returned as it
// stands.
RimMatch match_rim(const WorkingCage& cage, const SymmetrySummary& symmetry, const RimRun& run,
                   std::vector<Vec3> samples, bool closed) {
  RimMatch match = match_rim_to_target(cage, run, std::move(samples), closed);
  if (match.status != RimMatchStatus::matched || !symmetry.present) return match;
  const SymmetricMoveTargets partners = follow_rim_symmetry(cage, symmetry, run, match.cage.points);
  if (partners.targets.empty()) return match;
  CageEditResult placed = place_cage_points(match.cage, partners.targets);
  // The cage returned here has the rim moved but its partners still in their old places, which the
  // status tells the caller.
  if (!placed.reason.empty()) {
    match.status = RimMatchStatus::symmetry_unfollowed;
    match.reason = std::move(placed.reason);
    return match;
  }
  for (std::uint64_t point : partners.followed) {
    // Lists just the partners that the placement reports among its indices; the binary search
    // relies on those indices being sorted.
    if (std::binary_search(placed.indices.begin(), placed.indices.end(), point)) match.followed.push_back(point);
  }
  match.cage = std::move(placed.cage);
  return match;
}

}  // namespace kelvo::mesh
