/*
 * Lays a sliding dovetail between two pieces that share a plane. cut_dovetail finds the plane,
 * picks the key's direction and places the key, then refuses the joint if the second piece cannot
 * slide on or is too thin around the socket; only after that does it build the socket and the
 * tail. One Dovetail is filled along the way, so a failed one still holds what was worked out
 * before the failure. Its error is passed through the kernel steps and tested after them.
 */
#include "feature/dovetail_cut.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "feature/boolean_results.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/joint_geometry.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/probe.hpp"

namespace kelvo::feature {
namespace dovetail_cut_detail {

constexpr double kLeastVolume = 1e-6;  // mm3: less is a shape the booleans made of nothing
constexpr double kProbeStart = 0.5;    // mm before the shared plane each wall probe starts
constexpr double kOnPlane = 1e-4;      // mm a probe's material may start off the plane or end short
constexpr double kProbeInset = 0.001;  // mm the side probes stay inside the socket's outline

Dovetail failed(Dovetail dovetail, DovetailStatus status) {
  dovetail.status = status;
  return dovetail;
}

// The key laid on the shared plane: its centre line through `origin` along `direction` and the
// frame its cross-sections are drawn in.
struct KeyLine {
  Vec3 origin;
  Vec3 direction;
  Vec3 across;
  PlaneFrame section;
};

// The first of the 45 wall probes (nine stations along the key, five offsets at each) that finds
// less material in the second piece than the socket and its walls need; none when all pass.
std::optional<Vec3> thin_wall_at(const kernel::Solid& second, const KeyLine& key, const KeyPlacement& placement,
                                 const DovetailSizes& sizes, const Vec3& normal, kernel::KernelError& error) {
  // The stations keep sizes.needed away from both ends: a key from 0 to 100 with 10 needed is
  // probed at 10, 20 and so on to 90. If nothing is left between the ends, all nine fall on the
  // middle.
  const double s0 = placement.from + sizes.needed;
  const double s1 = placement.to - sizes.needed;
  const double top = sizes.clearance + sizes.depth + sizes.wall;
  const double side = sizes.clearance + sizes.depth;
  // The first three probes go through the socket and must find a wall's thickness beyond its
  // depth. The last two stand outside its sides by nearly the wall thickness and need material
  // only to the socket's depth.
  const struct {
    double offset;
    double height;
  } probes[] = {{0, top},
                {sizes.socket_half - kProbeInset, top},
                {-(sizes.socket_half - kProbeInset), top},
                {sizes.wall + sizes.socket_half - kProbeInset, side},
                {-(sizes.wall + sizes.socket_half - kProbeInset), side}};
  std::vector<Vec3> points;
  std::vector<double> heights;
  std::vector<kernel::ProbeRay> rays;
  for (int j = 0; j <= 8; ++j) {
    const double s = s1 > s0 ? s0 + (s1 - s0) * j / 8 : (placement.from + placement.to) / 2;
    const Vec3 station = add3(key.origin, scale3(key.direction, s));
    for (const auto& probe : probes) {
      const Vec3 at = add3(station, scale3(key.across, probe.offset));
      points.push_back(at);
      heights.push_back(probe.height);
      // The ray starts outside the piece and is lengthened by the same amount, so it still reaches
      // the full probe height past the plane.
      rays.push_back({sub3(at, scale3(normal, kProbeStart)), normal, probe.height + kProbeStart});
    }
  }
  const std::vector<std::vector<kernel::ProbeSpan>> spans = kernel::probe(second.shape, rays, error);
  // Here an empty result means that probing failed, not that the walls passed, so the caller has
  // to test error first.
  if (error.reports_failure()) return std::nullopt;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    // Spans are measured from the ray's start, and a single one has to cover the whole height. For
    // a height of 12 it must begin by 0.5001 and last to 12.4999; two spans with a hollow between
    // them do not count.
    const double reach = heights[k] + kProbeStart - kOnPlane;
    const bool held = std::any_of(spans[k].begin(), spans[k].end(), [&](const kernel::ProbeSpan& span) {
      return span.kind == kernel::probe_material && span.from <= kProbeStart + kOnPlane && span.to >= reach;
    });
    if (!held) return points[k];
  }
  return std::nullopt;
}

}  // namespace dovetail_cut_detail

