// The display skin of a field body: its zero surface on a grid whose spacing follows the finest
// size the definition names, kept within a sample budget by growing the spacing, never by refusing.
#include <cmath>
#include <numbers>

#include "mesh/field.hpp"
#include "mesh/level_set.hpp"

namespace kelvo::field {

namespace {

// Moves the low sides (entries 0 to 2) out by the margin and the high sides (3 to 5) likewise. The
// callers below pass twice the cell, so the margin grows with the spacing.
Grid widened(const FieldBox& box, double by, double cell) {
  return {box[0] - by, box[1] - by, box[2] - by, box[3] + by, box[4] + by, box[5] + by, cell};
}

// A bound on the growth loops, so they end even when no spacing meets the budget: 1.02 to the
// 2000th is about 1.6e17.
constexpr int kMaxGrowths = 2000;
constexpr double kGrowth = 1.02;

}  // namespace

// The y and z counts are rounded up to powers of two, so the estimate moves in jumps. A box of
// side 10 with cell 1 has 11 nodes an axis, both exponents are 4, and the sum is 6656 + 416 + 26 +
// 1 = 7099.
double grid_node_estimate(const Grid& grid) {
  const double c = grid.cell;
  const double nx = std::floor((grid.max_x - grid.min_x) / c + 1);
  const double ny = std::floor((grid.max_y - grid.min_y) / c + 1);
  const double nz = std::floor((grid.max_z - grid.min_z) / c + 1);
  const double bz = std::ceil(std::log2(nz + 3));
  const double by = std::ceil(std::log2(ny + 3));
  return std::exp2(by + bz + 1) * (nx + 2) + std::exp2(bz + 1) * (ny + 2) + 2 * (nz + 2) + 1;
}

// A cell that already fits comes back unchanged; otherwise it is the first 2 % step within the
// budget, or the last one tried when the growths run out.
double fit_grid_cell_size(const FieldBox& box, double cell, double budget) {
  for (int growth = 0; growth < kMaxGrowths; ++growth) {
    if (grid_node_estimate(widened(box, 2 * cell, cell)) <= budget) break;
    cell *= kGrowth;
  }
  return cell;
}

double display_spacing(const FieldBox& box, double smallest, std::int32_t segments) {
  const double n = segments > 0 ? segments : 64;
  // The arc one segment spans on a circle of radius smallest: radius 1 with the default 64
  // segments gives about 0.098.
  double s = smallest * 2 * std::numbers::pi / n;
  // A smallest size of zero, infinity or NaN gives no usable arc, so the longest side of the box
  // is divided instead.
  if (!(std::isfinite(s) && s > 0)) {
    s = std::max({std::max(box[3] - box[0], 0.0), box[4] - box[1], box[5] - box[2]}) / n;
  }
  for (int growth = 0; growth < kMaxGrowths; ++growth) {
    if (!(grid_node_estimate(widened(box, 2 * s, s)) > kDisplaySampleBudget)) break;
    s *= kGrowth;
  }
  return s;
}

DisplaySkin display_skin(const std::vector<Node>& nodes, std::int32_t segments) {
  DisplaySkin skin;
  if (Reason malformed = check_nodes(nodes); !malformed.empty()) {
    skin.failure = std::move(malformed);
    return skin;
  }
  const FieldBox box = bounds(nodes);
  // An axis whose low side lies above its high side marks an empty box. Equal sides pass.
  if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5]) {
    skin.failure.set("field.display.no_material", "It holds no material");
    return skin;
  }
  if (!is_bounded(box)) {
    skin.failure.set("field.display.unbounded", "It has no outer limit");
    return skin;
  }
  skin.smallest = smallest_size(nodes);
  skin.spacing = display_spacing(box, skin.smallest, segments);
  const mesh::FieldSurface surface = mesh::field_surface(nodes, widened(box, 2 * skin.spacing, skin.spacing),
                                                         skin.spacing * 0.01);
  if (!surface.ok) {
    skin.failure = surface.reason;
    return skin;
  }
  DisplayMesh& out = skin.mesh;
  out.positions = surface.triangles.positions;
  out.indices = surface.triangles.triangles;
  out.normals.resize(out.positions.size());
  const double h = skin.spacing * 0.001;
  std::vector<std::size_t> flat;
  for (std::size_t v = 0; v < out.positions.size() / 3; ++v) {
    const Vec3 p{out.positions[3 * v], out.positions[3 * v + 1], out.positions[3 * v + 2]};
    // Central differences along each axis. The division by 2h is left out because only the
    // direction is kept.
    const Vec3 g{evaluate(nodes, {p.x + h, p.y, p.z}) - evaluate(nodes, {p.x - h, p.y, p.z}),
                 evaluate(nodes, {p.x, p.y + h, p.z}) - evaluate(nodes, {p.x, p.y - h, p.z}),
                 evaluate(nodes, {p.x, p.y, p.z + h}) - evaluate(nodes, {p.x, p.y, p.z - h})};
    const double length = std::sqrt(dot3(g, g));
    // A NaN or infinite gradient fails here too and joins the flat vertices.
    if (length > 0.0 && std::isfinite(length)) {
      out.normals[3 * v] = g.x / length;
      out.normals[3 * v + 1] = g.y / length;
      out.normals[3 * v + 2] = g.z / length;
    } else {
      flat.push_back(v);
    }
  }
  if (!flat.empty()) {
    // Where the field is flat, the vertex takes the mean of its triangles' normals.
    std::vector<double> sums(out.positions.size(), 0.0);
    const std::vector<double>& p = out.positions;
    for (std::size_t i = 0; i + 2 < out.indices.size(); i += 3) {
      const std::uint32_t a = out.indices[i], b = out.indices[i + 1], c = out.indices[i + 2];
      // The cross product keeps its length, twice the triangle's area, so larger triangles weigh
      // more in the sum.
      const Vec3 n = cross3({p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1], p[3 * b + 2] - p[3 * a + 2]},
                            {p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1], p[3 * c + 2] - p[3 * a + 2]});
      for (const std::uint32_t v : {a, b, c}) {
        sums[3 * v] += n.x;
        sums[3 * v + 1] += n.y;
        sums[3 * v + 2] += n.z;
      }
    }
    for (const std::size_t v : flat) {
      const Vec3 n{sums[3 * v], sums[3 * v + 1], sums[3 * v + 2]};
      const double length = std::sqrt(dot3(n, n));
      // Normals that cancel out leave no direction, and +z keeps the result at unit length.
      const Vec3 unit = length > 0.0 ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0.0, 0.0, 1.0};
      out.normals[3 * v] = unit.x;
      out.normals[3 * v + 1] = unit.y;
      out.normals[3 * v + 2] = unit.z;
    }
  }
  return skin;
}

}  // namespace kelvo::field
