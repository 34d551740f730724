#include "drawing/thread_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "kernel/thread.hpp"

namespace kelvo::drawing {
namespace thread_drawing_detail {

constexpr double kTurn = 2.0 * std::numbers::pi;
// A view sees an axis end-on or square to it within this much of its normal's component.
constexpr double kSquare = 1e-6;
// A curve the view draws is the crest's when it lies this near it, mm: the crest's own edges and
// outlines, which the projection writes exactly.
constexpr double kOnCrest = 1e-3;
// Stretches of a crest line nearer than this along it are one, mm.
constexpr double kJoined = 1e-3;

Vec2 on_paper(const ViewBasis& basis, const Vec3& p) {
  const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
  return {at.u, at.v};
}

// A point of the picture as drawn back in the whole, unbroken picture the threads are placed in.
Vec2 unbroken(const PictureFit& fit, Vec2 p) {
  if (!fit.cut) return p;
  double& along = fit.cut->axis ? p.y : p.x;
  along = break_to_model(*fit.cut, along);
  return p;
}

enum class Seen : std::uint8_t { none, hidden, visible };

struct Stretch {
  double from = 0.0;
  double to = 0.0;
};

// The stretches, each widened into any it meets.
std::vector<Stretch> joined(std::vector<Stretch> stretches) {
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  std::vector<Stretch> out;
  for (const Stretch& s : stretches) {
    if (!out.empty() && s.from <= out.back().to + kJoined) {
      out.back().to = std::max(out.back().to, s.to);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// What of `hidden` no stretch of `seen` covers.
std::vector<Stretch> uncovered(const std::vector<Stretch>& hidden, const std::vector<Stretch>& seen) {
  std::vector<Stretch> out;
  for (Stretch left : hidden) {
    for (const Stretch& cover : seen) {
      if (cover.to <= left.from || cover.from >= left.to) continue;
      if (cover.from > left.from + kJoined) out.push_back({left.from, cover.from});
      left.from = std::max(left.from, cover.to);
      if (left.from >= left.to) break;
    }
    if (left.to > left.from + kJoined) out.push_back(left);
  }
  return out;
}

// A crest seen end-on: the circle of its wall among the curves of one list, about `centre`.
bool draws_circle(const std::vector<kernel::Curve2d>& curves, const PictureFit& fit, Vec2 centre, double radius) {
  return std::any_of(curves.begin(), curves.end(), [&](const kernel::Curve2d& curve) {
    if (curve.kind != kernel::Curve2dKind::circle && curve.kind != kernel::Curve2dKind::arc) return false;
    return std::abs(curve.radius - radius) <= kOnCrest && length2(sub2(unbroken(fit, curve.center), centre)) <= kOnCrest;
  });
}

// A crest seen from the side: the stretches along its axis (from `c0` along unit `a`, `length`
// long) where one list draws the line of its wall `offset` across it.
std::vector<Stretch> crest_stretches(const std::vector<kernel::Curve2d>& curves, const PictureFit& fit, Vec2 c0,
                                     Vec2 a, double length, double offset) {
  const Vec2 n{-a.y, a.x};
  std::vector<Stretch> found;
  for (const kernel::Curve2d& curve : curves) {
    if (curve.kind != kernel::Curve2dKind::line) continue;
    const Vec2 p = sub2(unbroken(fit, curve.start), c0);
    const Vec2 q = sub2(unbroken(fit, curve.end), c0);
    if (std::abs(dot2(p, n) - offset) > kOnCrest || std::abs(dot2(q, n) - offset) > kOnCrest) continue;
    const double from = std::max(std::min(dot2(p, a), dot2(q, a)), 0.0);
    const double to = std::min(std::max(dot2(p, a), dot2(q, a)), length);
    if (to > from + kJoined) found.push_back({from, to});
  }
  return found;
}

// The part of a segment inside the detail's window, if any.
std::optional<std::pair<Vec2, Vec2>> in_window(const PictureFit& fit, Vec2 p, Vec2 q) {
  if (!fit.window) return std::make_pair(p, q);
  const Vec2 w{fit.window->x, fit.window->y};
  const double r = fit.window->radius;
  const Vec2 d = sub2(q, p), f = sub2(p, w);
  const double aa = dot2(d, d), bb = 2.0 * dot2(f, d), cc = dot2(f, f) - r * r;
  const double disc = bb * bb - 4.0 * aa * cc;
  if (!(aa > 0.0) || disc <= 0.0) return std::nullopt;
  const double t0 = std::max((-bb - std::sqrt(disc)) / (2.0 * aa), 0.0);
  const double t1 = std::min((-bb + std::sqrt(disc)) / (2.0 * aa), 1.0);
  if (t1 <= t0) return std::nullopt;
  return std::make_pair(add2(p, scale2(d, t0)), add2(p, scale2(d, t1)));
}

// The arc from `from` to `to` (radians, counter-clockwise) of the circle about `centre`, as much of
// it as lies inside the detail's window: none, the arc, or its pieces.
std::vector<std::pair<double, double>> arc_in_window(const PictureFit& fit, Vec2 centre, double radius, double from,
                                                     double to) {
  if (!fit.window) return {{from, to}};
  const Vec2 w{fit.window->x, fit.window->y};
  const double big = fit.window->radius;
  const double d = length2(sub2(w, centre));
  if (d + radius <= big) return {{from, to}};
  if (d >= radius + big || d + big <= radius) return {};
  const double towards = std::atan2(w.y - centre.y, w.x - centre.x);
  const double half = std::acos(std::clamp((radius * radius + d * d - big * big) / (2.0 * radius * d), -1.0, 1.0));
  // The window's span, moved a whole turn at a time to overlap the arc where it can.
  std::vector<std::pair<double, double>> pieces;
  for (const double shift : {-kTurn, 0.0, kTurn}) {
    const double lo = std::max(from, towards - half + shift), hi = std::min(to, towards + half + shift);
    if (hi > lo) pieces.emplace_back(lo, hi);
  }
  return pieces;
}

void add_line(const PictureFit& fit, Vec2 p, Vec2 q, ThreadStroke stroke, std::vector<ThreadStroke>& out) {
  const std::optional<std::pair<Vec2, Vec2>> kept = in_window(fit, p, q);
  if (!kept) return;
  stroke.curve = line_geometry(fitted_point(fit, kept->first), fitted_point(fit, kept->second));
  out.push_back(std::move(stroke));
}

// The thread seen along its axis: its root's circle, a quarter left open at the upper right by ISO.
void end_on(const DrawnThread& thread, Vec2 centre, Seen seen, CalloutStyle style, const PictureFit& fit,
            std::vector<ThreadStroke>& out) {
  const bool asme = style == CalloutStyle::asme;
  const double from = asme ? 0.0 : kTurn / 4.0;
  for (const auto& [lo, hi] : arc_in_window(fit, centre, thread.root, from, kTurn)) {
    ThreadStroke stroke;
    stroke.dashed = asme || seen == Seen::hidden;
    stroke.hidden = seen == Seen::hidden;
    const Vec2 at = fitted_point(fit, centre);
    stroke.curve = arc_geometry(at, thread.root, lo, hi, true);
    if (hi - lo >= kTurn) {
      stroke.curve = {};
      stroke.curve.kind = kernel::Curve2dKind::circle;
      stroke.curve.center = at;
      stroke.curve.radius = thread.root;
    }
    out.push_back(std::move(stroke));
  }
}

// The thread seen from the side: a root line beside each stretch of crest line drawn, and a line
// across each end where it stops, seen as the crest's stretch reaching it is.
void side_on(const DrawnThread& thread, Vec2 c0, Vec2 a, double length, const DrawnCurves& drawn, CalloutStyle style,
             const PictureFit& fit, std::vector<ThreadStroke>& out) {
  const Vec2 n{-a.y, a.x};
  std::vector<Stretch> seen_at[2], hidden_at[2];
  for (int side = 0; side < 2; ++side) {
    const double offset = side == 0 ? thread.crest : -thread.crest;
    std::vector<Stretch> seen = crest_stretches(drawn.visible, fit, c0, a, length, offset);
    const std::vector<Stretch> cut = crest_stretches(drawn.cut, fit, c0, a, length, offset);
    seen.insert(seen.end(), cut.begin(), cut.end());
    seen_at[side] = joined(std::move(seen));
    hidden_at[side] = uncovered(joined(crest_stretches(drawn.hidden, fit, c0, a, length, offset)), seen_at[side]);
    const Vec2 root = scale2(n, side == 0 ? thread.root : -thread.root);
    for (const bool hidden : {false, true}) {
      for (const Stretch& s : hidden ? hidden_at[side] : seen_at[side]) {
        ThreadStroke stroke;
        stroke.dashed = hidden || style == CalloutStyle::asme;
        stroke.hidden = hidden;
        add_line(fit, add2(add2(c0, scale2(a, s.from)), root), add2(add2(c0, scale2(a, s.to)), root), stroke, out);
      }
    }
  }
  const double across = thread.internal ? thread.root : thread.crest;
  for (const auto& [stops, at] : {std::pair{thread.start_stops, 0.0}, std::pair{thread.end_stops, length}}) {
    if (!stops) continue;
    const auto reaches = [&](const std::vector<Stretch>* lists) {
      for (int side = 0; side < 2; ++side) {
        for (const Stretch& s : lists[side]) {
          if (s.from <= at + kJoined && s.to >= at - kJoined) return true;
        }
      }
      return false;
    };
    const Seen seen = reaches(seen_at) ? Seen::visible : reaches(hidden_at) ? Seen::hidden : Seen::none;
    if (seen == Seen::none) continue;
    ThreadStroke stroke;
    stroke.thread_end = true;
    stroke.hidden = seen == Seen::hidden;
    stroke.dashed = stroke.hidden;
    const Vec2 middle = add2(c0, scale2(a, at));
    add_line(fit, sub2(middle, scale2(n, across)), add2(middle, scale2(n, across)), stroke, out);
  }
}

}  // namespace thread_drawing_detail

using namespace thread_drawing_detail;

std::vector<DrawnThread> drawn_threads(const ViewBodyHoles& held) {
  std::vector<DrawnThread> threads;
  for (const feature::BodyHole& hole : held.holes) {
    if (!hole.thread) continue;
    DrawnThread& drawn = threads.emplace_back();
    drawn.start = add3(hole.entry, scale3(hole.direction, hole.wall_from));
    drawn.end = add3(hole.entry, scale3(hole.direction, hole.measured.depth));
    drawn.crest = hole.measured.diameter / 2.0;
    drawn.root = hole.thread->size.nominal / 2.0;
    drawn.internal = true;
    drawn.end_stops = !hole.through;
  }
  for (const feature::ThreadedWall& wall : held.threaded_walls) {
    DrawnThread& drawn = threads.emplace_back();
    drawn.start = wall.start;
    drawn.end = wall.end;
    drawn.crest = wall.diameter / 2.0;
    drawn.root = wall.internal ? wall.size.nominal / 2.0 : drawn.crest - kernel::thread_form_depth(wall.size.pitch);
    drawn.internal = wall.internal;
    drawn.start_stops = !wall.start_open;
    drawn.end_stops = !wall.end_open;
  }
  return threads;
}

std::vector<ThreadStroke> thread_strokes(const std::vector<DrawnThread>& threads, const ViewBasis& basis,
                                         const PictureFit& fit, const DrawnCurves& drawn, CalloutStyle style) {
  std::vector<ThreadStroke> strokes;
  for (const DrawnThread& thread : threads) {
    const Vec3 run = sub3(thread.end, thread.start);
    const double length3 = std::sqrt(dot3(run, run));
    if (!(length3 > 0.0) || !(thread.root > 0.0) || !(thread.crest > 0.0)) continue;
    const double along = dot3(run, basis.normal) / length3;
    const Vec2 c0 = on_paper(basis, thread.start);
    if (std::abs(std::abs(along) - 1.0) <= kSquare) {
      const Seen seen = draws_circle(drawn.visible, fit, c0, thread.crest) || draws_circle(drawn.cut, fit, c0, thread.crest)
                            ? Seen::visible
                        : draws_circle(drawn.hidden, fit, c0, thread.crest) ? Seen::hidden
                                                                             : Seen::none;
      if (seen != Seen::none) end_on(thread, c0, seen, style, fit, strokes);
    } else if (std::abs(along) <= kSquare) {
      const Vec2 run2 = sub2(on_paper(basis, thread.end), c0);
      const double length = length2(run2);
      side_on(thread, c0, scale2(run2, 1.0 / length), length, drawn, style, fit, strokes);
    }
  }
  return strokes;
}

}  // namespace kelvo::drawing
