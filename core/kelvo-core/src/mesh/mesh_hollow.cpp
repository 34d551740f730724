/*
 * Makes a hollow body from a closed mesh by joining two skins: the outer one keeps its facing and
 * the inner one is turned over. hollow_mesh checks the facing by signed volume, places the wall,
 * settles on one sampling grid and offsets the old skin on it. A skin that does not move is the
 * old one, taken as it is. The triangle cap is shared, so what one skin uses is taken off the room
 * left for the other. Every refusal returns early with a status and keeps the fields filled in by
 * then.
 */
#include "mesh/mesh_hollow.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "mesh/field.hpp"
#include "mesh/level_set.hpp"
#include "mesh/mesh_probe.hpp"

namespace kelvo::mesh {
namespace mesh_hollow_detail {

// The most sample nodes one offset's grid may hold, by the field grids' estimate.
constexpr double kSampleBudget = 4194304.0;  // 2^22

MeshHollow failed(MeshHollow hollow, MeshHollowStatus status) {
  hollow.status = status;
  return hollow;
}

// How the side places the wall: how deep the inner skin lies, how far the outer one grows, and the
// thinnest wall either side of the old skin gets.
struct Placement {
  double depth = 0.0;
  double growth = 0.0;
  double finest = 0.0;
};

// A thickness of 2 gives depth 1 and growth 1 in the middle, growth 2 outward, or depth 2 inward.
// Depth and growth always add up to the thickness.
Placement placement_of(double t, HollowSide side) {
  switch (side) {
    case HollowSide::middle: return {t / 2, t / 2, t / 2};
    case HollowSide::outward: return {0.0, t, t};
    case HollowSide::inward: break;
  }
  return {t, 0.0, t};
}

// Sums the signed tetrahedra between the origin and each triangle, so the result is positive when
// a closed skin faces outward. Indices are not checked here: each must name an existing vertex.
double signed_volume(const Triangles& mesh) {
  const std::vector<double>& p = mesh.positions;
  const std::vector<std::uint32_t>& t = mesh.triangles;
  double volume = 0.0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vec3 a{p[3 * t[i]], p[3 * t[i] + 1], p[3 * t[i] + 2]};
    const Vec3 b{p[3 * t[i + 1]], p[3 * t[i + 1] + 1], p[3 * t[i + 1] + 2]};
    const Vec3 c{p[3 * t[i + 2]], p[3 * t[i + 2] + 1], p[3 * t[i + 2] + 2]};
    volume += dot3(a, cross3(b, c)) / 6.0;
  }
  return volume;
}

field::FieldBox field_box(const Box& box) {
  return {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
}

field::Grid grid_of(const Box& box, double by, double cell) {
  return {box.min.x - by, box.min.y - by, box.min.z - by, box.max.x + by, box.max.y + by, box.max.z + by, cell};
}

// Appends the skin's vertices and its whole triangles, each turned to face the other way when
// `reverse` is set.
void append_skin(Triangles& target, const Triangles& skin, bool reverse) {
  const std::size_t first = target.triangles.size();
  append_triangles(target, skin);
  // Drops a trailing partial triangle: a skin of 7 indices keeps 6. Otherwise whatever is appended
  // next would be read out of step.
  target.triangles.resize(first + skin.triangles.size() / 3 * 3);
  if (!reverse) return;
  for (std::size_t i = first; i + 2 < target.triangles.size(); i += 3) {
    std::swap(target.triangles[i + 1], target.triangles[i + 2]);
  }
}

// One new skin: its triangles, or only their count when it needs more than the hollow had room for.
struct Skin {
  OffsetSolid solid;
  std::uint64_t count = 0;
  bool over = false;
};

Skin offset_skin(const Triangles& mesh, double distance, const field::Grid& grid, std::uint64_t room) {
  Skin skin;
  skin.solid = offset_solid(mesh, distance, {grid.min_x, grid.min_y, grid.min_z}, {grid.max_x, grid.max_y, grid.max_z},
                            grid.cell, 0.01 * grid.cell, room);
  // A count of needed triangles above zero marks a skin that ran past its room. That count then
  // stands in for the size of the list.
  skin.over = skin.solid.triangles_needed > 0;
  skin.count = skin.over ? skin.solid.triangles_needed : skin.solid.triangles.triangles.size() / 3;
  return skin;
}

}  // namespace mesh_hollow_detail

MeshHollow hollow_mesh(const Triangles& old_skin, double thickness, HollowSide side,
                       std::optional<double> edge_length, std::uint64_t most_triangles) {
  using namespace mesh_hollow_detail;
  MeshHollow hollow;
  hollow.volume_before = signed_volume(old_skin);
  // Written as a negation so that a volume that is not a number is refused along with zero and
  // negative ones.
  if (!(hollow.volume_before > 0)) return failed(std::move(hollow), MeshHollowStatus::faces_inward);

  const Placement placement = placement_of(thickness, side);
  hollow.depth = placement.depth;
  hollow.finest = placement.finest;
  Box box = mesh_box(old_skin);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Only growth widens the box, since the inner skin lies within the old one.
    box.min[axis] -= placement.growth;
    box.max[axis] += placement.growth;
  }
  // A reference into the result, so the edge length tried is reported even when the call is
  // refused.
  double& h = hollow.edge_length;
  if (edge_length) {
    h = *edge_length;
    if (placement.finest < h) return failed(std::move(hollow), MeshHollowStatus::edge_coarser_than_wall);
    // The grid reaches two cells past the box on each side, and the estimate counts that margin
    // too.
    if (field::grid_node_estimate(grid_of(box, 2 * h, h)) > kSampleBudget) {
      hollow.fitting = field::fit_grid_cell_size(field_box(box), h, kSampleBudget);
      return failed(std::move(hollow), MeshHollowStatus::edge_too_fine);
    }
  } else {
    // Aims for two cells across the thinnest wall but accepts a coarser one up to the wall itself.
    // With a finest wall of 2 it asks for 1, would take 1.5 and refuses 2.5.
    h = field::fit_grid_cell_size(field_box(box), placement.finest / 2, kSampleBudget);
    if (placement.finest < h) return failed(std::move(hollow), MeshHollowStatus::too_large_for_wall);
  }
  const field::Grid grid = grid_of(box, 2 * h, h);
  // Stops at 0 because the counts are unsigned and a plain subtraction would wrap round.
  const auto room_after = [&](std::uint64_t used) { return used < most_triangles ? most_triangles - used : 0; };

