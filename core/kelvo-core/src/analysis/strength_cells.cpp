/*
 * Covers a body's bounding box with equal cubes, decides which cubes hold enough material to
 * count, and ties surface triangles to those cubes. A side length comes from the box and a wall
 * estimate, and make_cell_grid then lays out the grid with every cube outside. mark_inside_cells
 * has to run next, because face_cells, load_nodes and unheld_cells all read `inside`. The two
 * steps that cast rays report failure through the KernelError they are given, so it must be
 * checked before their results are used. Cells and nodes are flat indices with x running fastest,
 * then y, then z.
 */
#include "analysis/strength_cells.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/probe.hpp"

namespace kelvo::analysis {
namespace {

constexpr double target_cells = 20000.0;

// The 1e-9 floor keeps a flat box from giving zero volume, and with it a zero side that later code
// divides by.
double box_volume(const Vec3& extents) {
  return std::max(1e-9, extents.x) * std::max(1e-9, extents.y) * std::max(1e-9, extents.z);
}

// A partly covered cube counts whole, and a flat extent still gets one: 10 at side 3 gives 4, and
// 0 gives 1.
std::uint64_t cells_along(double extent, double side) {
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(extent / side)));
}

}  // namespace

Vec3 CellGrid::cell_centre(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
  return {(static_cast<double>(i) + 0.5) * side + origin.x, (static_cast<double>(j) + 0.5) * side + origin.y,
          (static_cast<double>(k) + 0.5) * side + origin.z};
}

// Undoes the flat index. With nx = 4 and ny = 3, cell 17 is i = 1, j = 1, k = 1, since 1 + 4 + 12
// = 17.
Vec3 CellGrid::cell_centre(std::uint64_t cell) const {
  return cell_centre(cell % nx, (cell / nx) % ny, cell / (nx * ny));
}

// Decodes like a cell index, but each axis has one more node than cells, so the strides are nx + 1
// and ny + 1.
Vec3 CellGrid::node_point(std::uint64_t node) const {
  const std::uint64_t i = node % (nx + 1);
  const std::uint64_t j = (node / (nx + 1)) % (ny + 1);
  const std::uint64_t k = node / ((nx + 1) * (ny + 1));
  return {static_cast<double>(i) * side + origin.x, static_cast<double>(j) * side + origin.y,
          static_cast<double>(k) * side + origin.z};
}

std::array<std::uint64_t, 8> CellGrid::element_nodes(std::uint64_t cell) const {
  const std::uint64_t i = cell % nx;
  const std::uint64_t j = (cell / nx) % ny;
  const std::uint64_t k = cell / (nx * ny);
  // Goes round the lower layer, then round the upper one in the same order. read_peaks lines up
  // displacements with the corner stress matrices by this order, so it cannot change alone.
  return {node_index(i, j, k),         node_index(i + 1, j, k),         node_index(i + 1, j + 1, k),
          node_index(i, j + 1, k),     node_index(i, j, k + 1),         node_index(i + 1, j, k + 1),
          node_index(i + 1, j + 1, k + 1), node_index(i, j + 1, k + 1)};
}

std::uint64_t CellGrid::inside_count() const {
  return static_cast<std::uint64_t>(std::count(inside.begin(), inside.end(), std::uint8_t{1}));
}

double CellGrid::modelled_volume() const {
  double share = 0.0;
  for (std::uint64_t cell = 0; cell < inside.size(); ++cell) {
    // An empty `fill` means no shares were measured, so each inside cube counts as whole.
    if (inside[cell]) share += fill.empty() ? 1.0 : fill[cell];
  }
  return share * side * side * side;
}

// Counted in double, so that a very small side gives a large figure to compare with a limit and
// not an integer overflow.
double box_cell_count(const Vec3& extents, double side) {
  return std::ceil(extents.x / side) * std::ceil(extents.y / side) * std::ceil(extents.z / side);
}

// Starts from the side that splits the box volume into target_cells, refines it when the thinnest
// wall needs smaller cubes, and finally coarsens until the count is within max_strength_cells. A
// 100 x 100 x 20 box starts at the cube root of 200000 / 20000, about 2.15.
double choose_cell_size(const Vec3& extents, double thinnest_wall) {
  const auto limit = static_cast<double>(max_strength_cells);
  double side = std::cbrt(box_volume(extents) / target_cells);
  const double thinnest = std::min({thinnest_wall, extents.x, extents.y, extents.z});
  const double across = thinnest / cells_across_wall;
  if (across < side) {
    // As fine as the wall asks, or as fine as the budget allows.
    const auto budget = static_cast<double>(wall_cell_budget);
    if (box_cell_count(extents, across) <= budget) {
      side = across;
    } else {
      // Volume alone undercounts because partial cubes round up: a 10 x 10 x 10 box at side 3
      // holds 37 cubes by volume but needs 64. The side therefore grows by 5% at a time until the
      // real count fits.
      double within = std::cbrt(box_volume(extents) / budget);
      while (box_cell_count(extents, within) > budget) within *= 1.05;
      // The max takes the coarser of what the wall asks and what the budget allows; the min keeps
      // this refinement from ending coarser than the starting side.
      side = std::min(side, std::max(across, within));
    }
  }
  while (box_cell_count(extents, side) > limit) side *= 1.05;
  return side;
}

