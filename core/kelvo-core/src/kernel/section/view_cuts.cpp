/*
 * Builds the drawing views that cut into bodies: section, broken, break-out and detail. They share
 * one path: check the numbers, resolve the bodies, measure their extent in the view's frame, build
 * cutting solids, run the booleans body by body, then project the remaining pieces together and
 * sort special lines out of the drawn lists. An error stops a view and gives an empty one, while a
 * boolean that fails costs just its piece and is counted in `skipped`. Window circles and break
 * lines can be picked out only after the projection has filled the lists.
 */
#include "kernel/view_cuts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <Geom2d_Curve.hxx>
#include <Standard_Failure.hxx>

#include "boolean/cutting_tools.hpp"
#include "curves/curves.hpp"
#include "kernel/combine.hpp"
#include "kernel/hidden_lines.hpp"
#include "kernel/motion.hpp"
#include "kernel/plane_sections.hpp"
#include "section/view_cut_steps.hpp"
#include "loft/section_placement.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kBreakOrder{"kernel.break_must_greater",
                                      "A break's `to` must be greater than its `from`"};
constexpr MessageTemplate kBreakGap{"kernel.break_gap_must_greater_zero",
                                    "A break's gap must be greater than zero"};
constexpr MessageTemplate kBreakOutRadius{"kernel.break_out_radius_must_greater_zero",
                                          "A break-out's radius must be greater than zero"};
constexpr MessageTemplate kBreakOutDepth{"kernel.break_out_depth_must_greater_zero",
                                         "A break-out's depth must be greater than zero"};
constexpr MessageTemplate kDetailRadius{"kernel.detail_window_radius_must_greater_zero",
                                        "A detail window's radius must be greater than zero"};
constexpr MessageTemplate kParentBreakOut{
    "kernel.break_out_radius_depth_must_both",
    "A break-out's radius and depth must both be greater than zero"};

// Where extents_in_frame puts each range: heights along the normal, then u, then v.
constexpr std::size_t kLowest = 0;
constexpr std::size_t kHighest = 1;
// Index of the low end, with the high end next to it: extent[kU + 1] is the greatest u, extent[kV
// + 1] the greatest v.
constexpr std::size_t kU = 2;
constexpr std::size_t kV = 4;

// A projected line belongs to a break when both its ends lie this close to the break's position.
constexpr double kBreakLineMatch = 1e-6;
// A projected curve is an edge of a detail window's wall when every point of it lies this close
// to the window's circle, plus this much of the radius: the hidden-line pass hands such an edge
// back as a spline fitted to the wall's intersection with a face.
constexpr double kWindowWallMatch = 1e-4;
constexpr double kWindowWallShare = 1e-5;
// Points a spline is tried at, ends included.
constexpr int kWindowWallSamples = 17;

// NaN and infinity are both refused.
bool positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

// The bodies present, in order; false with the refusal of the first that holds no geometry.
bool resolve_view_bodies(const std::vector<const Solid*>& bodies,
                         std::vector<const Solid*>& resolved, KernelError& error) {
  for (const Solid* body : bodies) {
    // Later indices follow the resolved list, which is shorter than `bodies` when an entry is
    // null. The pointers still refer to the caller's solids.
    if (body == nullptr) continue;
    if (resolve_sub_shape(*body, SubShapeRef{}, "that", error).IsNull()) return false;
    resolved.push_back(body);
  }
  return true;
}

// The pointers hold only while `pieces` is neither changed nor destroyed, so they are taken once
// the list is finished.
std::vector<const Solid*> pointers_to(const std::vector<Solid>& pieces) {
  std::vector<const Solid*> pointers;
  pointers.reserve(pieces.size());
  for (const Solid& piece : pieces) pointers.push_back(&piece);
  return pointers;
}

// Appends the curves where the plane cuts the piece; false when it cannot be cut.
bool add_sections(const Solid& piece, const PlaneFrame& plane, std::vector<Curve2d>& sections,
                  KernelError& error) {
  std::vector<Curve2d> curves = section_of(piece, plane, error);
  // `error` decides, not the size of the result: a plane that misses the piece gives no curves and
  // is no failure. The curves are in the coordinates of `plane`, which need not be those of the
  // view.
  if (error.reports_failure()) return false;
  sections.insert(sections.end(), std::make_move_iterator(curves.begin()),
                  std::make_move_iterator(curves.end()));
  return true;
}

