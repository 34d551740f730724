#include "feature/line_fold.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "document/naming_builders.hpp"
#include "feature/vectors.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/motion.hpp"
#include "kernel/separation.hpp"
#include "kernel/split.hpp"

namespace kelvo::feature {
namespace line_fold_detail {

constexpr double kShortestLine = 0.000001;
constexpr double kParallel = 0.0000001;
constexpr double kCoverage = 0.0000001;
constexpr double kPlainShare = 0.0001;
constexpr double kPlainSlack = 0.000001;

LineFold failed(LineFold fold, LineFoldStatus status) {
  fold.status = status;
  return fold;
}

// The most metal a zone within `reach` (flat_sided_extents_in_frame in the fold frame: along the
// line, across it, up) can hold outside the plain strip x 0..width, y -t..0, along lo..hi: the box
// holding both, less the strip. What cutting the strip from the zone would leave is no more.
double extra_within_box(const std::array<double, 6>& reach, double width, double t, double lo, double hi) {
  const double along = std::max(hi, reach[1]) - std::min(lo, reach[0]);
  const double across = std::max(width, reach[3]) - std::min(0.0, reach[2]);
  const double up = std::max(0.0, reach[5]) - std::min(-t, reach[4]);
  return along * across * up - width * t * (hi - lo);
}

// The body's metal under the strip (x 0 to `width` in the fold frame) and beyond it, with the
// history of what lies beyond from the body.
struct StripSides {
  kernel::Solid zone;
  kernel::MassProperties zone_mass;  // by the fixed rule
  kernel::Solid moving;  // empty when nothing lies beyond
  kernel::CombineHistory moving_history;
};

// Both sides from one division of the body by the slab, which crosses it at the strip's two edges
// once where the common giving the one and the cut giving the other cross it at the far edge twice.
// Nothing unless that gives one piece under the strip and at most one beyond it, or when the kernel
// cannot divide the body: the caller then asks the two booleans.
std::optional<StripSides> divide_at_strip(const kernel::Solid& body, const kernel::Solid& slab, const PlaneFrame& frame,
                                          double width) {
  kernel::KernelError error;
  kernel::CombineHistory history;
  const kernel::Solid pieces = kernel::split_with_tool(body.shape, slab.shape, error, history);
  if (pieces.empty() || error.reports_failure()) return std::nullopt;
  std::vector<kernel::LumpOrigins> origins;
  const std::vector<kernel::Solid> lumps = kernel::separate_solids(pieces.shape, error, origins);
  if (error.reports_failure()) return std::nullopt;
  StripSides sides;
  int under = 0, beyond = 0;
  for (std::size_t i = 0; i < lumps.size(); ++i) {
    // A piece lies wholly on one side of each edge of the strip, and so does its centre.
    const kernel::MassProperties mass = kernel::volume_and_centre(lumps[i].shape, error);
    if (error.reports_failure()) return std::nullopt;
    const double across = dot3(sub3(mass.centre, frame.origin), frame.x_axis);
    if (across > width) {
      ++beyond;
      sides.moving = lumps[i];
      sides.moving_history = naming::history_from_combine(history, origins[i]);
    } else if (across >= 0) {
      ++under;
      sides.zone = lumps[i];
      sides.zone_mass = mass;
    }
  }
  if (under != 1 || beyond > 1) return std::nullopt;
  return sides;
}

}  // namespace line_fold_detail

LineFold fold_about_line(const LineFoldRequest& request) {
  using namespace line_fold_detail;
  const LineFoldShape& shape = request.shape;
  const Vec3& a = request.line_start;
  const Vec3& b = request.line_end;
  LineFold fold;
  const Vec3 d = sub3(b, a);
  if (std::sqrt(dot3(d, d)) < kShortestLine) return failed(std::move(fold), LineFoldStatus::line_no_length);
  const Vec3 n = unit_vector_or_zero(request.face_normal);
  if (std::fabs(dot3(n, d)) > kParallel) return failed(std::move(fold), LineFoldStatus::line_not_parallel);
  const Vec3 p = sub3(a, scale3(n, dot3(sub3(a, request.face_centroid), n)));
  const Vec3 u = unit_vector_or_zero(d);
  const Vec3 l = unit_vector_or_zero(sub3(u, scale3(n, dot3(n, u))));
  const Vec3 left = cross3(n, l);
  const Vec3 s = request.fixed_right ? left : scale3(left, -1.0);
  const Vec3 up = request.down ? scale3(n, -1.0) : n;
  const Vec3 w = cross3(s, up);
  const double t = request.thickness, width = shape.width;
  const Vec3 q = add3(sub3(p, scale3(s, width / 2)), scale3(up, request.down ? t : 0.0));
  const PlaneFrame frame{q, s, up, w};

  const kernel::Solid& body = *request.body;
  const Box box = kernel::bounding_box_or_zero(body.shape);
  double farthest = 0.0;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                      (i & 4) ? box.max.z : box.min.z};
    const Vec3 off = sub3(corner, q);
    farthest = std::max(farthest, std::sqrt(dot3(off, off)));
  }
  const double e = farthest + width + shape.reach;

  kernel::KernelError& error = fold.error;
  const kernel::Solid slab = extrude_section(frame, error, rectangle_section(0, width, -e, e), -e, e, nullptr);
  if (slab.empty()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  std::optional<StripSides> divided = divide_at_strip(body, slab, frame, width);
  kernel::Solid zone;
  if (divided) {
    zone = divided->zone;
  } else {
    zone = kernel::combine_without_history(body, slab, kernel::combine_common, error);
    if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  }
  if (zone.empty()) return failed(std::move(fold), LineFoldStatus::line_meets_nothing);

  // Flat faces are integrated exactly by the fixed rule; a curved zone takes the refined one.
  std::array<double, 6> reach{};
  const bool flat_sided = kernel::flat_sided_extents_in_frame(zone.shape, frame, reach);
  kernel::MassProperties zone_mass;
  if (!flat_sided) {
    zone_mass = kernel::mass_properties(zone.shape, error);
  } else {
    zone_mass = divided ? divided->zone_mass : kernel::volume_and_centre(zone.shape, error);
  }
  if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  const double span = zone_mass.volume / (width * t);
  const double mid = dot3(sub3(zone_mass.centre, q), w);
  const double lo = mid - span / 2, hi = mid + span / 2;
  const double along_a = dot3(sub3(a, q), w), along_b = dot3(sub3(b, q), w);
  if (std::min(along_a, along_b) > lo + kCoverage || std::max(along_a, along_b) < hi - kCoverage) {
    fold.span = span;
    fold.covered = std::max(along_a, along_b) - std::min(along_a, along_b);
    return failed(std::move(fold), LineFoldStatus::line_stops_short);
  }

  const double allowed_extra = zone_mass.volume * kPlainShare + kPlainSlack;
  if (!(flat_sided && extra_within_box(reach, width, t, lo, hi) <= allowed_extra)) {
    const kernel::Solid strip = extrude_section(frame, error, rectangle_section(0, width, -t, 0), lo, hi, nullptr);
    if (strip.empty()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
    const kernel::Solid extra = kernel::combine_without_history(zone, strip, kernel::combine_cut, error);
    if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
    double extra_volume = 0.0;
    if (!extra.empty()) {
      extra_volume = kernel::mass_properties(extra.shape, error).volume;
      if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
    }
    if (extra_volume > allowed_extra) return failed(std::move(fold), LineFoldStatus::metal_not_plain);
  }

  // The moving side keeps the ids of the body's faces and edges through the cut and the carry.
  kernel::Solid moving;
  kernel::CombineHistory cut_history;
  if (divided) {
    moving = std::move(divided->moving);
    cut_history = std::move(divided->moving_history);
  } else {
    const kernel::Solid keep = extrude_section(frame, error, rectangle_section(-e, width, -e, e), -e, e, nullptr);
    if (keep.empty()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
    moving = kernel::combine(body, keep, kernel::combine_cut, error, &cut_history);
    if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  }
  if (moving.empty()) return failed(std::move(fold), LineFoldStatus::nothing_moves);
  const ElementNameLists moving_names = map_history_names(request.body_names, {}, cut_history);

  const PlaneFrame from{add3(q, scale3(s, width)), s, up, w};
  const Vec3 x_to = add3(scale3(s, shape.turn_cos), scale3(up, shape.turn_sin));
  const Vec3 y_to = sub3(scale3(up, shape.turn_cos), scale3(s, shape.turn_sin));
  const PlaneFrame to{add3(q, add3(scale3(s, shape.landing.x), scale3(up, shape.landing.y))), x_to, y_to, w};
  kernel::MotionHistory motion;
  NamedSolid moved;
  moved.solid = kernel::place_with_history(moving, from, to, error, motion);
  if (moved.solid.empty()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  for (const std::uint64_t h : motion.faces) {
    moved.names.faces.push_back(h < moving_names.faces.size() ? moving_names.faces[h] : std::vector<std::string>{});
  }
  for (const std::uint64_t h : motion.edges) {
    moved.names.edges.push_back(h < moving_names.edges.size() ? moving_names.edges[h] : std::vector<std::string>{});
  }

  std::optional<NamedSolid> carried = named_extrusion(frame, shape.section, *shape.section_names, lo, hi, {}, error);
  if (!carried) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  if (!fuse_into(*carried, std::move(moved), error)) {
    if (error.reports_failure()) return failed(std::move(fold), LineFoldStatus::kernel_failed);
    return failed(std::move(fold), LineFoldStatus::not_combined);
  }
  std::optional<NamedSolid> tool =
      named_extrusion(frame, rectangle_section(0, e, -e, e), *request.tool_names, -e, e, {}, error);
  if (!tool) return failed(std::move(fold), LineFoldStatus::kernel_failed);
  fold.carried = std::move(*carried);
  fold.tool = std::move(*tool);
  return fold;
}

LineFoldShape bend_shape(double t, double r, double k, double angle) {
  static const std::vector<std::string> names{"bend:start", "bend:outer", "bend:end", "bend:inner"};
  const double sin_t = std::sin(angle), cos_t = std::cos(angle);
  LineFoldShape shape;
  shape.width = angle * (r + k * t);
  shape.reach = t + 2 * r + 1;
  shape.section = bend_zone_section(t, r, angle);
  shape.section_names = &names;
  shape.landing = {r * sin_t, r * (1 - cos_t)};
  shape.turn_cos = cos_t;
  shape.turn_sin = sin_t;
  return shape;
}

JogShape jog_shape(double t, double r, double k, double angle, double height) {
  constexpr double kShortestRun = 0.000001;
  const double sin_t = std::sin(angle), cos_t = std::cos(angle);
  JogShape jog;
  jog.floor = (1 - cos_t) * (2 * r + t);
  const double run = (height - jog.floor) / sin_t;
  if (run < kShortestRun) return jog;
  jog.run = run;
  LineFoldShape shape;
  shape.width = 2 * angle * (r + k * t) + run;
  shape.reach = height + t + 2 * r + 1;
  shape.section = jog_section(t, r, angle, run);
  shape.section_names = &jog_section_names();
  shape.landing = {run * cos_t + (2 * r + t) * sin_t, height};
  jog.shape = std::move(shape);
  return jog;
}

}  // namespace kelvo::feature