// With an infinite wall, the smallest box extent alone can ask for finer cubes. prepare_strength
// uses this form for the probe pitch, before any wall is known.
double choose_cell_size(const Vec3& extents) {
  return choose_cell_size(extents, std::numeric_limits<double>::infinity());
}

// Casts a lattice of parallel rays along each axis, takes the median length of the material spans,
// and returns the smallest of the three medians. The median keeps a few short spans at edges from
// setting the result. A solid 100 x 100 x 2 plate gives 100, 100 and 2, so 2. The result is
// infinite when no ray meets material.
double thinnest_wall(const kernel::Shape& body, const Box& box, double pitch, kernel::KernelError& error) {
  const double low[3] = {box.min.x, box.min.y, box.min.z};
  const double high[3] = {box.max.x, box.max.y, box.max.z};
  double thinnest = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const auto count = [&](int along) {
      // At most 64 rays a side bounds the work at 4096 rays per axis, and at least one is cast
      // even across a flat extent.
      return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil((high[along] - low[along]) / pitch)), 1, 64);
    };
    const std::uint64_t nu = count(u), nv = count(v);
    std::vector<kernel::ProbeRay> rays;
    rays.reserve(nu * nv);
    for (std::uint64_t b = 0; b < nv; ++b) {
      for (std::uint64_t a = 0; a < nu; ++a) {
        double start[3], direction[3] = {0.0, 0.0, 0.0};
        // Rays start one unit before the box and end one unit past it, so faces flush with the box
        // are crossed well within the ray.
        start[axis] = low[axis] - 1.0;
        start[u] = low[u] + (high[u] - low[u]) * (static_cast<double>(a) + 0.5) / static_cast<double>(nu);
        start[v] = low[v] + (high[v] - low[v]) * (static_cast<double>(b) + 0.5) / static_cast<double>(nv);
        direction[axis] = 1.0;
        rays.push_back({{start[0], start[1], start[2]},
                        {direction[0], direction[1], direction[2]},
                        high[axis] - low[axis] + 2.0});
      }
    }
    const std::vector<std::vector<kernel::ProbeSpan>> spans = kernel::probe(body, rays, error);
    if (error.reports_failure()) return thinnest;
    std::vector<double> lengths;
    for (const auto& ray : spans) {
      for (const kernel::ProbeSpan& span : ray) {
        if (span.kind == kernel::probe_material && span.to > span.from) lengths.push_back(span.to - span.from);
      }
    }
    // An axis without material spans has no say, and skipping it also keeps `middle` from pointing
    // past the end of an empty list.
    if (lengths.empty()) continue;
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    thinnest = std::min(thinnest, *middle);
  }
  return thinnest;
}

// The 5% margin leaves room for partial cubes that round up: 1.05 cubed is about 1.16, so the
// count by volume lands about 14% under the limit.
double fitting_cell_size(const Vec3& extents) {
  return std::cbrt(box_volume(extents) / static_cast<double>(max_strength_cells)) * 1.05;
}

