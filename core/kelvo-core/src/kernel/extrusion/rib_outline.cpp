/*
 * Computes the flat outline of a rib from its spine, working in plain 2-D coordinates on lines and
 * arcs. rib_band_outline drives the work: it vets the spine, offsets every curve to both sides,
 * has cut_rib_corners join the neighbours on each side, and strings the two sides and two caps
 * into one loop. Curves are stored with a direction flag, so the code reads ends through run_first
 * and run_last, in the order the spine is travelled, and not from the stored start and end.
 * rib_region wraps the same outline as a Region for callers that want the section without a solid.
 */
#include "extrusion/rib_outline.hpp"

#include <Geom_Plane.hxx>
#include <gp.hxx>

#include <cmath>
#include <limits>

#include "curves/boundary_wire.hpp"
#include "kernel/kernel.hpp"
#include "kernel/rib.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kRibEdgesNotFinite{"kernel.rib_wall_edges_must_both_finite",
                                             "A rib's wall edges must both be finite numbers"};
constexpr MessageTemplate kRibTooThin{
    "kernel.rib_must_least_mm_thick_outer",
    "A rib must be at least {minimum} mm thick, and its outer edge must sit outside its inner one"};
constexpr MessageTemplate kRibNotSymmetric{
    "kernel.rib_material_sits_symmetrically_about_spine",
    "A rib's material sits symmetrically about its spine, so its two wall edges must be equal and "
    "opposite — an open spine has no inside for a one-sided wall to be measured from"};
constexpr MessageTemplate kRibNoSpine{"kernel.rib_no_spine_thicken",
                                      "That rib has no spine to thicken"};
constexpr MessageTemplate kRibSpineNotExact{
    "kernel.rib_runs_along_spine_curve_parallel",
    "A rib runs along its spine curve's parallel, and an ellipse or spline has no exact parallel "
    "in its own family — redraw that spine with lines and arcs"};
constexpr MessageTemplate kSpineClosed{
    "kernel.spine_closes_itself_makes_profile_rather",
    "That spine closes on itself, which makes it a profile rather than a rib's spine — extrude it "
    "with a thin wall instead"};
constexpr MessageTemplate kRibConsumesSpine{
    "kernel.rib_thickness_consumes_spine_parallel_far",
    "That rib's thickness consumes its own spine — a parallel that far in has nothing left to run "
    "along"};
constexpr MessageTemplate kSpineTooSharp{
    "kernel.rib_spine_turns_too_sharply",
    "That spine turns too sharply for a rib that thick — the corner eats a whole curve on the "
    "inside of the turn. Make the rib thinner, lengthen the curves either side of that corner, or "
    "round the corner with an arc"};
constexpr MessageTemplate kCornerNotCut{
    "kernel.rib_corner_not_cut",
    "The geometry kernel could not cut the corner between two of that spine's curves"};
constexpr MessageTemplate kSpineDoublesBack{
    "kernel.rib_spine_doubles_back",
    "That spine doubles back on itself at one of its joints, so the rib's two walls never meet "
    "there and there is no corner to cut — redraw that run without the reversal, or rib the two "
    "halves separately"};

// One length serves as the least thickness, line length, arc radius and length left after a cut,
// and also as the tolerance for symmetry and for ends that already meet. Changing it moves all of
// these together.
constexpr double kRibSmallest = 1e-6;
constexpr double kRibTurn = 6.283185307179586;
// A relative tolerance: the intersection routines multiply it by the size of their own operands
// before comparing, so it is not a distance.
constexpr double kRibParallel = 1e-12;

Vec2 plus_scaled(const Vec2& a, const Vec2& d, double s) { return {a[0] + s * d[0], a[1] + s * d[1]}; }

Vec2 arc_point(const Curve2d& arc, double angle) {
  return {arc.center[0] + arc.radius * std::cos(angle), arc.center[1] + arc.radius * std::sin(angle)};
}

// The curve's stored start (true) or end, lines and arcs alike.
Vec2 stored_end(const Curve2d& curve, bool at_start) {
  if (curve.kind == Curve2dKind::arc) {
    return arc_point(curve, at_start ? curve.start_angle : curve.end_angle);
  }
  return at_start ? curve.start : curve.end;
}

// A curve with `forward` false is travelled from its stored end to its stored start, so its first
// point is the stored end.
Vec2 run_first(const Curve2d& curve) { return stored_end(curve, curve.forward); }
Vec2 run_last(const Curve2d& curve) { return stored_end(curve, !curve.forward); }

