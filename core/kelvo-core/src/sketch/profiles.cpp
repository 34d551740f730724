// Profile finding: the closed curves are loops on their own; the open ones are walked as a graph
// (profile_graph); then every loop is measured, placed inside the loops that enclose it,
// numbered from the sketch's memory and reduced by its holes.
#include "sketch/profiles.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>

#include "kelvo/entity_id.hpp"
#include "kelvo/tolerance.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/curve_views.hpp"
#include "loop_measures.hpp"
#include "profile_graph.hpp"
#include "signed_zero.hpp"

namespace kelvo::sketch {
namespace {

// Loops enclosing no more than this, and walks running clockwise, bound nothing.
constexpr double kSmallestLoopArea = 1e-12;

bool takes_part_in_profiles(const SketchCurve& curve) {
  if (curve.construction) return false;
  // A curve with a number that is not finite lies nowhere, and its end points could not even be
  // sorted among the others.
  if (!std::all_of(curve.params.begin(), curve.params.end(), [](double v) { return std::isfinite(v); })) return false;
  switch (curve.kind) {
    case CurveKind::line:
    case CurveKind::circle:
    case CurveKind::arc:
    case CurveKind::ellipse: return true;
    case CurveKind::spline: return curve.spline.has_value();
    default: return false;
  }
}

struct CandidateLoop {
  std::vector<BoundaryStep> steps;
  LoopMoments moments;
  std::vector<Vec2> polygon;
  PolygonBox box;
  Vec2 interior;
  std::vector<std::uint64_t> curve_ids;
};

// Everything a loop needs beyond its steps and moments, from the curves of its steps in order.
CandidateLoop complete_candidate(std::vector<BoundaryStep> steps, const LoopMoments& moments,
                                 const std::vector<const SketchCurve*>& curves) {
  CandidateLoop loop;
  loop.steps = std::move(steps);
  loop.moments = moments;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    append_step_polygon(*curves[i], loop.steps[i].forward, loop.polygon);
    loop.curve_ids.push_back(loop.steps[i].curve);
  }
  std::sort(loop.curve_ids.begin(), loop.curve_ids.end());
  loop.box = polygon_box(loop.polygon);
  loop.interior = loop_interior_point(loop.polygon, loop.box, loop.moments);
  return loop;
}

bool loop_box_holds(const PolygonBox& box, Vec2 p) {
  return p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

// Inner lies inside outer: a strictly larger outer loop that holds the inner one's interior point
// and whose boundary no edge of the inner one crosses. The box test first only skips pairs the
// even-odd test would turn down anyway.
bool lies_inside(const CandidateLoop& inner, const CandidateLoop& outer) {
  return outer.moments.a > inner.moments.a && loop_box_holds(outer.box, inner.interior) &&
         polygon_holds_point(outer.polygon, inner.interior) &&
         !polygons_cross(inner.polygon, inner.box, outer.polygon, outer.box);
}

// Closed curves first, in curve order, each walked so that it runs counter-clockwise.
void collect_closed_curves(const Sketch& sketch, std::vector<CandidateLoop>& loops,
                           std::vector<const SketchCurve*>& open_curves, std::uint64_t& considered) {
  for (const SketchCurve& curve : sketch.curves) {
    if (!takes_part_in_profiles(curve)) continue;
    ++considered;
    if (!curve_is_closed(curve)) {
      open_curves.push_back(&curve);
      continue;
    }
    LoopMoments moments = step_moments(curve, true);
    const bool forward = moments.a >= 0.0;
    if (!forward) moments = moments.negated();
    if (moments.a <= kSmallestLoopArea) continue;
    loops.push_back(complete_candidate({{curve.number, forward}}, moments, {&curve}));
  }
}

// The walks that run counter-clockwise around some area, in the order found.
void collect_walked_loops(const ProfileGraph& graph, std::vector<CandidateLoop>& loops) {
  for (const std::vector<std::size_t>& walk : walk_faces(graph)) {
    std::vector<BoundaryStep> steps;
    std::vector<const SketchCurve*> curves;
    LoopMoments moments;
    for (const std::size_t h : walk) {
      const SketchCurve* curve = graph.curves[h / 2];
      const bool forward = h % 2 == 0;
      steps.push_back({curve->number, forward});
      curves.push_back(curve);
      moments += step_moments(*curve, forward);
    }
    if (moments.a > kSmallestLoopArea) loops.push_back(complete_candidate(std::move(steps), moments, curves));
  }
}

constexpr std::size_t kNoLoop = std::numeric_limits<std::size_t>::max();

struct Nesting {
  std::vector<std::size_t> parent;  // per loop, kNoLoop for none
  std::vector<std::int32_t> depth;
};

Nesting nest_loops(const std::vector<CandidateLoop>& loops) {
  Nesting nesting{std::vector<std::size_t>(loops.size(), kNoLoop), std::vector<std::int32_t>(loops.size(), 0)};
  for (std::size_t k = 0; k < loops.size(); ++k) {
    for (std::size_t l = 0; l < loops.size(); ++l) {
      if (l == k || !lies_inside(loops[k], loops[l])) continue;
      ++nesting.depth[k];
      std::size_t& parent = nesting.parent[k];
      if (parent == kNoLoop || loops[l].moments.a < loops[parent].moments.a) parent = l;
    }
  }
  return nesting;
}

ProfileSet find_profiles(const Sketch& sketch) {
  ProfileSet set;
  std::vector<CandidateLoop> loops;
  std::vector<const SketchCurve*> open_curves;
  collect_closed_curves(sketch, loops, open_curves, set.curves_considered);
  const ProfileGraph graph = build_profile_graph(std::move(open_curves));
  collect_walked_loops(graph, loops);
  const Nesting nesting = nest_loops(loops);

  std::vector<std::size_t> order(loops.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return loops[a].curve_ids < loops[b].curve_ids; });
  std::vector<std::uint64_t> number(loops.size(), 0);
  std::uint64_t fresh = sketch.next_profile_number;
  for (const std::size_t i : order) {
    const std::optional<std::uint64_t> known = sketch.find_profile_number(loops[i].curve_ids);
    number[i] = known ? *known : fresh++;
  }

  std::vector<LoopMoments> net(loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i) net[i] = loops[i].moments;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (nesting.parent[i] != kNoLoop) net[nesting.parent[i]] -= loops[i].moments;
  }

