#pragma once
// The cube model a strength check solves on: equal cubes on an axis-aligned grid over the body's
// box, which of them are material, which each face touches, and which are held. Deterministic, in
// millimetres; no Open CASCADE here.
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

// The most cubes one check solves; the grid, the fill and the solver's vectors are bounded by it.
inline constexpr std::uint64_t max_strength_cells = 400000;
// A cube counts as material when at least this share of it lies inside the body, and then stiffens
// the part by its share: a grid that overhangs a wall by a fraction of a cube neither thickens it
// nor thins it, so the modelled volume keeps to the body's.
inline constexpr double least_cell_fill = 0.1;
// Cubes the default size puts across the thinnest wall, where the limit allows: enough for the
// stress of a bending wall to be read at its surface rather than a cube's centre below it.
inline constexpr double cells_across_wall = 4.0;
// The most cubes in the box the default size spends on that, so the default stays a check of
// seconds; past it the convergence the check reports says how far the figures may be low.
inline constexpr std::uint64_t wall_cell_budget = 100000;
// Sample rays per column of cubes, for the share of each cube inside: a Fibonacci lattice of 21,
// ray n at x (n + 0.5) / 21 and y ((13 n mod 21) + 0.5) / 21 of the cube, so that no two share a
// row or a column and a wall that cuts a cube square to x or y is read to 1/42 of a cube.
inline constexpr std::uint64_t fill_rays = 21;
inline constexpr std::uint64_t fill_ray_step = 13;

struct CellGrid {
  std::uint64_t nx = 1;
  std::uint64_t ny = 1;
  std::uint64_t nz = 1;
  double side = 1.0;
  Vec3 origin{};
  std::vector<std::uint8_t> inside;  // 1 per material cube, nx * ny * nz of them
  std::vector<double> fill;          // the share of each cube inside the body, 0 to 1

  std::uint64_t cell_count() const { return nx * ny * nz; }
  std::uint64_t node_count() const { return (nx + 1) * (ny + 1) * (nz + 1); }
  std::uint64_t cell_index(std::uint64_t i, std::uint64_t j, std::uint64_t k) const { return i + (j + k * ny) * nx; }
  std::uint64_t node_index(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    return i + (nx + 1) * (j + (ny + 1) * k);
  }
  Vec3 cell_centre(std::uint64_t i, std::uint64_t j, std::uint64_t k) const;
  Vec3 cell_centre(std::uint64_t cell) const;
  Vec3 node_point(std::uint64_t node) const;
  // The eight corners in the element's local order: (0,0,0), (1,0,0), (1,1,0), (0,1,0), then the
  // same four one layer up.
  std::array<std::uint64_t, 8> element_nodes(std::uint64_t cell) const;
  std::uint64_t inside_count() const;
  // The material cubes' shares times the cube's volume.
  double modelled_volume() const;
};

// ceil(dx/h) * ceil(dy/h) * ceil(dz/h) in floating point, so an absurd side cannot overflow it.
double box_cell_count(const Vec3& extents, double side);
// The side that gives about 20,000 cubes in the box, finer when that puts fewer than
// `cells_across_wall` cubes across the thinnest wall (or extent), down to the side that spends
// `wall_cell_budget`, grown by 5 % steps while the count exceeds the limit.
double choose_cell_size(const Vec3& extents, double thinnest_wall);
double choose_cell_size(const Vec3& extents);
// How thick the body's walls are: probe rays along each axis at about `pitch` apart (at most 64 a
// side), the median length of material they cross along each axis, the least of the three. A few
// grazing rays do not move a median. On a kernel failure `error` is filled.
double thinnest_wall(const kernel::Shape& body, const Box& box, double pitch, kernel::KernelError& error);
// The side to suggest when a sent one gives too many cubes: 5 % above the side that just fits.
double fitting_cell_size(const Vec3& extents);
// The grid centred on the box, at least one cube along each axis; no cube is inside yet.
CellGrid make_cell_grid(const Box& box, double side);
// A few probe rays per column; a cube's fill is the share of their length across it that lies inside
// the body, and it is material when that share is at least `least_cell_fill`. On a kernel failure
// `error` is filled and the flags are not to be used.
void mark_inside_cells(CellGrid& grid, const kernel::Shape& body, kernel::KernelError& error);
// The inside cubes whose centre lies within one side of a sample of the triangles (three corner
// points, x y z each, per triangle), ascending.
std::vector<std::uint64_t> face_cells(const CellGrid& grid, const std::vector<double>& corners);
// The corners of the face's inside cubes that are no corner of a held cube, ascending, each once.
std::vector<std::uint64_t> load_nodes(const CellGrid& grid, const std::vector<std::uint64_t>& face,
                                      const std::vector<std::uint64_t>& held);
// The inside cubes that no chain of face neighbours joins to an inside held cube, ascending.
std::vector<std::uint64_t> unheld_cells(const CellGrid& grid, const std::vector<std::uint64_t>& held);

}  // namespace kelvo::analysis