// A circle passes this test. As a spine it closes on itself, and offset_curve2d has no case for it
// either.
bool exact_parallel_kind(const Curve2d& curve) {
  return curve.kind != Curve2dKind::ellipse && curve.kind != Curve2dKind::spline;
}

Curve2d forward_line(const Vec2& from, const Vec2& to) {
  Curve2d line;
  line.kind = Curve2dKind::line;
  line.start = from;
  line.end = to;
  return line;
}

std::vector<Vec2> line_line_points(const Curve2d& a, const Curve2d& b) {
  const Vec2 d1 = sub2(a.end, a.start);
  const Vec2 d2 = sub2(b.end, b.start);
  const double l1 = length2(d1), l2 = length2(d2);
  const double cross = cross2(d1, d2);
  // The cross product equals l1 * l2 times the sine of the angle between the lines, so this
  // refuses lines that are parallel to within 1e-12 and keeps the division below away from zero.
  if (l1 == 0.0 || l2 == 0.0 || std::fabs(cross) <= kRibParallel * l1 * l2) return {};
  // The parameter may fall outside 0 to 1, which is how a line gets extended to a corner. A line
  // from (0, 0) to (2, 0) against one from (3, -1) to (3, 1) gives 6 / 4 = 1.5, hence the point
  // (3, 0).
  const double s = cross2(sub2(b.start, a.start), d2) / cross;
  return {plus_scaled(a.start, d1, s)};
}

std::vector<Vec2> circle_circle_points(const Curve2d& a, const Curve2d& b) {
  const Vec2 between = sub2(b.center, a.center);
  const double c = length2(between);
  // Circles with a common centre either coincide or never meet, so there is no single point to
  // offer, and the division by c would fail.
  if (c <= kRibSmallest) return {};
  const double r1 = a.radius, r2 = b.radius;
  // The distance from a's centre, along the line of centres, to the chord the circles share. Radii
  // 5 and 5 with centres 6 apart give m = 3, q = 16 and h = 4: the two points lie 4 either side of
  // the midpoint.
  const double m = (c * c + r1 * r1 - r2 * r2) / (2.0 * c);
  double q = r1 * r1 - m * m;
  if (q < 0.0) {
    // Rounding can push touching circles slightly below zero. Such a small negative counts as a
    // touch and yields the same point twice; a larger one means the circles do not meet.
    if (q < -kRibParallel * (m * m + r1 * r1 + 1.0)) return {};
    q = 0.0;
  }
  const Vec2 u{between[0] / c, between[1] / c};
  const double h = std::sqrt(q);
  const Vec2 foot = plus_scaled(a.center, u, m);
  const Vec2 side{-u[1], u[0]};
  return {plus_scaled(foot, side, h), plus_scaled(foot, side, -h)};
}

std::vector<Vec2> line_circle_points(const Curve2d& line, const Curve2d& circle) {
  const Vec2 p = line.start;
  const Vec2 d = sub2(line.end, line.start);
  const double dd = dot2(d, d);
  if (dd == 0.0) return {};
  const Vec2 f = sub2(p, circle.center);
  const double g = 2.0 * dot2(f, d);
  const double k = 4.0 * dd * (dot2(f, f) - circle.radius * circle.radius);
  // The discriminant for the line parameter t. A line from (0, 0) to (1, 0) and a circle of radius
  // 3 about (5, 0) give g = -10, k = 64 and a discriminant of 36, so t is 2 and 8.
  double disc = g * g - k;
  if (disc < 0.0) {
    if (disc < -kRibParallel * (std::fabs(k) + g * g + 1.0)) return {};
    disc = 0.0;
  }
  const double root = std::sqrt(disc);
  return {plus_scaled(p, d, (-g - root) / (2.0 * dd)), plus_scaled(p, d, (root - g) / (2.0 * dd))};
}

bool round_kind(const Curve2d& curve) {
  return curve.kind == Curve2dKind::arc || curve.kind == Curve2dKind::circle;
}

