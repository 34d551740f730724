#include "analysis/strength_check.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/tessellation.hpp"
#include "kelvo/step_snap.hpp"

namespace kelvo::analysis {
namespace {

constexpr std::int32_t face_quality_level = 24;
constexpr std::size_t hot_face_count = 10;

// Points are held to 1e-9 mm, directions to 1e-12.
Vec3 snapped(const Vec3& point, double step = 1e-9) {
  return {snap_to_step(point.x, step), snap_to_step(point.y, step), snap_to_step(point.z, step)};
}

double von_mises(const double* s) {
  const double a = s[0] - s[1], b = s[1] - s[2], c = s[2] - s[0];
  return std::sqrt(0.5 * (a * a + b * b + c * c) + 3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
}

double across_layers(const double* s, const Vec3& d) {
  return d.x * d.x * s[0] + d.y * d.y * s[1] + d.z * d.z * s[2] +
         2.0 * (d.x * d.y * s[3] + d.y * d.z * s[4] + d.z * d.x * s[5]);
}

// The corner points of each face's triangles, three per triangle, in face order.
std::vector<std::vector<double>> face_corners(const DisplayMesh& mesh, std::size_t face_count) {
  std::vector<std::vector<double>> faces(face_count);
  std::size_t triangle = 0;
  for (std::size_t face = 0; face < mesh.faceTriangleCounts.size(); ++face) {
    const std::uint32_t count = mesh.faceTriangleCounts[face];
    for (std::uint32_t t = 0; t < count; ++t, ++triangle) {
      if (face >= face_count) continue;
      for (int c = 0; c < 3; ++c) {
        const std::size_t vertex = mesh.indices[3 * triangle + c];
        faces[face].insert(faces[face].end(), mesh.positions.begin() + 3 * vertex,
                           mesh.positions.begin() + 3 * vertex + 3);
      }
    }
  }
  return faces;
}

}  // namespace

double round_up_two_figures(double value) {
  if (!(value > 0.0)) return value;
  const int exponent = static_cast<int>(std::floor(std::log10(value))) - 1;
  // The factor 1 - 1e-12 keeps a value already on two figures from rounding up past itself.
  if (exponent < 0) {
    const double scale = std::pow(10.0, -exponent);
    return std::ceil(value * scale * (1.0 - 1e-12)) / scale;
  }
  const double scale = std::pow(10.0, exponent);
  return std::ceil(value / scale * (1.0 - 1e-12)) * scale;
}

StrengthResult check_strength(const kernel::Shape& body, const StrengthRequest& request,
                              const std::function<std::string(std::uint64_t)>& face_id) {
  StrengthResult result;
  const Box box = kernel::bounding_box_or_zero(body);
  const Vec3 extents{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  const auto limit = static_cast<double>(max_strength_cells);
  if (request.cell_size) {
    result.cell_size = *request.cell_size;
    const double count = box_cell_count(extents, result.cell_size);
    if (count > limit) {
      result.fault = StrengthResult::too_many_cells;
      result.cell_count = count;
      result.suggested = round_up_two_figures(fitting_cell_size(extents));
      return result;
    }
  } else {
    result.cell_size = choose_cell_size(extents);
  }

  CellGrid grid = make_cell_grid(box, result.cell_size);
  mark_inside_cells(grid, body, result.error);
  if (result.error.reports_failure()) {
    result.fault = StrengthResult::kernel_failure;
    return result;
  }
  const std::uint64_t cells = grid.inside_count();
  if (cells == 0) {
    result.fault = StrengthResult::no_cells;
    return result;
  }

  const std::size_t face_count = body.face_count();
  const DisplayMesh mesh = kernel::tessellate(body, face_quality_level, result.error);
  if (result.error.reports_failure()) {
    result.fault = StrengthResult::kernel_failure;
    return result;
  }
  std::vector<std::vector<std::uint64_t>> touched(face_count);
  {
    const std::vector<std::vector<double>> corners = face_corners(mesh, face_count);
    for (std::size_t face = 0; face < face_count; ++face) touched[face] = face_cells(grid, corners[face]);
  }

  std::vector<std::uint64_t> held;
  for (std::size_t entry = 0; entry < request.fixed.size(); ++entry) {
    const std::vector<std::uint64_t>& list = touched[request.fixed[entry]];
    if (list.empty()) {
      result.fault = StrengthResult::face_no_cells;
      result.face = request.fixed[entry];
      result.entry = entry;
      return result;
    }
    held.insert(held.end(), list.begin(), list.end());
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());

  std::vector<FaceLoad> loads;
  for (std::size_t entry = 0; entry < request.loads.size(); ++entry) {
    const StrengthLoad& load = request.loads[entry];
    const std::vector<std::uint64_t>& list = touched[load.face];
    result.face = load.face;
    result.entry = entry;
    result.face_is_load = true;
    if (list.empty()) {
      result.fault = StrengthResult::face_no_cells;
      return result;
    }
    if (load_nodes(grid, list, held).empty()) {
      result.fault = StrengthResult::load_held;
      return result;
    }
    loads.push_back({list, load.force});
  }
  result.face = 0;
  result.entry = 0;
  result.face_is_load = false;

  if (const std::vector<std::uint64_t> loose = unheld_cells(grid, held); !loose.empty()) {
    result.fault = StrengthResult::unheld;
    result.unheld_count = loose.size();
    return result;
  }

  const StrengthSolution solution = solve_strength(grid, held, loads, request.material, request.limits);

  double largest = 0.0;
  std::uint64_t moved = 0;
  for (std::uint64_t node = 0; node < grid.node_count(); ++node) {
    const double* u = solution.displacements.data() + 3 * node;
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length > largest) {
      largest = length;
      moved = node;
    }
  }
  StrengthReport& report = result.report;
  report.displacement.max = snap_to_step(largest, 1e-9);
  if (largest > 0.0) {
    const double* u = solution.displacements.data() + 3 * moved;
    report.displacement.at = snapped(grid.node_point(moved));
    report.displacement.direction = snapped(Vec3{u[0] / largest, u[1] / largest, u[2] / largest}, 1e-12);
  }

  std::vector<double> mises(grid.cell_count(), 0.0);
  double peak = 0.0, layer_peak = 0.0;
  std::uint64_t peak_cell = 0, layer_cell = 0;
  for (std::uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
    if (!grid.inside[cell]) continue;
    const double* s = solution.stresses.data() + 6 * cell;
    mises[cell] = von_mises(s);
    if (mises[cell] > peak) {
      peak = mises[cell];
      peak_cell = cell;
    }
    if (request.build_direction) {
      const double across = across_layers(s, *request.build_direction);
      if (across > layer_peak) {
        layer_peak = across;
        layer_cell = cell;
      }
    }
  }

  struct Hot {
    std::uint64_t face;
    double stress;
  };
  std::vector<Hot> hot;
  std::optional<std::string> stress_face;
  for (std::uint64_t face = 0; face < face_count; ++face) {
    double highest = 0.0;
    for (const std::uint64_t cell : touched[face]) highest = std::max(highest, mises[cell]);
    if (highest > 0.0) hot.push_back({face, highest});
    if (peak > 0.0 && !stress_face &&
        std::binary_search(touched[face].begin(), touched[face].end(), peak_cell)) {
      stress_face = face_id(face);
    }
  }
  std::stable_sort(hot.begin(), hot.end(), [](const Hot& a, const Hot& b) { return a.stress > b.stress; });
  for (std::size_t n = 0; n < std::min(hot.size(), hot_face_count); ++n) {
    report.hot_faces.push_back({face_id(hot[n].face), snap_to_step(hot[n].stress, 1e-6)});
  }

  const StrengthMaterial& material = request.material;
  std::optional<double> yield_factor, layer_factor;
  if (peak > 0.0) yield_factor = material.yieldStrength / peak;
  if (request.build_direction) {
    if (layer_peak > 0.0) layer_factor = material.layerStrength / layer_peak;
    report.across_layers = LayerPeak{
        snap_to_step(layer_peak, 1e-6),
        layer_peak > 0.0 ? std::optional<Vec3>(snapped(grid.cell_centre(layer_cell))) : std::nullopt,
        layer_factor ? std::optional<double>(snap_to_step(*layer_factor, 1e-6)) : std::nullopt};
  }
  std::optional<double> factor = yield_factor;
  if (layer_factor) factor = yield_factor ? std::min(*yield_factor, *layer_factor) : *layer_factor;

  const double side = grid.side;
  report.stress = {snap_to_step(peak, 1e-6),
                   peak > 0.0 ? std::optional<Vec3>(snapped(grid.cell_centre(peak_cell))) : std::nullopt,
                   std::move(stress_face)};
  if (factor) report.safety_factor = snap_to_step(*factor, 1e-6);
  report.material = material;
  if (request.build_direction) report.build_direction = snapped(*request.build_direction, 1e-12);
  report.cell_size = snap_to_step(side, 1e-9);
  report.cells = cells;
  report.modelled_volume = snap_to_step(static_cast<double>(cells) * side * side * side, 1e-9);
  report.converged = solution.converged;
  report.iterations = solution.iterations;
  return result;
}

}  // namespace kelvo::analysis
