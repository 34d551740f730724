/*
 * Packs the measures of an unbend into a generic step transform and back, works out the frames at
 * the curved and the flat end of the bend, and carries name lists along when solids are split,
 * moved or combined. The two transform functions share one slot layout, so a change to either
 * needs the same change in the other. The naming functions work by position: a kernel history
 * tells which old face or edge each new one came from, and the list at that old position is
 * copied.
 */
#include "feature/unbend_record.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "feature/vectors.hpp"
#include "kernel/combine.hpp"
#include "kernel/motion.hpp"

namespace kelvo::feature {

doc::StepTransform unbend_transform(const UnbendRecord& record) {
  const PlaneFrame& f = record.frame;
  doc::StepTransform transform;
  // The nine slots hold origin, x axis and y axis in that order, not a rotation matrix, and the
  // normal travels in offset. The motion is plain storage here and must not be applied to points.
  transform.motion.linear = {f.origin.x, f.origin.y, f.origin.z, f.x_axis.x, f.x_axis.y,
                             f.x_axis.z, f.y_axis.x, f.y_axis.y, f.y_axis.z};
  transform.motion.offset = f.normal;
  // read_unbend_record takes these back by index, so their order is part of the stored layout.
  transform.numbers = {record.angle, record.radius, record.thickness, record.k_factor, record.run, record.developed};
  transform.text = record.body_id;
  return transform;
}

UnbendRecord read_unbend_record(const doc::StepTransform& transform) {
  const std::array<double, 9>& m = transform.motion.linear;
  const std::array<double, 6>& n = transform.numbers;
  return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}, transform.motion.offset},
          n[0], n[1], n[2], n[3], n[4], n[5], transform.text};
}

PlaneFrame arc_end_frame(const UnbendRecord& record) {
  const PlaneFrame& f = record.frame;
  // The arc's centre lies one radius along y from the origin. With angle pi/2 and radius 2 the
  // origin moves to (2, 2) in the frame, x turns into the old y, and y into the old negative x.
  const double s = std::sin(record.angle), c = std::cos(record.angle), r = record.radius;
  return {plane_point(f, r * s, r * (1 - c)), point_in_frame(f.x_axis, c, f.y_axis, s),
          point_in_frame(f.x_axis, -s, f.y_axis, c), f.normal};
}

PlaneFrame flat_end_frame(const UnbendRecord& record) {
  const PlaneFrame& f = record.frame;
  return {plane_point(f, record.developed, 0), f.x_axis, f.y_axis, f.normal};
}

double farthest_corner(const Box& box, const Vec3& point) {
  double farthest = 0.0;
  // The three low bits of i choose max or min for x, y and z: i = 5 takes max x, min y, max z.
  for (int i = 0; i < 8; ++i) {
    const Vec3 off{((i & 1) ? box.max.x : box.min.x) - point.x, ((i & 2) ? box.max.y : box.min.y) - point.y,
                   ((i & 4) ? box.max.z : box.min.z) - point.z};
    farthest = std::max(farthest, std::sqrt(dot3(off, off)));
  }
  return farthest;
}

namespace unbend_record_detail {

// The list of each element of the part that `positions` names in the whole's lists.
std::vector<std::vector<std::string>> picked_lists(const std::vector<std::uint64_t>& positions,
                                                   const std::vector<std::vector<std::string>>& whole) {
  std::vector<std::vector<std::string>> lists;
  lists.reserve(positions.size());
  // A position past the end yields an empty list instead of being skipped, so later lists keep
  // their places.
  for (const std::uint64_t at : positions) lists.push_back(at < whole.size() ? whole[at] : std::vector<std::string>{});
  return lists;
}

}  // namespace unbend_record_detail

NamedSolid named_lump(kernel::Solid lump, const kernel::LumpOrigins& origins, const ElementNameLists& whole) {
  using namespace unbend_record_detail;
  return {std::move(lump), {picked_lists(origins.faces, whole.faces), picked_lists(origins.edges, whole.edges)}};
}

std::optional<NamedSolid> carry_named(const NamedSolid& piece, const PlaneFrame& from, const PlaneFrame& to,
                                      kernel::KernelError& error) {
  using namespace unbend_record_detail;
  kernel::MotionHistory motion;
  kernel::Solid moved = kernel::place_with_history(piece.solid, from, to, error, motion);
  if (moved.empty()) return std::nullopt;
  return NamedSolid{std::move(moved),
                    {picked_lists(motion.faces, piece.names.faces), picked_lists(motion.edges, piece.names.edges)}};
}

NamedSolid combine_named(const NamedSolid& first, const NamedSolid& second, std::uint8_t operation,
                         kernel::KernelError& error) {
  kernel::CombineHistory history;
  NamedSolid made;
  made.solid = kernel::combine(first.solid, second.solid, operation, error, &history);
  // When the combine gives no solid, the name lists stay empty too; callers see the failure as an
  // empty solid, where carry_named returns nullopt.
  if (!made.solid.empty()) made.names = map_history_names(first.names, second.names, history);
  return made;
}

}  // namespace kelvo::feature