// A cut curve must still run the way it ran, and be at least 1e-6 long.
bool curve_survives_cut(const Curve2d& curve, const Vec2& chord_before) {
  if (curve.kind == Curve2dKind::arc) {
    const double sweep = curve.end_angle - curve.start_angle;
    // An arc that was cut away entirely has its start angle past its end angle. This reads
    // correctly only because move_curve_end stays on the nearest turn.
    return sweep > 0.0 && sweep * curve.radius >= kRibSmallest;
  }
  const Vec2 chord = sub2(run_last(curve), run_first(curve));
  // If the cuts pass each other, the line flips: a chord of (4, 0) that loses 3 at each end
  // becomes (-2, 0), and the dot product of -8 exposes it although the length is ample.
  return length2(chord) >= kRibSmallest && dot2(chord, chord_before) > 0.0;
}

// Reversed: the curves in the opposite order, each run the other way.
std::vector<Curve2d> reversed_run(const std::vector<Curve2d>& run) {
  std::vector<Curve2d> reversed(run.rbegin(), run.rend());
  for (Curve2d& curve : reversed) curve.forward = !curve.forward;
  return reversed;
}

}  // namespace

bool check_rib_edges(double inner, double outer, KernelError& error) {
  if (!std::isfinite(inner) || !std::isfinite(outer)) {
    error.set(kRibEdgesNotFinite);
    return false;
  }
  // Written as a negated comparison so that an outer edge inside the inner one fails as well as a
  // wall that is too thin.
  if (!(outer - inner >= kRibSmallest)) {
    error.set(kRibTooThin, {{"minimum", stream_number_text(kRibSmallest)}});
    return false;
  }
  if (!check_length(outer - inner, "rib_thickness", error)) return false;
  // Edges of -2 and 2 add up to 0 and pass; 0 and 4 do not. The outline code relies on this, as it
  // receives only the difference of the two and puts half on each side.
  if (std::fabs(inner + outer) > kRibSmallest) {
    error.set(kRibNotSymmetric);
    return false;
  }
  return true;
}

bool offset_curve2d(const Curve2d& curve, double distance, Curve2d& parallel) {
  const double d = curve.forward ? distance : -distance;
  Curve2d moved = curve;
  if (curve.kind == Curve2dKind::line) {
    const Vec2 along = sub2(curve.end, curve.start);
    const double length = length2(along);
    if (!(length >= kRibSmallest)) return false;
    const Vec2 left{-along[1] / length, along[0] / length};
    moved.start = plus_scaled(curve.start, left, d);
    moved.end = plus_scaled(curve.end, left, d);
  } else if (curve.kind == Curve2dKind::arc) {
    // A forward arc runs counter-clockwise, so its left is towards the centre: radius 10 offset by
    // 2 becomes 8, and the same arc reversed becomes 12. Centre and angles stay as they were.
    moved.radius = curve.radius - d;
    if (!(moved.radius >= kRibSmallest)) return false;
  } else {
    return false;
  }
  parallel = moved;
  return true;
}

std::vector<Vec2> curve_intersections(const Curve2d& a, const Curve2d& b) {
  if (a.kind == Curve2dKind::line && b.kind == Curve2dKind::line) return line_line_points(a, b);
  if (round_kind(a) && round_kind(b)) return circle_circle_points(a, b);
  if (a.kind == Curve2dKind::line && round_kind(b)) return line_circle_points(a, b);
  if (round_kind(a) && b.kind == Curve2dKind::line) return line_circle_points(b, a);
  return {};
}

bool move_curve_end(Curve2d& curve, bool first, const Vec2& point) {
  const bool stored_start = first == curve.forward;
  if (curve.kind == Curve2dKind::line) {
    (stored_start ? curve.start : curve.end) = point;
    return true;
  }
  if (curve.kind != Curve2dKind::arc) return false;
  double& angle = stored_start ? curve.start_angle : curve.end_angle;
  const double theta = std::atan2(point[1] - curve.center[1], point[0] - curve.center[0]);
  // atan2 answers within half a turn of zero, so whole turns are added until the angle is nearest
  // the old one: an old angle of 6.2 and a raw 0.1 give about 6.383. Without this, a slight
  // extension could look like an arc of negative sweep.
  angle = theta - std::round((theta - angle) / kRibTurn) * kRibTurn;
  return true;
}