Dovetail cut_dovetail(const DovetailRequest& request) {
  using namespace dovetail_cut_detail;
  Dovetail dovetail;
  dovetail.sizes = dovetail_sizes(request.width, request.depth, request.angle, request.clearance);
  // sizes, error and placement refer into dovetail, so none of them may be read once it has been
  // moved into failed.
  const DovetailSizes& sizes = dovetail.sizes;
  kernel::KernelError& error = dovetail.error;
  const std::optional<SharedPlane> plane = find_pieces_shared_plane(request.pieces, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  if (!plane) return failed(std::move(dovetail), DovetailStatus::no_shared_face);
  dovetail.plane = *plane;
  const Vec3& n = plane->normal;
  const JointAxes axes = joint_frame(n);
  const PlaneFrame frame{plane->origin, axes.u, axes.v, n};
  const PiecesRegions regions = flatten_pieces_faces(request.pieces, *plane, frame, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);

  Vec2 d;
  if (request.direction) {
    const Vec3& given = *request.direction;
    // Only the part of the given direction that lies in the shared plane counts: (0, 3, 4) on a
    // plane with its normal along z becomes (0, 3, 0). The limit below is relative, so the length
    // of the given vector does not matter.
    const Vec3 in_plane = sub3(given, scale3(n, dot3(given, n)));
    const double length = std::sqrt(dot3(in_plane, in_plane));
    if (length < 1e-6 * std::sqrt(dot3(given, given))) {
      return failed(std::move(dovetail), DovetailStatus::direction_through_face);
    }
    d = {dot3(axes.u, in_plane) / length, dot3(axes.v, in_plane) / length};
  } else {
    // With no direction given, the key follows the principal axis of the first piece's region.
    d = principal_axis(regions.first, {1, 0});
  }
  const double d_length = std::hypot(d.x, d.y);
  d = {d.x / d_length, d.y / d_length};

  dovetail.placement = place_dovetail_key(regions.first, regions.second, d, sizes.needed, sizes.needed);
  const KeyPlacement& placement = dovetail.placement;
  if (placement.status == KeyStatus::no_overlap) {
    return failed(std::move(dovetail), DovetailStatus::faces_do_not_overlap);
  }
  if (placement.status == KeyStatus::too_narrow) return failed(std::move(dovetail), DovetailStatus::face_too_narrow);

  KeyLine key;
  key.direction = add3(scale3(axes.u, d.x), scale3(axes.v, d.y));
  key.across = cross3(n, key.direction);
  key.origin = add3(plane->origin, add3(scale3(axes.u, placement.base.x), scale3(axes.v, placement.base.y)));
  // The section is drawn with across as its first axis and the plane's normal as its second. Its
  // own normal is the key's direction, so prism limits are distances along the key from
  // placement.base.
  key.section = {key.origin, key.across, n, key.direction};
  dovetail.key_origin = key.origin;
  dovetail.key_direction = key.direction;
  // Both extents are measured from the same base along the same d, so they can be compared
  // directly below.
  const auto [a0, a1] = region_extent_along(regions.first, placement.base, d);
  const auto [b0, b1] = region_extent_along(regions.second, placement.base, d);
  // The key is drawn without clearance and the socket with it, so the play in the joint comes from
  // the socket alone.
  const SketchRegion key_section = dovetail_profile(sizes, key.section, 0.0);
  const SketchRegion socket_section = dovetail_profile(sizes, key.section, sizes.clearance);
  const kernel::Solid& second = *request.pieces.second;

  // The socket's outline carried a millimetre past either end of the second piece's face must find
  // none of it: else the piece goes on there and could not slide on.
  for (const auto& [from, to] : {std::pair{b0 - 1, b0}, std::pair{b1, b1 + 1}}) {
    // If the second piece's face runs from 0 to 80, the two prisms cover -1 to 0 and 80 to 81.
    const kernel::Solid run = kernel::make_prism(socket_section, from, to, error);
    if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
    const double caught = result_volume(kernel::common(second.shape, run.shape, error), error);
    if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
    if (caught > kLeastVolume) return failed(std::move(dovetail), DovetailStatus::slide_blocked);
  }
  const std::optional<Vec3> thin = thin_wall_at(second, key, placement, sizes, n, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  if (thin) {
    dovetail.thin_at = *thin;
    return failed(std::move(dovetail), DovetailStatus::piece_too_thin);
  }

  // The key covers only the stretch where both faces are present: 0 to 100 and 20 to 140 give 20
  // to 100.
  const kernel::Solid key_prism = kernel::make_prism(key_section, std::max(a0, b0), std::min(a1, b1), error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  // The socket runs a millimetre past both ends of the second piece's face, so its end faces do
  // not coincide with the ends of that face. The slide test has already found these overruns
  // clear.
  dovetail.socket = kernel::make_prism(socket_section, b0 - 1, b1 + 1, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  // Only the part of the key inside the second piece's material is kept, so hollows there are left
  // out of the tail.
  dovetail.tail = kernel::common(second.shape, key_prism.shape, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  const double tail_volume = result_volume(dovetail.tail, error);
  if (error.reports_failure()) return failed(std::move(dovetail), DovetailStatus::kernel_failed);
  // The negated test refuses a NaN volume as well as one that is too small.
  if (!(tail_volume > kLeastVolume)) return failed(std::move(dovetail), DovetailStatus::key_holds_none);
  return dovetail;
}

}  // namespace kelvo::feature