// The pieces drawn into the view's first three lists; false when the projection refuses.
bool draw(const std::vector<const Solid*>& pieces, const PlaneFrame& frame, ViewProjection& view,
          KernelError& error) {
  // All pieces go through one projection, so that one can hide another. `view` is written only
  // when it succeeds.
  ViewCurves curves = project_hidden_lines(pieces, frame, error);
  if (error.reports_failure()) return false;
  view.visible = std::move(curves.visible);
  view.hidden = std::move(curves.hidden);
  view.tangent = std::move(curves.tangent);
  return true;
}

// The block that takes away the material on the section plane's normal side; none without a
// plane or without material there.
std::optional<Solid> section_tool(const std::vector<const Solid*>& bodies,
                                  const std::optional<PlaneFrame>& plane, KernelError& error) {
  // No tool comes back for a missing plane, for no material in front and for a failed build alike;
  // callers check `error` to single out the last.
  if (!plane) return std::nullopt;
  return covering_block(extents_in_frame(bodies, *plane), *plane, error);
}

// The frame's plane lifted along its normal to the height.
PlaneFrame raised(const PlaneFrame& frame, double height) {
  // The axes stay the same, so u and v read alike on both planes. The height is a true distance
  // only for a unit normal: origin (0,0,2), normal (0,0,1) and height 5 give (0,0,7).
  PlaneFrame lifted = frame;
  for (std::size_t i = 0; i < 3; ++i) lifted.origin[i] += frame.normal[i] * height;
  return lifted;
}

void take_window_circles(ViewProjection& view, const BreakOut& break_out) {
  // Looks for the edge of the break-out's wall, which appears as a circle in the view, and gathers
  // it in `breakout_boundary`.
  for (std::vector<Curve2d>* curves : {&view.visible, &view.hidden}) {
    take_circles_centred_at(*curves, break_out.center_u, break_out.center_v, break_out.radius,
                            view.breakout_boundary);
  }
}

// Whether the curve runs along the window's circle all the way: an edge the window's wall left
// where it cut a face, which the line of sight, running along the wall, sees edge-on.
bool along_window(const Curve2d& curve, double cu, double cv, double radius) {
  // The share grows with the window: a radius of 50 gives 1e-4 + 5e-4 = 6e-4.
  const double tolerance = kWindowWallMatch + kWindowWallShare * radius;
  const auto on = [&](double x, double y) { return std::fabs(std::hypot(x - cu, y - cv) - radius) <= tolerance; };
  switch (curve.kind) {
    case Curve2dKind::circle:
    case Curve2dKind::arc:
      // Centre and radius settle it, so an arc counts however short it is.
      return std::hypot(curve.center.x - cu, curve.center.y - cv) <= tolerance &&
             std::fabs(curve.radius - radius) <= tolerance;
    case Curve2dKind::line:
      // The midpoint rules out chords, whose ends also lie on the circle. With radius 10 the
      // tolerance is 2e-4, so a line between two points of the circle passes only up to a length
      // of about 0.126.
      return on(curve.start.x, curve.start.y) && on(curve.end.x, curve.end.y) &&
             on((curve.start.x + curve.end.x) / 2.0, (curve.start.y + curve.end.y) / 2.0);
    case Curve2dKind::ellipse:
      return false;
    case Curve2dKind::spline:
      break;
  }
  try {
    const Handle(Geom2d_Curve) geometry = spline_to_geom2d(curve);
    if (geometry.IsNull()) return false;
    const double first = geometry->FirstParameter();
    const double last = geometry->LastParameter();
    // An unbounded range would make the sample parameters below meaningless.
    if (!std::isfinite(first) || !std::isfinite(last)) return false;
    for (int i = 0; i < kWindowWallSamples; ++i) {
      // 17 samples make 16 equal steps in the parameter, with i = 0 at the first end and i = 16 at
      // the last.
      const gp_Pnt2d p = geometry->Value(first + (last - first) * i / (kWindowWallSamples - 1));
      if (!on(p.X(), p.Y())) return false;
    }
    return true;
  } catch (const Standard_Failure&) {
    // A spline that cannot be evaluated stays in the drawing; no error is raised for it.
    return false;
  }
}

// Takes the window wall's edges out of the view's drawn lists and bounds it with the window.
void bound_by_window(ViewProjection& view, double cu, double cv, double radius) {
  for (std::vector<Curve2d>* curves : {&view.visible, &view.hidden, &view.tangent}) {
    // The matching curves are discarded, not collected: the one full circle added below stands for
    // all of them.
    std::erase_if(*curves, [&](const Curve2d& curve) { return along_window(curve, cu, cv, radius); });
  }
  Curve2d circle;
  circle.kind = Curve2dKind::circle;
  circle.center = {cu, cv};
  circle.radius = radius;
  view.window_boundary.push_back(circle);
}

