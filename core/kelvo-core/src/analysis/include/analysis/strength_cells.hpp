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

struct CellGrid {
  std::uint64_t nx = 1;
  std::uint64_t ny = 1;
  std::uint64_t nz = 1;
  double side = 1.0;
  Vec3 origin{};
  std::vector<std::uint8_t> inside;  // 1 per material cube, nx * ny * nz of them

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
};

// ceil(dx/h) * ceil(dy/h) * ceil(dz/h) in floating point, so an absurd side cannot overflow it.
double box_cell_count(const Vec3& extents, double side);
// The side that gives about 20,000 cubes in the box, a quarter of the thinnest extent when that is
// finer and still fits, grown by 5 % steps while the count exceeds the limit.
double choose_cell_size(const Vec3& extents);
// The side to suggest when a sent one gives too many cubes: 5 % above the side that just fits.
double fitting_cell_size(const Vec3& extents);
// The grid centred on the box, at least one cube along each axis; no cube is inside yet.
CellGrid make_cell_grid(const Box& box, double side);
// One probe ray per column; a cube is material when its centre lies in a stretch inside the body.
// On a kernel failure `error` is filled and the flags are not to be used.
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
