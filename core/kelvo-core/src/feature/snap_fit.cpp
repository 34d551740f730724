/*
 * Grows a snap-fit hook from a flat face and, when a catch part is given, cuts the window that
 * receives it. The hook's profile is sized first, then placed in the face's own 2D axes and
 * checked to lie wholly on the face, then extruded into a beam. The window is cut from the catch
 * before the beam is fused to the body, both from the same beam frame, so they line up. Each stage
 * stops at the first failure and returns a status with whatever was worked out so far.
 */
#include "feature/snap_fit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "feature/boolean_results.hpp"
#include "feature/joint_faces.hpp"
#include "feature/joint_geometry.hpp"
#include "feature/vectors.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"

namespace kelvo::feature {
namespace snap_fit_detail {

constexpr double kLeastVolume = 1e-6;  // mm3: a smaller overlap is the window missing the part
constexpr double kOutOfFace = 1e-6;    // of the direction's length: less along the face points out of it
constexpr double kWindowPast = 1.0;    // mm the window runs on past the catch part

// Keeps the fields already filled, so details such as off_face or catch_pieces reach the caller
// with the status.
SnapFit failed(SnapFit fit, SnapFitStatus status) {
  fit.status = status;
  return fit;
}

// The window through everything of the catch solid beside the hook, and the solid with it cut
// through, into `fit`; the status of a window that misses the solid, takes it all or parts it.
SnapFitStatus cut_window(const kernel::Solid& part, const PlaneFrame& beam, const SnapFitSizes& sizes, SnapFit& fit,
                         kernel::KernelError& error) {
  const Box box = kernel::bounding_box_or_zero(part.shape);
  // Farthest the catch part's box reaches from the beam's root in the hook's direction. Starting
  // from zero, a part wholly behind the root stays at zero and counts as missed.
  double reach = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 c{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                 (corner & 4) ? box.max.z : box.min.z};
    reach = std::max(reach, dot3(sub3(c, beam.origin), beam.x_axis));
  }
  if (!(reach > sizes.thickness / 2)) return SnapFitStatus::window_misses_catch;

  const HookProfile& profile = fit.profile;
  const double clearance = sizes.clearance;
  SketchRegion outline;
  outline.frame = beam;
  // Runs from the beam's middle out past the part, and in height from bend_length to the beam's
  // full length, with the clearance added at both ends. With bend_length 15, length 20 and
  // clearance 0.2 it spans 14.8 to 20.2.
  outline.outer = polygon_loop({{0, profile.bend_length - clearance},
                                {reach + kWindowPast, profile.bend_length - clearance},
                                {reach + kWindowPast, sizes.length + clearance},
                                {0, sizes.length + clearance}});
  const double half = sizes.width / 2 + clearance;
  fit.window = kernel::make_prism(outline, -half, half, error);
  if (error.reports_failure()) return SnapFitStatus::kernel_failed;
  // Measured before cutting, because a window that merely touches the part would otherwise leave
  // it whole and pass as a success.
  const double overlap = result_volume(kernel::common(part.shape, fit.window.shape, error), error);
  if (error.reports_failure()) return SnapFitStatus::kernel_failed;
  if (!(overlap > kLeastVolume)) return SnapFitStatus::window_misses_catch;

  fit.cut = kernel::combine(part, fit.window, kernel::combine_cut, error, &fit.cut_history);
  if (error.reports_failure()) return SnapFitStatus::kernel_failed;
  if (fit.cut.empty()) return SnapFitStatus::window_leaves_nothing;
  const std::size_t before = result_solid_count(part, error);
  if (error.reports_failure()) return SnapFitStatus::kernel_failed;
  const std::size_t after = result_solid_count(fit.cut, error);
  if (error.reports_failure()) return SnapFitStatus::kernel_failed;
  // Compared with the count before, since the part may already be in several lumps. One lump cut
  // into three gives 3 - 1 + 1 = 3 pieces.
  if (after > before) {
    fit.catch_pieces = after - before + 1;
    return SnapFitStatus::window_severs_catch;
  }
  return SnapFitStatus::grown;
}

}  // namespace snap_fit_detail

