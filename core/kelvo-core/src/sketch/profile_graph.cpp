#include "profile_graph.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "kelvo/tolerance.hpp"
#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "signed_zero.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// How a half-edge leaves its vertex: the direction of travel, in [0, 2 pi), and the signed
// curvature there (positive bending left).
struct Departure {
  double direction = 0.0;
  double curvature = 0.0;
};

// When a spline starts with coincident poles its derivative vanishes there; it leaves towards the
// first pole that differs.
double pole_direction(const SketchCurve& curve, bool forward) {
  const std::size_t n = spline_pole_count(curve);
  if (n == 0) return 0.0;
  const auto pole = [&](std::size_t i) { return curve_param_point(curve, forward ? i : n - 1 - i); };
  const Vec2 first = pole(0);
  for (std::size_t i = 1; i < n; ++i) {
    const Vec2 p = pole(i);
    if (p.x != first.x || p.y != first.y) return std::atan2(p.y - first.y, p.x - first.x);
  }
  return 0.0;
}

Departure spline_departure(const SketchCurve& curve, bool forward) {
  const std::size_t knots = spline_knot_count(curve);
  const double u = knots == 0 ? 0.0 : spline_knot(curve, forward ? 0 : knots - 1);
  const SplineEvaluation e = spline_evaluate(curve, u);
  // Walking backwards negates the first derivative and keeps the second, so the curvature turns
  // sign with the direction.
  const double sense = forward ? 1.0 : -1.0;
  const Vec2 d{sense * e.first.x, sense * e.first.y};
  if (d.x == 0.0 && d.y == 0.0) return {pole_direction(curve, forward), 0.0};
  const double speed = std::hypot(d.x, d.y);
  return {std::atan2(d.y, d.x), (d.x * e.second.y - d.y * e.second.x) / (speed * speed * speed)};
}

Departure departure(const SketchCurve& curve, bool forward) {
  Departure leaving;
  switch (curve.kind) {
    case CurveKind::line: {
      const Vec2 a = curve_end_point(curve, PointSelector::start);
      const Vec2 b = curve_end_point(curve, PointSelector::end);
      leaving.direction = forward ? std::atan2(b.y - a.y, b.x - a.x) : std::atan2(a.y - b.y, a.x - b.x);
      break;
    }
    case CurveKind::arc: {
      const double r = curve_radius(curve);
      const double bend = r > 0.0 ? 1.0 / r : 0.0;
      const bool angled = curve.params.size() > 4;
      const double a0 = angled ? ArcView{curve}.start_angle() : 0.0;
      const double a1 = angled ? ArcView{curve}.end_angle() : 0.0;
      leaving = forward ? Departure{a0 + std::numbers::pi / 2.0, bend} : Departure{a1 - std::numbers::pi / 2.0, -bend};
      break;
    }
    case CurveKind::spline: leaving = spline_departure(curve, forward); break;
    default: break;
  }
  leaving.direction = tools::angle_from_zero(leaving.direction);
  return leaving;
}

// End points within 1e-7 mm of a vertex's seed, the first of them in (x, y, index) order, join
// it. Only the points up to 1e-7 further along x need to be looked at.
void merge_end_points(ProfileGraph& graph) {
  const std::size_t count = graph.points.size();
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Vec2 p = graph.points[a], q = graph.points[b];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    return a < b;
  });
  constexpr std::size_t kUnassigned = static_cast<std::size_t>(-1);
  graph.vertex.assign(count, kUnassigned);
  for (std::size_t s = 0; s < count; ++s) {
    const std::size_t seed = order[s];
    if (graph.vertex[seed] != kUnassigned) continue;
    const std::size_t v = graph.vertex_count++;
    graph.vertex[seed] = v;
    const Vec2 p = graph.points[seed];
    for (std::size_t t = s + 1; t < count; ++t) {
      const std::size_t other = order[t];
      const Vec2 q = graph.points[other];
      if (q.x - p.x > tolerance::kLinear) break;
      if (graph.vertex[other] == kUnassigned && std::hypot(q.x - p.x, q.y - p.y) <= tolerance::kLinear) {
        graph.vertex[other] = v;
      }
    }
  }
}

// Removes every curve with an end on a vertex that no other curve end reaches, until none is
// left. Which curves go does not depend on the order they are looked at, so a work list that
// looks again only at the neighbours of what went finds the same set as repeated passes.
void prune_dangling_curves(ProfileGraph& graph) {
  const std::size_t curves = graph.curves.size();
  std::vector<std::size_t> degree(graph.vertex_count, 0);
  std::vector<std::vector<std::size_t>> ends_at(graph.vertex_count);
  for (std::size_t e = 0; e < 2 * curves; ++e) {
    ++degree[graph.vertex[e]];
    ends_at[graph.vertex[e]].push_back(e / 2);
  }
  graph.removed.assign(curves, false);
  std::deque<std::size_t> pending;
  for (std::size_t i = 0; i < curves; ++i) pending.push_back(i);
  while (!pending.empty()) {
    const std::size_t i = pending.front();
    pending.pop_front();
    if (graph.removed[i]) continue;
    const std::size_t from = graph.vertex[2 * i], to = graph.vertex[2 * i + 1];
    if (degree[from] > 1 && degree[to] > 1) continue;
    graph.removed[i] = true;
    --degree[from];
    --degree[to];
    for (const std::size_t v : {from, to}) {
      for (const std::size_t neighbour : ends_at[v]) {
        if (!graph.removed[neighbour]) pending.push_back(neighbour);
      }
    }
  }
}