  // The cap on the joined mesh is kept while the skins are made: a skin past it is only counted.
  const std::uint64_t old_count = old_skin.triangles.size() / 3;
  std::optional<Skin> inner;
  if (placement.depth > 0) {
    // The old skin uses up room only if it stays as the outer one. With a cap of 1000 and 300 old
    // triangles, an inward wall leaves 700 for the inner skin.
    inner = offset_skin(old_skin, -placement.depth, grid, room_after(placement.growth > 0 ? 0 : old_count));
    // Running out of room is not a failure here: the count is still needed for the total below.
    if (!inner->solid.ok && !inner->over) {
      hollow.reason = inner->solid.reason;
      return failed(std::move(hollow), MeshHollowStatus::wall_unworked);
    }
    if (inner->count == 0) return failed(std::move(hollow), MeshHollowStatus::no_inside_left);
  }
  std::optional<Skin> outer;
  if (placement.growth > 0) {
    outer = offset_skin(old_skin, placement.growth, grid, room_after(inner ? inner->count : old_count));
    if (!outer->solid.ok && !outer->over) {
      hollow.reason = outer->solid.reason;
      return failed(std::move(hollow), MeshHollowStatus::wall_unworked);
    }
    if (outer->count == 0) {
      hollow.reason.set("feature.hollow.grown_empty", "The grown surface came back empty");
      return failed(std::move(hollow), MeshHollowStatus::wall_unworked);
    }
  }
  // Whichever skin was not made is the old one, so its count stands in.
  hollow.triangles = (outer ? outer->count : old_count) + (inner ? inner->count : old_count);
  if (hollow.triangles > most_triangles) return failed(std::move(hollow), MeshHollowStatus::too_many_triangles);

  append_skin(hollow.joined, outer ? outer->solid.triangles : old_skin, false);
  append_skin(hollow.joined, inner ? inner->solid.triangles : old_skin, true);
  // With no inner skin the old surface bounds the void, so the void is the whole old volume.
  hollow.void_volume = inner ? inner->solid.volume : hollow.volume_before;
  return hollow;
}

}  // namespace kelvo::mesh