  set.profiles.reserve(loops.size());
  for (const std::size_t i : order) {
    Profile profile;
    profile.number = number[i];
    profile.curve_ids = loops[i].curve_ids;
    profile.boundary = loops[i].steps;
    for (std::size_t j = 0; j < loops.size(); ++j) {
      if (nesting.parent[j] == i) profile.holes.push_back(number[j]);
    }
    std::sort(profile.holes.begin(), profile.holes.end());
    if (nesting.parent[i] != kNoLoop) profile.parent = number[nesting.parent[i]];
    profile.depth = nesting.depth[i];
    const LoopMoments& gross = loops[i].moments;
    profile.gross_area = positive_zero(gross.a);
    profile.area = positive_zero(net[i].a);
    const LoopMoments& weighted = net[i].a > kSmallestLoopArea ? net[i] : gross;
    profile.centroid = {positive_zero(weighted.sx / weighted.a), positive_zero(weighted.sy / weighted.a)};
    set.profiles.push_back(std::move(profile));
  }
  set.open_chains = open_chains(graph);
  return set;
}

// The profiles of the last few sketches asked about. A rebuild runs every feature that reads a
// sketch against the same unchanged sketch, and finding them costs more than the comparison.
constexpr std::size_t kRecentSketches = 4;

struct RecentProfiles {
  Sketch sketch;
  ProfileSet profiles;
};

}  // namespace

ProfileSet sketch_profiles(const Sketch& sketch) {
  thread_local std::deque<RecentProfiles> recent;
  for (auto entry = recent.begin(); entry != recent.end(); ++entry) {
    if (entry->sketch != sketch) continue;
    ProfileSet found = entry->profiles;
    if (entry != recent.begin()) std::rotate(recent.begin(), entry, std::next(entry));
    return found;
  }
  ProfileSet found = find_profiles(sketch);
  recent.push_front({sketch, found});
  if (recent.size() > kRecentSketches) recent.pop_back();
  return found;
}

void remember_profiles(Sketch& sketch) {
  for (const Profile& profile : sketch_profiles(sketch).profiles) sketch.remember_profile_number(profile.curve_ids);
}

bool curve_is_closed(const SketchCurve& curve) {
  switch (curve.kind) {
    case CurveKind::circle:
    case CurveKind::ellipse: return true;
    case CurveKind::arc:
      return curve.params.size() > 4 && arc_is_full_turn(ArcView{curve}.start_angle(), ArcView{curve}.end_angle());
    case CurveKind::spline: {
      const Vec2 a = curve_end_point(curve, PointSelector::start);
      const Vec2 b = curve_end_point(curve, PointSelector::end);
      return std::hypot(b.x - a.x, b.y - a.y) <= tolerance::kLinear;
    }
    default: return false;
  }
}

std::string profile_id_text(const Sketch& sketch, std::uint64_t profile) {
  return doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::profile, sketch.number, profile));
}

}  // namespace kelvo::sketch