bool cut_rib_corners(std::vector<Curve2d>& side, const std::vector<Curve2d>& spine,
                     KernelError& error) {
  std::vector<Vec2> chords;
  chords.reserve(side.size());
  // The directions are noted before any cut, as curve_survives_cut needs them to tell whether a
  // line has flipped.
  for (const Curve2d& curve : side) chords.push_back(sub2(run_last(curve), run_first(curve)));
  for (std::size_t j = 0; j + 1 < side.size(); ++j) {
    // Neighbours that run on smoothly already meet after offsetting. They have to be skipped,
    // because two collinear lines have no intersection and would be refused below as a spine that
    // doubles back.
    if (length2(sub2(run_last(side[j]), run_first(side[j + 1]))) <= kRibSmallest) continue;
    const Vec2 joint = run_last(spine[j]);
    const Vec2* chosen = nullptr;
    double nearest = std::numeric_limits<double>::infinity();
    const std::vector<Vec2> candidates = curve_intersections(side[j], side[j + 1]);
    for (const Vec2& candidate : candidates) {
      const double distance = length2(sub2(candidate, joint));
      if (std::isfinite(distance) && (chosen == nullptr || distance < nearest)) {
        chosen = &candidate;
        nearest = distance;
      }
    }
    // For a spine that runs right to (5, 0) and then straight back, with a width of 2, the left
    // parallels end at (5, 1) and resume at (5, -1). They are parallel, so no candidate exists.
    if (chosen == nullptr) {
      error.set(kSpineDoublesBack);
      return false;
    }
    if (!move_curve_end(side[j], false, *chosen) || !move_curve_end(side[j + 1], true, *chosen)) {
      error.set(kCornerNotCut);
      return false;
    }
  }
  // Checked only after every corner is cut, since an inner curve loses length at both of its ends.
  for (std::size_t i = 0; i < side.size(); ++i) {
    if (!curve_survives_cut(side[i], chords[i])) {
      error.set(kSpineTooSharp);
      return false;
    }
  }
  return true;
}

bool rib_band_outline(const std::vector<Curve2d>& spine, double width,
                      const Handle(Geom_Surface)& plane, std::vector<Curve2d>& outline,
                      KernelError& error) {
  if (spine.empty()) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kRibNoSpine);
    return false;
  }
  for (const Curve2d& curve : spine) {
    if (exact_parallel_kind(curve)) continue;
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kRibSpineNotExact);
    return false;
  }
  // The wire serves only to prove that the curves join up and to see whether they close; the
  // outline is computed from the spine curves themselves.
  const TopoDS_Wire wire = make_boundary_wire(spine, plane, error, nullptr);
  if (wire.IsNull()) return false;
  if (wire_is_closed(wire)) {
    error.set(kSpineClosed);
    return false;
  }
  std::vector<Curve2d> left(spine.size()), right(spine.size());
  for (std::size_t i = 0; i < spine.size(); ++i) {
    if (!offset_curve2d(spine[i], width / 2.0, left[i]) ||
        !offset_curve2d(spine[i], -width / 2.0, right[i])) {
      error.kind = KernelError::Kind::result_invalid;
      error.set(kRibConsumesSpine);
      return false;
    }
  }
  if (!cut_rib_corners(left, spine, error) || !cut_rib_corners(right, spine, error)) return false;
  // The caller's outline is left alone until every check has passed.
  outline.clear();
  outline.reserve(2 * spine.size() + 2);
  outline.insert(outline.end(), left.begin(), left.end());
  // For a spine from (0, 0) to (10, 0) and a width of 2, the loop runs along y = 1 to (10, 1),
  // down this cap to (10, -1), back along y = -1 and up the last cap to (0, 1).
  outline.push_back(forward_line(run_last(left.back()), run_last(right.back())));
  const std::vector<Curve2d> back = reversed_run(right);
  outline.insert(outline.end(), back.begin(), back.end());
  outline.push_back(forward_line(run_first(right.front()), run_first(left.front())));
  return true;
}

Region rib_region(const PlaneFrame& frame, const std::vector<Curve2d>& spine, double inner,
                  double outer, KernelError& error) {
  Region region;
  region.frame = frame;
  if (!check_rib_edges(inner, outer, error)) return region;
  return run_guarded(
      [&]() -> Region {
        const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
        std::vector<Curve2d> outline;
        if (!rib_band_outline(spine, outer - inner, plane, outline, error)) return region;
        // The band outline winds clockwise, so reversing it gives the region a counter-clockwise
        // outer loop. On a refusal the region keeps its frame but has no outer curves.
        region.outer = reversed_run(outline);
        return region;
      },
      [&](const Standard_Failure& failure) {
        error.set(kRibRefused, {{"because", failure_reason(failure)}});
        return Region{};
      });
}

}  // namespace kelvo::kernel