// One break position and the line it has gathered so far.
struct BreakLineRun {
  // Position along the break axis as drawn, after the far end has been moved in.
  double at = 0.0;
  std::optional<BreakLine> line;
};

// Takes out of `curves` every straight line that lies along a break position (the first position
// first), widening that break's line to span its ends.
void take_break_lines(std::vector<Curve2d>& curves, bool along_v,
                      std::array<BreakLineRun, 2>& runs) {
  std::vector<Curve2d> kept;
  kept.reserve(curves.size());
  for (Curve2d& curve : curves) {
    BreakLineRun* run = nullptr;
    if (curve.kind == Curve2dKind::line) {
      // b is the coordinate along the break axis, c further down the one across it. With along_v
      // the break axis is v, so b is y and c is x.
      const double b0 = along_v ? curve.start.y : curve.start.x;
      const double b1 = along_v ? curve.end.y : curve.end.x;
      for (BreakLineRun& candidate : runs) {
        // Both ends must match: with a position of 10, a line from 10 to 25 merely starts there
        // and stays in the drawing.
        if (std::fabs(b0 - candidate.at) <= kBreakLineMatch &&
            std::fabs(b1 - candidate.at) <= kBreakLineMatch) {
          run = &candidate;
          break;
        }
      }
    }
    if (run == nullptr) {
      kept.push_back(std::move(curve));
      continue;
    }
    const double c0 = along_v ? curve.start.x : curve.start.y;
    const double c1 = along_v ? curve.end.x : curve.end.y;
    const double lo = std::min(c0, c1);
    const double hi = std::max(c0, c1);
    // The line grows to cover all it has gathered, gaps included: spans 2 to 5 and 4 to 9 become 2
    // to 9, and so would 2 to 3 and 8 to 9.
    if (run->line) {
      run->line->lo = std::min(run->line->lo, lo);
      run->line->hi = std::max(run->line->hi, hi);
    } else {
      run->line = BreakLine{run->at, lo, hi};
    }
  }
  // Curves that were kept have been moved out of the old list, so it must be replaced whole.
  curves = std::move(kept);
}

}  // namespace

ViewProjection section_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                            KernelError& error) {
  std::vector<const Solid*> resolved;
  if (!resolve_view_bodies(bodies, resolved, error) || resolved.empty()) return {};
  ViewProjection view;
  for (const Solid* body : resolved) {
    // Taken from the whole bodies, before the cutter removes what lies in front of the plane.
    if (!add_sections(*body, frame, view.sections, error)) return {};
  }
  const std::optional<Solid> cutter =
      covering_block(extents_in_frame(resolved, frame), frame, error);
  // Must come before the test for a missing cutter: a failed build would otherwise look like a
  // plane with nothing in front of it.
  if (error.reports_failure()) return {};
  // Nothing lies on the normal side, so the bodies are drawn whole.
  if (!cutter) {
    if (!draw(resolved, frame, view, error)) return {};
    view.count = resolved.size();
    return view;
  }
  PieceBooleans booleans;
  std::vector<Solid> pieces;
  for (const Solid* body : resolved) {
    // A body wholly in front leaves no piece and is not counted as failed. Of three bodies, one in
    // front, one whose cut fails and one cut well, `count` is 1 and `skipped` is 1.
    if (std::optional<Solid> piece = booleans.run(*body, *cutter, combine_cut)) {
      pieces.push_back(std::move(*piece));
    }
  }
  if (!draw(pointers_to(pieces), frame, view, error)) return {};
  view.count = pieces.size();
  view.skipped = booleans.failed();
  return view;
}

