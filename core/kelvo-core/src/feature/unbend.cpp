#include "feature/unbend.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "document/body.hpp"
#include "feature/vectors.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/separation.hpp"
#include "kernel/sheet_bends.hpp"

namespace kelvo::feature {
namespace unbend_detail {

// A wall is tangent to the inside of the arc when it stands the inside radius off the axis.
constexpr double kTangentSlack = 1e-7;
// A face whose normal is shorter than this has none: it is not a plane.
constexpr double kShortestNormal = 0.5;
// The metal taken out with the bend may exceed the arc's own by this share, and by this much besides.
constexpr double kArcShare = 1.01;
constexpr double kArcSlack = 1e-6;

Unbend failed(UnbendStatus status) {
  Unbend unbend;
  unbend.status = status;
  return unbend;
}

Unbend kernel_failed(kernel::KernelError error) {
  Unbend unbend = failed(UnbendStatus::kernel_failed);
  unbend.error = std::move(error);
  return unbend;
}

// The fold frame, from the wall's plane and the bend's axis.
std::optional<Unbend> fold_frame(const UnbendRequest& request, const kernel::SheetBend& bend, PlaneFrame& frame) {
  const kernel::Face& wall = request.wall_face;
  if (std::sqrt(dot3(wall.normal, wall.normal)) < kShortestNormal) return failed(UnbendStatus::wall_not_flat);
  const double r = bend.radius;
  const Vec3 w = unit_vector_or_zero(wall.normal);
  const double s = dot3(sub3(bend.axis_point, wall.centroid), w);
  const double stand_off = std::fabs(s);
  if (std::fabs(stand_off - r) > kTangentSlack) {
    Unbend off = failed(UnbendStatus::wall_off_axis);
    off.radius = r;
    off.stand_off = stand_off;
    return off;
  }
  const Vec3 n = s > 0 ? w : scale3(w, -1.0);
  const Vec3 tangent_point = sub3(bend.axis_point, scale3(n, r));
  const Vec3 axis = add3(tangent_point, scale3(n, r));
  kernel::KernelError error;
  const kernel::Face outer = kernel::face_at(request.body->brep_solid().shape, bend.outer_face, error);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  Vec3 u = cross3(n, bend.axis_direction);
  if (dot3(sub3(outer.centroid, axis), u) < 0) u = scale3(u, -1.0);
  const Vec3 x = unit_vector_or_zero(u);
  frame = {tangent_point, x, n, cross3(x, n)};
  return std::nullopt;
}

}  // namespace unbend_detail

Unbend unbend_body(const UnbendRequest& request) {
  using namespace unbend_detail;
  const doc::Body& body = *request.body;
  const kernel::Solid& solid = body.brep_solid();
  kernel::KernelError error;
  const std::vector<kernel::SheetBend> bends = kernel::sheet_bends(solid.shape, error);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  const auto found = std::find_if(bends.begin(), bends.end(), [&](const kernel::SheetBend& bend) {
    return bend.inner_face == request.bend_face || bend.outer_face == request.bend_face;
  });
  if (found == bends.end()) return failed(UnbendStatus::not_a_bend);
  const kernel::SheetBend& bend = *found;
  if (std::find(bend.flats.begin(), bend.flats.end(), request.wall) == bend.flats.end()) {
    Unbend not_a_wall = failed(UnbendStatus::not_a_wall);
    not_a_wall.walls = bend.flats;
    return not_a_wall;
  }

  Unbend unbend;
  UnbendRecord& record = unbend.record;
  if (std::optional<Unbend> refused = fold_frame(request, bend, record.frame)) return std::move(*refused);
  const double r = bend.radius, t = bend.thickness, theta = bend.angle;
  record.angle = theta;
  record.radius = r;
  record.thickness = t;
  record.k_factor = request.k_factor;
  record.run = bend.length;
  record.developed = theta * (r + record.k_factor * t);
  record.body_id = body.id;
  const double h = bend.length / 2, length = record.developed;
  const PlaneFrame& frame = record.frame;

  // One pie slice about the axis, over the bend's turn and run and past every point of the body,
  // takes the arc out and parts the two walls.
  const double reach = 2 * r + length + t + 1 + farthest_corner(kernel::bounding_box_or_zero(solid.shape), frame.origin);
  std::optional<NamedSolid> wedge = named_extrusion(frame, sector_section(r, theta, reach),
                                                    {"unbend:opening", "unbend:reach", "unbend:closing"}, -h, h, {}, error);
  if (!wedge) return kernel_failed(std::move(error));
  kernel::CombineHistory taken;
  const kernel::Solid rest = kernel::combine(solid, wedge->solid, kernel::combine_cut, error, &taken);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  if (rest.empty()) return failed(UnbendStatus::nothing_left);
  std::vector<kernel::LumpOrigins> origins;
  std::vector<kernel::Solid> lumps = kernel::separate_solids(rest.shape, error, origins);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  if (lumps.size() != 2 || origins.size() != 2) {
    Unbend torn = failed(UnbendStatus::would_tear);
    torn.pieces = lumps.size();
    return torn;
  }
  const ElementNameLists rest_names = map_history_names(body_element_names(body), wedge->names, taken);

  // The piece that stays is the first to hold what became of the named wall.
  std::set<std::uint64_t> of_wall;
  for (std::uint64_t i = 0; i < taken.faces.size(); ++i) {
    const kernel::IndexList& from = taken.faces[i].first;
    if (std::find(from.begin(), from.end(), request.wall) != from.end()) of_wall.insert(i);
  }
  std::optional<std::size_t> fixed;
  for (std::size_t k = 0; k < 2 && !fixed; ++k) {
    for (const std::uint64_t face : origins[k].faces) {
      if (of_wall.count(face)) {
        fixed = k;
        break;
      }
    }
  }
  if (!fixed) return failed(UnbendStatus::wall_gone);

  // Only the arc's own metal may go with the bend: anything else in the fold would be swallowed.
  const double taken_volume = kernel::volume_removed(solid.shape, rest.shape, error);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  const double arc = theta / 2 * ((r + t) * (r + t) - r * r) * bend.length;
  if (taken_volume > kArcShare * arc + kArcSlack) {
    Unbend swallowed = failed(UnbendStatus::more_than_the_arc);
    swallowed.taken = taken_volume;
    swallowed.arc = arc;
    return swallowed;
  }

  const std::size_t moving_at = 1 - *fixed;
  const NamedSolid moving = named_lump(std::move(lumps[moving_at]), origins[moving_at], rest_names);
  std::optional<NamedSolid> moved = carry_named(moving, arc_end_frame(record), flat_end_frame(record), error);
  if (!moved) return kernel_failed(std::move(error));
  std::optional<NamedSolid> flat = named_extrusion(frame, rectangle_section(0, length, -t, 0),
                                                   {"unbend:outside", "unbend:end", "unbend:inside", "unbend:start"},
                                                   -h, h, {}, error);
  if (!flat) return kernel_failed(std::move(error));
  unbend.added = combine_named(*flat, *moved, kernel::combine_fuse, error);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  if (unbend.added.solid.empty()) return failed(UnbendStatus::flat_not_joined);
  unbend.tool = combine_named(*wedge, moving, kernel::combine_fuse, error);
  if (error.reports_failure()) return kernel_failed(std::move(error));
  if (unbend.tool.solid.empty()) return failed(UnbendStatus::bend_not_parted);
  return unbend;
}

}  // namespace kelvo::feature