// Half-edges leaving one direction are told apart by how they bend: the one bending further left
// lies further counter-clockwise just off the vertex. Equal bends fall back to the index.
void order_leaving_half_edges(ProfileGraph& graph) {
  const std::size_t half_edges = 2 * graph.curves.size();
  std::vector<Departure> departures(half_edges);
  graph.leaving.assign(graph.vertex_count, {});
  graph.place.assign(half_edges, 0);
  for (std::size_t h = 0; h < half_edges; ++h) {
    if (graph.removed[h / 2]) continue;
    departures[h] = departure(*graph.curves[h / 2], h % 2 == 0);
    // Half-edge h leaves from end point h: a curve's start forward, its end backwards.
    graph.leaving[graph.vertex[h]].push_back(h);
  }
  for (std::vector<std::size_t>& list : graph.leaving) {
    std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      const Departure& p = departures[a];
      const Departure& q = departures[b];
      if (p.direction != q.direction) return p.direction < q.direction;
      if (p.curvature != q.curvature) return p.curvature < q.curvature;
      return a < b;
    });
    for (std::size_t i = 0; i < list.size(); ++i) graph.place[list[i]] = i;
  }
}

}  // namespace

ProfileGraph build_profile_graph(std::vector<const SketchCurve*> curves) {
  ProfileGraph graph;
  graph.curves = std::move(curves);
  graph.points.reserve(2 * graph.curves.size());
  for (const SketchCurve* curve : graph.curves) {
    graph.points.push_back(curve_end_point(*curve, PointSelector::start));
    graph.points.push_back(curve_end_point(*curve, PointSelector::end));
  }
  merge_end_points(graph);
  prune_dangling_curves(graph);
  order_leaving_half_edges(graph);
  return graph;
}

std::vector<std::vector<std::size_t>> walk_faces(const ProfileGraph& graph) {
  const std::size_t half_edges = 2 * graph.curves.size();
  std::vector<bool> visited(half_edges, false);
  std::vector<std::vector<std::size_t>> walks;
  for (std::size_t first = 0; first < half_edges; ++first) {
    if (graph.removed[first / 2] || visited[first]) continue;
    std::vector<std::size_t> walk;
    std::size_t current = first;
    while (true) {
      visited[current] = true;
      walk.push_back(current);
      // The twin leaves the vertex this half-edge arrives at; the next is the one just before it
      // in counter-clockwise order.
      const std::size_t twin = current ^ 1U;
      const std::vector<std::size_t>& there = graph.leaving[graph.vertex[twin]];
      const std::size_t at = graph.place[twin];
      const std::size_t next = there[at == 0 ? there.size() - 1 : at - 1];
      if (next == first || walk.size() > half_edges) break;
      current = next;
    }
    walks.push_back(std::move(walk));
  }
  return walks;
}

std::vector<OpenChain> open_chains(const ProfileGraph& graph) {
  const std::size_t curves = graph.curves.size();
  std::vector<std::vector<std::size_t>> noted(graph.vertex_count);
  for (std::size_t i = 0; i < curves; ++i) {
    if (!graph.removed[i]) continue;
    noted[graph.vertex[2 * i]].push_back(i);
    noted[graph.vertex[2 * i + 1]].push_back(i);
  }
  std::vector<bool> walked(curves, false);
  std::vector<OpenChain> chains;
  // Walks curve i away from the end point `from` (2i or 2i + 1) and on through every vertex where
  // exactly two pruned curves meet.
  const auto walk_from = [&](std::size_t i, std::size_t from) {
    OpenChain chain;
    chain.start = {positive_zero(graph.points[from].x), positive_zero(graph.points[from].y)};
    while (true) {
      walked[i] = true;
      const bool forward = from == 2 * i;
      const std::size_t far = forward ? 2 * i + 1 : 2 * i;
      chain.steps.push_back({graph.curves[i]->number, forward});
      chain.end = {positive_zero(graph.points[far].x), positive_zero(graph.points[far].y)};
      const std::vector<std::size_t>& there = noted[graph.vertex[far]];
      if (there.size() != 2) break;
      const std::size_t other = there[0] == i ? there[1] : there[0];
      if (walked[other]) break;
      // The other curve leaves from its end that lies on this vertex.
      from = graph.vertex[2 * other] == graph.vertex[far] ? 2 * other : 2 * other + 1;
      i = other;
    }
    chains.push_back(std::move(chain));
  };
  for (std::size_t v = 0; v < graph.vertex_count; ++v) {
    if (noted[v].size() == 2) continue;
    for (const std::size_t i : noted[v]) {
      if (!walked[i]) walk_from(i, graph.vertex[2 * i] == v ? 2 * i : 2 * i + 1);
    }
  }
  for (std::size_t i = 0; i < curves; ++i) {
    if (graph.removed[i] && !walked[i]) walk_from(i, 2 * i);
  }
  return chains;
}

}  // namespace kelvo::sketch