ViewProjection broken_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                           bool along_v, double from, double to, double gap,
                           const std::optional<PlaneFrame>& section_plane, KernelError& error) {
  // Stated as what must hold and then negated, so that NaN is refused along with equal or reversed
  // positions.
  if (!(std::isfinite(from) && std::isfinite(to) && from < to)) {
    error.set(kBreakOrder);
    return {};
  }
  if (!positive_finite(gap)) {
    error.set(kBreakGap);
    return {};
  }
  std::vector<const Solid*> resolved;
  if (!resolve_view_bodies(bodies, resolved, error) || resolved.empty()) return {};
  const std::array<double, 6> extent = extents_in_frame(resolved, frame);
  // At least 1 and larger than the drawn size in either direction, so the blocks reach well past
  // the bodies. For u from 0 to 40 and v from 0 to 20 it is 61, and a break along u gets blocks
  // from -61 to 81 across.
  const double margin = (extent[kU + 1] - extent[kU]) + 1.0 + (extent[kV + 1] - extent[kV]);
  const std::size_t along = along_v ? kV : kU;
  const std::size_t across = along_v ? kU : kV;
  // The part of everything lying between the two positions along the break axis.
  const auto block = [&](double low, double high) {
    const double across_low = extent[across] - margin;
    const double across_high = extent[across + 1] + margin;
    return along_v ? band_prism(extent[kLowest], extent[kHighest], frame, across_low, across_high,
                                low, high, error)
                   : band_prism(extent[kLowest], extent[kHighest], frame, low, high, across_low,
                                across_high, error);
  };
  // One block ends at `from` and the other starts at `to`; the material between them is in neither
  // and so drops out.
  const std::optional<Solid> before = block(extent[along] - margin, from);
  if (error.reports_failure()) return {};
  const std::optional<Solid> after = block(to, extent[along + 1] + margin);
  if (error.reports_failure()) return {};
  const std::optional<Solid> tool = section_tool(resolved, section_plane, error);
  if (error.reports_failure()) return {};
  // Brings the far end back until just the gap remains. With from 10, to 90 and gap 5 the shift is
  // -75, and material at 90 lands on 15. A gap wider than the break moves it outwards: 10, 12 and
  // 5 give +3, again landing on 15.
  const Vec3 closing = scale3(along_v ? frame.y_axis : frame.x_axis, -(to - from - gap));

  ViewProjection view;
  PieceBooleans booleans;
  std::vector<Solid> pieces;
  for (const Solid* body : resolved) {
    std::optional<Solid> behind;
    if (tool) {
      behind = booleans.run(*body, *tool, combine_cut);
      // Either the body lay wholly in front of the section plane or its cut failed; it has no ends
      // to show in both cases.
      if (!behind) continue;
    }
    // Without a tool the body is used as it is. The reference may point into `behind`, which must
    // live until both ends are made.
    const Solid& whole = behind ? *behind : *body;
    bool kept_a_piece = false;
    for (const std::optional<Solid>* end : {&before, &after}) {
      if (!*end) continue;
      std::optional<Solid> piece = booleans.run(whole, **end, combine_common);
      if (!piece) continue;
      // Compares addresses to tell which end this is, since only the far one moves.
      if (end == &after) {
        piece = translate_body(*piece, closing, error);
        if (error.reports_failure()) return {};
      }
      // Sectioned after the move, so that the curves come from the piece where it is drawn.
      if (section_plane && !add_sections(*piece, *section_plane, view.sections, error)) return {};
      pieces.push_back(std::move(*piece));
      kept_a_piece = true;
    }
    // Counts bodies, not pieces: one body can leave a piece at both ends.
    if (kept_a_piece) ++view.count;
  }
  if (!draw(pointers_to(pieces), frame, view, error)) return {};
  // The far end has moved, so its cut face is drawn at from + gap and no longer at `to`: 10 and 15
  // in the example above.
  std::array<BreakLineRun, 2> runs{BreakLineRun{from, {}}, BreakLineRun{from + gap, {}}};
  // The same runs go through both lists, so visible and hidden stretches at one position join into
  // a single line.
  take_break_lines(view.visible, along_v, runs);
  take_break_lines(view.hidden, along_v, runs);
  for (const BreakLineRun& run : runs) {
    if (run.line) view.break_lines.push_back(*run.line);
  }
  view.skipped = booleans.failed();
  return view;
}

ViewProjection break_out_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                              const BreakOut& break_out, KernelError& error) {
  if (!positive_finite(break_out.radius)) {
    error.set(kBreakOutRadius);
    return {};
  }
  if (!positive_finite(break_out.depth)) {
    error.set(kBreakOutDepth);
    return {};
  }
  std::vector<const Solid*> resolved;
  if (!resolve_view_bodies(bodies, resolved, error) || resolved.empty()) return {};
  const std::array<double, 6> extent = extents_in_frame(resolved, frame);
  PieceBooleans booleans;
  const std::optional<BreakOutHits> hits =
      break_out_hits(resolved, frame, break_out, extent, booleans, error);
  if (!hits) return {};
  ViewProjection view;
  // No piece was found inside the window, so there is no floor and the bodies are drawn uncut.
  // Failed booleans are still reported, as one of them may be why nothing was found.
  if (!hits->floor_height) {
    if (!draw(resolved, frame, view, error)) return {};
    view.count = resolved.size();
    view.skipped = booleans.failed();
    return view;
  }
  const double floor_height = *hits->floor_height;
  const PlaneFrame floor = raised(frame, floor_height);
  const Solid window = break_out_window(frame, break_out, floor_height, extent, error);
  if (window.empty()) return {};
  std::vector<Solid> pieces;
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    const BreakOutHit& hit = hits->bodies[i];
    // Uses the piece inside the window, not the body, which keeps the floor's curves within the
    // window. hits->bodies has one entry per resolved body, so i serves both.
    if (hit.hit() && !add_sections(*hit.piece, floor, view.sections, error)) return {};
    // Runs for bodies without a hit as well. A body whose booleans fail here and in the first
    // stage adds 2 to `skipped`, which counts booleans and not bodies.
    if (std::optional<Solid> piece = cut_break_out(*resolved[i], window, booleans)) {
      pieces.push_back(std::move(*piece));
    }
  }
  if (!draw(pointers_to(pieces), frame, view, error)) return {};
  view.count = pieces.size();
  take_window_circles(view, break_out);
  view.floor_height = floor_height;
  view.skipped = booleans.failed();
  return view;
}

