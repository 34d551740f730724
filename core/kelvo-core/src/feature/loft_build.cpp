/*
 * Checks whether loft sections are placed so that material can lie between them, then hands them
 * to the kernel builder that suits the path. The check returns the first fault with the indices of
 * the sections involved, or nothing when the placement holds. Building does not repeat the check.
 */
#include "feature/loft_build.hpp"

#include <cmath>

#include "document/body.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::feature {
namespace {

// Two sketch planes closer than this, and no more tilted than kLoftParallel, leave no room for
// material between sections; a tip point that close to its section's plane likewise.
constexpr double kLoftPlaneGap = 1e-6;
// Compared with the cosine's distance from 1, which grows with half the square of the angle, so it
// allows a tilt of about 0.000045 radians. The normals must be of unit length.
constexpr double kLoftParallel = 1e-9;

bool loft_point_on_plane(const Vec3& point, const PlaneFrame& frame) {
  const Vec3 offset{point.x - frame.origin.x, point.y - frame.origin.y, point.z - frame.origin.z};
  return std::abs(dot3(offset, frame.normal)) <= kLoftPlaneGap;
}

// Opposite normals count as parallel: a sketch drawn on the back of a plane is still on it.
bool loft_same_plane(const PlaneFrame& a, const PlaneFrame& b) {
  if (std::abs(std::abs(dot3(a.normal, b.normal)) - 1.0) > kLoftParallel) return false;
  return loft_point_on_plane(b.origin, a);
}

}  // namespace

std::optional<LoftPlacement> check_loft_placement(const std::vector<LoftSectionPlace>& sections, bool closed,
                                                  bool along_centerline, const kernel::LoftOptions& options) {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].has_holes) return LoftPlacement{LoftPlaceFault::section_hole, i, i};
  }
  // Without this, sections.size() - 1 would wrap round and front() would have nothing to return.
  if (sections.empty()) return std::nullopt;
  // Neighbours may share a plane when a centerline is given, but the ring and tip tests below
  // still apply.
  if (!along_centerline) {
    for (std::size_t k = 1; k < sections.size(); ++k) {
      if (loft_same_plane(sections[k - 1].frame, sections[k].frame)) {
        return LoftPlacement{LoftPlaceFault::neighbours_coplanar, k - 1, k};
      }
    }
  }
  const std::size_t back = sections.size() - 1;
  // A closed loft of a single section compares it with itself and is refused here as 0, 0.
  if (closed && loft_same_plane(sections[back].frame, sections.front().frame)) {
    return LoftPlacement{LoftPlaceFault::ring_ends_coplanar, back, 0};
  }
  if (options.start_point && loft_point_on_plane(*options.start_point, sections.front().frame)) {
    return LoftPlacement{LoftPlaceFault::first_tip_flat, 0, 0};
  }
  if (options.end_point && loft_point_on_plane(*options.end_point, sections[back].frame)) {
    return LoftPlacement{LoftPlaceFault::last_tip_flat, back, back};
  }
  return std::nullopt;
}

kernel::Solid build_loft(const std::vector<SketchRegion>& sections, const kernel::LoftOptions& options, bool surface,
                         const LoftPath& path, kernel::KernelError& error, kernel::NamingHistory& history) {
  // A surface takes precedence over any centerline or guide, and leaves the history as it was
  // passed in.
  if (surface) return kernel::make_loft_surface(sections, options, error);
  if (!path.centerline) return kernel::make_loft(sections, options, error, &history);
  const CurveChain& centerline = *path.centerline;
  // A centerline on model edges is passed as references into its body's shape, so that body must
  // be set. The guide goes as references too, and an empty list stands for no guide.
  if (centerline.along_model) {
    const std::vector<std::uint64_t> rail = path.guide ? chain_curve_refs(*path.guide) : std::vector<std::uint64_t>{};
    return kernel::make_loft_along_edges(sections, options, centerline.body->brep_solid().shape,
                                         chain_curve_refs(centerline), rail, error, &history);
  }
  kernel::CurveChain rail;
  // For a sketched path the curves are dereferenced unchecked: guide_curves must be set whenever
  // there is a guide, and centerline_curves in every case that gets here.
  if (path.guide) rail = {path.guide->sketch->support.frame, *path.guide_curves};
  return kernel::make_loft_along_curves(sections, options, centerline.sketch->support.frame, *path.centerline_curves,
                                        rail, error, &history);
}

}  // namespace kelvo::feature