CellGrid make_cell_grid(const Box& box, double side) {
  CellGrid grid;
  grid.side = side;
  const Vec3 extents{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  grid.nx = cells_along(extents.x, side);
  grid.ny = cells_along(extents.y, side);
  grid.nz = cells_along(extents.z, side);
  // Centres the grid on the box by sharing the overhang between both ends. An extent of 10 at side
  // 3 takes 4 cubes, 12 long, so the origin sits 1 below the box minimum.
  grid.origin = {box.min.x - (static_cast<double>(grid.nx) * side - extents.x) * 0.5,
                 box.min.y - (static_cast<double>(grid.ny) * side - extents.y) * 0.5,
                 box.min.z - (static_cast<double>(grid.nz) * side - extents.z) * 0.5};
  grid.inside.assign(grid.cell_count(), 0);
  return grid;
}

// Sends fill_rays rays up through each column of cubes and adds up the material length each cube
// receives, which estimates the share of its volume that is filled. On a kernel failure the grid
// is left as it was.
void mark_inside_cells(CellGrid& grid, const kernel::Shape& body, kernel::KernelError& error) {
  const double h = grid.side;
  const auto per_cube = static_cast<double>(fill_rays);
  std::vector<kernel::ProbeRay> rays;
  rays.reserve(grid.nx * grid.ny * fill_rays);
  for (std::uint64_t j = 0; j < grid.ny; ++j) {
    for (std::uint64_t i = 0; i < grid.nx; ++i) {
      for (std::uint64_t n = 0; n < fill_rays; ++n) {
        const double a = (static_cast<double>(n) + 0.5) / per_cube;
        // The multiplier shuffles the second coordinate so the rays spread over the square and do
        // not line up on its diagonal. Five rays with a step of 2 would take rows 0, 2, 4, 1, 3.
        const double b = (static_cast<double>(n * fill_ray_step % fill_rays) + 0.5) / per_cube;
        rays.push_back({{(static_cast<double>(i) + a) * h + grid.origin.x,
                         (static_cast<double>(j) + b) * h + grid.origin.y, grid.origin.z - h},
                        {0.0, 0.0, 1.0},
                        static_cast<double>(grid.nz + 2) * h});
      }
    }
  }
  const std::vector<std::vector<kernel::ProbeSpan>> spans = kernel::probe(body, rays, error);
  if (error.reports_failure()) return;
  grid.fill.assign(grid.cell_count(), 0.0);
  // A ray that crosses a whole cube in material adds h * share, or 1 / fill_rays, so a full cube
  // adds up to one.
  const double share = 1.0 / (per_cube * h);
  for (std::uint64_t ray = 0; ray < spans.size(); ++ray) {
    // Relies on the order in which the rays were pushed: n fastest, then i, then j. With 5 rays
    // per cube and nx = 4, ray 47 is column 9, so i = 1 and j = 2.
    const std::uint64_t column = ray / fill_rays;
    const std::uint64_t i = column % grid.nx;
    const std::uint64_t j = column / grid.nx;
    for (const kernel::ProbeSpan& span : spans[ray]) {
      if (span.kind != kernel::probe_material) continue;
      // The ray starts one cube below the grid.
      const double from = std::max(0.0, span.from - h), to = std::min(static_cast<double>(grid.nz) * h, span.to - h);
      if (!(to > from)) continue;
      const auto first = static_cast<std::uint64_t>(std::floor(from / h));
      // A span reaching the top of the grid would floor to nz, one layer too many.
      const auto last = std::min(grid.nz - 1, static_cast<std::uint64_t>(std::floor(to / h)));
      for (std::uint64_t k = first; k <= last; ++k) {
        const double low = std::max(from, static_cast<double>(k) * h);
        const double high = std::min(to, static_cast<double>(k + 1) * h);
        if (high > low) grid.fill[grid.cell_index(i, j, k)] += (high - low) * share;
      }
    }
  }
  for (std::uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
    grid.fill[cell] = std::min(1.0, grid.fill[cell]);
    grid.inside[cell] = grid.fill[cell] >= least_cell_fill ? 1 : 0;
    // Cubes under the threshold give up their share, so `fill` holds material only for cubes that
    // count as inside.
    if (!grid.inside[cell]) grid.fill[cell] = 0.0;
  }
}

// Takes nine numbers per triangle and returns the inside cubes whose centre lies within one side
// of a sampled surface point. The list is ascending and free of duplicates, which the binary
// search in solve_prepared depends on.
std::vector<std::uint64_t> face_cells(const CellGrid& grid, const std::vector<double>& corners) {
  const double h = grid.side;
  std::vector<std::uint8_t> marked(grid.cell_count(), 0);
  const auto nx = static_cast<std::int64_t>(grid.nx);
  const auto ny = static_cast<std::int64_t>(grid.ny);
  const auto nz = static_cast<std::int64_t>(grid.nz);
  const auto mark_near = [&](const Vec3& sample) {
    // Signed indices, because a sample or its neighbour may fall before the origin, where an
    // unsigned value would wrap and pass the range checks.
    const auto ci = static_cast<std::int64_t>(std::floor((sample.x - grid.origin.x) / h));
    const auto cj = static_cast<std::int64_t>(std::floor((sample.y - grid.origin.y) / h));
    const auto ck = static_cast<std::int64_t>(std::floor((sample.z - grid.origin.z) / h));
    // One cube each way is enough: a centre two cubes away is at least 1.5 sides from the sample.
    for (std::int64_t k = ck - 1; k <= ck + 1; ++k) {
      if (k < 0 || k >= nz) continue;
      for (std::int64_t j = cj - 1; j <= cj + 1; ++j) {
        if (j < 0 || j >= ny) continue;
        for (std::int64_t i = ci - 1; i <= ci + 1; ++i) {
          if (i < 0 || i >= nx) continue;
          const std::uint64_t cell = grid.cell_index(i, j, k);
          if (!grid.inside[cell] || marked[cell]) continue;
          const Vec3 centre = grid.cell_centre(i, j, k);
          const double dx = sample.x - centre.x, dy = sample.y - centre.y, dz = sample.z - centre.z;
          // A reach of one side lets a face find material behind a cube that was too empty to
          // count. If the surface lies 0.3 of a side into such a cube, the next centre inward is
          // 0.8 away.
          if (dx * dx + dy * dy + dz * dz <= h * h) marked[cell] = 1;
        }
      }
    }
  };
  for (std::size_t t = 0; t + 9 <= corners.size(); t += 9) {
    const Vec3 p0{corners[t], corners[t + 1], corners[t + 2]};
    const Vec3 e1{corners[t + 3] - p0.x, corners[t + 4] - p0.y, corners[t + 5] - p0.z};
    const Vec3 e2{corners[t + 6] - p0.x, corners[t + 7] - p0.y, corners[t + 8] - p0.z};
    const Vec3 e3{e2.x - e1.x, e2.y - e1.y, e2.z - e1.z};
    const double longest = std::sqrt(std::max({dot3(e1, e1), dot3(e2, e2), dot3(e3, e3)}));
    // Samples at most half a cube apart along the edges.
    const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(longest / (h / 2.0))));
    const auto steps = static_cast<double>(n);
    // Keeping a + b <= n holds the samples within the triangle, edges included. With n = 2 that
    // gives six points: the corners and the edge midpoints.
    for (std::int64_t a = 0; a <= n; ++a) {
      for (std::int64_t b = 0; b <= n - a; ++b) {
        const double u = static_cast<double>(a) / steps, v = static_cast<double>(b) / steps;
        mark_near({p0.x + e1.x * u + e2.x * v, p0.y + e1.y * u + e2.y * v, p0.z + e1.z * u + e2.z * v});
      }
    }
  }
  std::vector<std::uint64_t> cells;
  for (std::uint64_t cell = 0; cell < marked.size(); ++cell) {
    if (marked[cell]) cells.push_back(cell);
  }
  return cells;
}