ViewProjection detail_view(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                           double center_u, double center_v, double radius,
                           const std::optional<PlaneFrame>& section_plane,
                           const BreakOut& parent_break_out, KernelError& error) {
  if (!positive_finite(radius)) {
    error.set(kDetailRadius);
    return {};
  }
  // The parent's numbers are checked only when it is present; otherwise they are not read.
  if (parent_break_out.present &&
      !(positive_finite(parent_break_out.radius) && positive_finite(parent_break_out.depth))) {
    error.set(kParentBreakOut);
    return {};
  }
  std::vector<const Solid*> resolved;
  if (!resolve_view_bodies(bodies, resolved, error) || resolved.empty()) return {};
  const std::array<double, 6> extent = extents_in_frame(resolved, frame);
  const Solid detail_window = window_prism(frame, center_u, center_v, radius,
                                           extent[kLowest] - 1.0, extent[kHighest] + 1.0, error);
  if (detail_window.empty()) return {};
  const std::optional<Solid> tool = section_tool(resolved, section_plane, error);
  if (error.reports_failure()) return {};
  PieceBooleans booleans;
  std::optional<BreakOutHits> hits;
  std::optional<PlaneFrame> floor;
  Solid break_out_cut;
  if (parent_break_out.present) {
    hits = break_out_hits(resolved, frame, parent_break_out, extent, booleans, error);
    if (!hits) return {};
    // `floor` and break_out_cut are set together, and the loop below tests `floor` for both. When
    // the parent's window meets no material they stay empty and the bodies are used uncut.
    if (hits->floor_height) {
      floor = raised(frame, *hits->floor_height);
      break_out_cut =
          break_out_window(frame, parent_break_out, *hits->floor_height, extent, error);
      if (break_out_cut.empty()) return {};
    }
  }

  ViewProjection view;
  std::vector<Solid> pieces;
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    std::optional<Solid> opened;
    if (floor) {
      const BreakOutHit& hit = hits->bodies[i];
      if (hit.hit()) {
        // The floor's curves are limited to what both windows hold, by meeting the break-out piece
        // with the detail window before sectioning it.
        const std::optional<Solid> shown = booleans.run(*hit.piece, detail_window, combine_common);
        if (shown && !add_sections(*shown, *floor, view.sections, error)) return {};
      }
      opened = cut_break_out(*resolved[i], break_out_cut, booleans);
      // Nothing of this body is left after the break-out, so it has no detail either.
      if (!opened) continue;
    }
    const Solid& body = opened ? *opened : *resolved[i];
    std::optional<Solid> detail = booleans.run(body, detail_window, combine_common);
    if (!detail) continue;
    if (section_plane) {
      // Sectioned before the tool cuts, and also when there is no tool because nothing lies in
      // front of the plane.
      if (!add_sections(*detail, *section_plane, view.sections, error)) return {};
      if (tool) {
        detail = booleans.run(*detail, *tool, combine_cut);
        // The block took the whole piece or the cut failed; the section curves already added stay
        // in the view.
        if (!detail) continue;
      }
    }
    pieces.push_back(std::move(*detail));
  }
  if (!draw(pointers_to(pieces), frame, view, error)) return {};
  view.count = pieces.size();
  // Has to run before bound_by_window: if both windows share a circle, that call would discard the
  // break-out's edges before they could be collected.
  if (floor) take_window_circles(view, parent_break_out);
  // The window's circle is added even when no piece is left to draw.
  bound_by_window(view, center_u, center_v, radius);
  view.skipped = booleans.failed();
  return view;
}

}  // namespace kelvo::kernel