// request.solid must not be null. catch_solid, direction and at are optional: without them no
// window is cut, the direction comes from the face's shape, and the beam stands at the face's
// centroid.
SnapFit grow_snap_fit(const SnapFitRequest& request) {
  using namespace snap_fit_detail;
  const SnapFitSizes& sizes = request.sizes;
  SnapFit fit;
  fit.profile = hook_profile(sizes.length, sizes.thickness, sizes.hook, sizes.insert_angle, sizes.retain_angle);
  if (!fit.profile.fits) return failed(std::move(fit), SnapFitStatus::beam_too_short);

  const Vec3 n = unit_vector_or_zero(request.face_normal);
  // A helper axis well away from the normal, so the cross product cannot shrink to nothing. u, v
  // and n then form a right-handed frame with its origin at the centroid.
  const Vec3 h = std::abs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 u = unit_vector_or_zero(cross3(n, h));
  const Vec3 v = cross3(n, u);
  const Vec3 o = request.face_centroid;
  const kernel::Solid& solid = *request.solid;
  const std::uint64_t face_index = request.face_index;
  if (solid.shape.face_count() == 0 || face_index >= solid.shape.face_count() ||
      face_index >= solid.face_labels.size()) {
    return failed(std::move(fit), SnapFitStatus::face_not_in_body);
  }
  // Refers into the result, so kernel calls below record their failure in what is returned.
  kernel::KernelError& error = fit.error;
  const FaceRegion2d region = flatten_faces(solid, request.segments, {face_index}, {o, u, v, n}, error);
  if (error.reports_failure()) return failed(std::move(fit), SnapFitStatus::kernel_failed);

  Vec2 a;
  if (request.direction) {
    const Vec3& given = *request.direction;
    // Only the part of the direction lying in the face counts. It is compared with the direction's
    // own length, so scale does not matter: a vector of length 10 needs at least 1e-5 along the
    // face.
    const Vec3 along = sub3(given, scale3(n, dot3(given, n)));
    const double size = std::sqrt(dot3(along, along));
    if (size < kOutOfFace * std::sqrt(dot3(given, given))) {
      return failed(std::move(fit), SnapFitStatus::direction_out_of_face);
    }
    a = {dot3(along, u) / size, dot3(along, v) / size};
  } else {
    // Square to the face's long axis, so that the beam's width lies along it.
    const Vec2 axis = principal_axis(region, {0, 1});
    a = {axis.y, -axis.x};
  }
  const double a_length = std::hypot(a.x, a.y);
  a = {a.x / a_length, a.y / a_length};
  // A quarter turn from a, which gives back the long axis in the default case: axis (1, 0) makes a
  // (0, -1) and b (1, 0).
  const Vec2 b{-a.y, a.x};

  Vec2 centre{0, 0};
  if (request.at) {
    // A point off the face's plane is dropped square onto it, as its height along n is ignored.
    const Vec3 p = sub3(*request.at, o);
    centre = {dot3(p, u), dot3(p, v)};
  }
  Vec2 off;
  if (!footprint_covered(region, {centre, a, sizes.thickness, b, sizes.width}, off)) {
    fit.off_face = plane_point({o, u, v, n}, off.x, off.y);
    return failed(std::move(fit), SnapFitStatus::footprint_off_face);
  }

  // The beam frame: its profile drawn across the hook (D) and up the face's normal, extruded along
  // its width.
  fit.root = plane_point({o, u, v, n}, centre.x, centre.y);
  fit.normal = n;
  fit.direction = point_in_frame(u, a.x, v, a.y);
  const Vec3& d = fit.direction;
  // The third axis points opposite to b, which makes no difference because the beam and window
  // extend equally to both sides.
  const PlaneFrame beam{fit.root, d, n, cross3(d, n)};
  SketchRegion side;
  side.frame = beam;
  side.outer = polygon_loop(fit.profile.outline);
  fit.beam = kernel::make_prism(side, -sizes.width / 2, sizes.width / 2, error);
  if (error.reports_failure()) return failed(std::move(fit), SnapFitStatus::kernel_failed);

  if (request.catch_solid) {
    // The window answers for its own kernel failures.
    kernel::KernelError window_error;
    const SnapFitStatus cut = cut_window(*request.catch_solid, beam, sizes, fit, window_error);
    if (cut != SnapFitStatus::grown) {
      fit.error = std::move(window_error);
      return failed(std::move(fit), cut);
    }
  }

  const std::size_t lumps = result_solid_count(solid, error);
  if (error.reports_failure()) return failed(std::move(fit), SnapFitStatus::kernel_failed);
  fit.grown = kernel::combine(solid, fit.beam, kernel::combine_fuse, error, &fit.grown_history);
  if (error.reports_failure()) return failed(std::move(fit), SnapFitStatus::kernel_failed);
  const std::size_t joined = result_solid_count(fit.grown, error);
  if (error.reports_failure()) return failed(std::move(fit), SnapFitStatus::kernel_failed);
  // A beam that really joins leaves the lump count as it was. One more means it stands loose, and
  // one fewer means it bridged separate lumps; both are refused.
  if (joined == 0 || joined != lumps) return failed(std::move(fit), SnapFitStatus::beam_stands_apart);
  return fit;
}

}  // namespace kelvo::feature