// Collects the nodes of the face's cubes that no held cube shares. An empty answer means the
// supports hold the whole loaded face, which build_model reports as load_held.
std::vector<std::uint64_t> load_nodes(const CellGrid& grid, const std::vector<std::uint64_t>& face,
                                      const std::vector<std::uint64_t>& held) {
  std::vector<std::uint64_t> held_nodes;
  for (const std::uint64_t cell : held) {
    for (const std::uint64_t node : grid.element_nodes(cell)) held_nodes.push_back(node);
  }
  std::sort(held_nodes.begin(), held_nodes.end());
  std::vector<std::uint64_t> nodes;
  for (const std::uint64_t cell : face) {
    if (!grid.inside[cell]) continue;
    for (const std::uint64_t node : grid.element_nodes(cell)) {
      if (!std::binary_search(held_nodes.begin(), held_nodes.end(), node)) nodes.push_back(node);
    }
  }
  // Neighbouring cubes share nodes, so sorting must come first for std::unique to leave each node
  // once.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

// Floods outward from the held cubes through shared cube faces and returns the inside cubes it
// never reached, in ascending order. Cubes that meet only at an edge or corner are not joined.
// With nothing held, every inside cube is returned.
std::vector<std::uint64_t> unheld_cells(const CellGrid& grid, const std::vector<std::uint64_t>& held) {
  std::vector<std::uint8_t> visited(grid.cell_count(), 0);
  std::vector<std::uint64_t> stack;
  for (const std::uint64_t cell : held) {
    if (grid.inside[cell] && !visited[cell]) {
      visited[cell] = 1;
      stack.push_back(cell);
    }
  }
  const std::uint64_t layer = grid.nx * grid.ny;
  while (!stack.empty()) {
    const std::uint64_t cell = stack.back();
    stack.pop_back();
    const std::uint64_t i = cell % grid.nx;
    const std::uint64_t j = (cell / grid.nx) % grid.ny;
    const std::uint64_t k = cell / layer;
    // `next` is computed before its bound is known, so `within` has to be tested before it is used
    // as an index. With nx = 4, cell 3 plus one is the start of the next row, and cell 0 minus one
    // wraps round.
    const auto step = [&](bool within, std::uint64_t next) {
      if (within && grid.inside[next] && !visited[next]) {
        visited[next] = 1;
        stack.push_back(next);
      }
    };
    step(i > 0, cell - 1);
    step(i + 1 < grid.nx, cell + 1);
    step(j > 0, cell - grid.nx);
    step(j + 1 < grid.ny, cell + grid.nx);
    step(k > 0, cell - layer);
    step(k + 1 < grid.nz, cell + layer);
  }
  std::vector<std::uint64_t> cells;
  for (std::uint64_t cell = 0; cell < visited.size(); ++cell) {
    if (grid.inside[cell] && !visited[cell]) cells.push_back(cell);
  }
  return cells;
}

}  // namespace kelvo::analysis
