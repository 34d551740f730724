#include "analysis/strength_check.hpp"
#include "analysis/strength_materials.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/surface_samples.hpp"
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

namespace {

// One grid's cube model, from the inside test to the solve.
struct CubeModel {
  CellGrid grid;
  std::vector<std::vector<std::uint64_t>> touched;  // per face
  std::vector<std::uint64_t> held;
  std::vector<FaceLoad> loads;
  StrengthSolution solution;
};

// Fills `model` up to its solve and answers none, or the first fault in the order a caller refuses
// them; the fault's face and entry land in `result`. The triangulation is made on the first call.
StrengthResult::Fault build_model(const kernel::Shape& body, const Box& box, double side, const StrengthRequest& request,
                                  std::optional<DisplayMesh>& mesh, CubeModel& model, StrengthResult& result) {
  model.grid = make_cell_grid(box, side);
  mark_inside_cells(model.grid, body, result.error);
  if (result.error.reports_failure()) return StrengthResult::kernel_failure;
  if (model.grid.inside_count() == 0) return StrengthResult::no_cells;

  const std::size_t face_count = body.face_count();
  if (!mesh) {
    mesh = kernel::tessellate(body, face_quality_level, result.error);
    if (result.error.reports_failure()) return StrengthResult::kernel_failure;
  }
  model.touched.assign(face_count, {});
  {
    const std::vector<std::vector<double>> corners = face_corners(*mesh, face_count);
    for (std::size_t face = 0; face < face_count; ++face) model.touched[face] = face_cells(model.grid, corners[face]);
  }

  std::vector<std::uint64_t>& held = model.held;
  for (std::size_t entry = 0; entry < request.fixed.size(); ++entry) {
    const std::vector<std::uint64_t>& list = model.touched[request.fixed[entry]];
    if (list.empty()) {
      result.face = request.fixed[entry];
      result.entry = entry;
      return StrengthResult::face_no_cells;
    }
    held.insert(held.end(), list.begin(), list.end());
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());

  std::vector<FaceLoad>& loads = model.loads;
  for (std::size_t entry = 0; entry < request.loads.size(); ++entry) {
    const StrengthLoad& load = request.loads[entry];
    const std::vector<std::uint64_t>& list = model.touched[load.face];
    result.face = load.face;
    result.entry = entry;
    result.face_is_load = true;
    if (list.empty()) return StrengthResult::face_no_cells;
    if (load_nodes(model.grid, list, held).empty()) return StrengthResult::load_held;
    loads.push_back({list, load.force});
  }
  result.face = 0;
  result.entry = 0;
  result.face_is_load = false;

  if (const std::vector<std::uint64_t> loose = unheld_cells(model.grid, held); !loose.empty()) {
    result.unheld_count = loose.size();
    return StrengthResult::unheld;
  }
  return StrengthResult::none;
}

void solve_model(CubeModel& model, const StrengthRequest& request) {
  model.solution = solve_strength(model.grid, model.held, model.loads, request.material, request.limits);
}

// The peaks of one solve. A cube's stress is read at its corners, where a bending wall is most
// stressed, moved toward its centre as far as the cube is empty, so that a cube that overhangs the
// body reads about the body's surface and not the air beyond it.
struct Peaks {
  double displacement = 0.0;
  std::uint64_t moved = 0;
  std::vector<double> mises;  // per cube
  double stress = 0.0, layer = 0.0;
  std::uint64_t stress_cell = 0, layer_cell = 0;
};

Peaks read_peaks(const CubeModel& model, const StrengthRequest& request) {
  const CellGrid& grid = model.grid;
  const StrengthSolution& solution = model.solution;
  Peaks peaks;
  for (std::uint64_t node = 0; node < grid.node_count(); ++node) {
    const double* u = solution.displacements.data() + 3 * node;
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length > peaks.displacement) {
      peaks.displacement = length;
      peaks.moved = node;
    }
  }
  const std::vector<double> corners =
      corner_stress_matrices(request.material.youngsModulus, request.material.poissonRatio, grid.side);
  peaks.mises.assign(grid.cell_count(), 0.0);
  for (std::uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
    if (!grid.inside[cell]) continue;
    const std::array<std::uint64_t, 8> nodes = grid.element_nodes(cell);
    double u[24];
    for (int a = 0; a < 8; ++a) {
      for (int c = 0; c < 3; ++c) u[3 * a + c] = solution.displacements[3 * nodes[a] + c];
    }
    const double* centre = solution.stresses.data() + 6 * cell;
    const double reach = std::max(0.0, 2.0 * (grid.fill.empty() ? 1.0 : grid.fill[cell]) - 1.0);
    double highest = 0.0, layer = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      double s[6];
      for (int row = 0; row < 6; ++row) {
        const double* m = corners.data() + (corner * 6 + row) * 24;
        double sum = 0.0;
        for (int j = 0; j < 24; ++j) sum += m[j] * u[j];
        s[row] = centre[row] + reach * (sum - centre[row]);
      }
      highest = std::max(highest, von_mises(s));
      if (request.build_direction) layer = std::max(layer, across_layers(s, *request.build_direction));
    }
    peaks.mises[cell] = highest;
    if (highest > peaks.stress) {
      peaks.stress = highest;
      peaks.stress_cell = cell;
    }
    if (layer > peaks.layer) {
      peaks.layer = layer;
      peaks.layer_cell = cell;
    }
  }
  return peaks;
}

// By how much, as a share, a figure may be below what ever finer cubes would read, from the
// figure at two sizes: with an error that shrinks in proportion to the cube side, halving it
// again would add what the last halving added.
double low_by(double fine, double coarse) { return fine > 0.0 && fine > coarse ? (fine - coarse) / fine : 0.0; }
// And above it, where the coarser cubes read more: the figure falls as the cubes shrink.
double high_by(double fine, double coarse) { return fine > 0.0 && coarse > fine ? (coarse - fine) / fine : 0.0; }

// Where on the part a cube corner lies: the corner itself where the eight cubes about it are whole
// material, else the nearest point of the part's surface, since a corner of a cube the surface cuts
// may lie outside the part by most of a cube.
Vec3 on_the_part(const CellGrid& grid, std::uint64_t node, const DisplayMesh& mesh) {
  const Vec3 corner = grid.node_point(node);
  const std::uint64_t i = node % (grid.nx + 1), j = node / (grid.nx + 1) % (grid.ny + 1),
                      k = node / ((grid.nx + 1) * (grid.ny + 1));
  bool enclosed = true;
  for (std::uint64_t dk = 0; dk < 2 && enclosed; ++dk) {
    for (std::uint64_t dj = 0; dj < 2 && enclosed; ++dj) {
      for (std::uint64_t di = 0; di < 2 && enclosed; ++di) {
        if (i + di < 1 || j + dj < 1 || k + dk < 1 || i + di > grid.nx || j + dj > grid.ny || k + dk > grid.nz) {
          enclosed = false;
          break;
        }
        const std::uint64_t cell = grid.cell_index(i + di - 1, j + dj - 1, k + dk - 1);
        enclosed = grid.inside[cell] != 0 && grid.fill[cell] >= 1.0;
      }
    }
  }
  if (enclosed) return corner;
  const auto vertex = [&](std::uint32_t index) {
    return Vec3{mesh.positions[3 * index], mesh.positions[3 * index + 1], mesh.positions[3 * index + 2]};
  };
  Vec3 nearest = corner;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vec3 q = closest_point_on_triangle(
        corner, SurfaceTriangle{vertex(mesh.indices[t]), vertex(mesh.indices[t + 1]), vertex(mesh.indices[t + 2]), {}, 0});
    const Vec3 d = sub3(q, corner);
    const double squared = dot3(d, d);
    if (squared < best) best = squared, nearest = q;
  }
  // A corner on the surface already (a cube face flush with the part's) stays where it is.
  return best <= 1e-18 ? corner : nearest;
}

}  // namespace

// Everything the solve needs, taken from the shape: both grids built, the faces' names.
struct PreparedStrength {
  StrengthRequest request;
  std::vector<std::string> face_ids;
  double wall = 0.0;
  CubeModel fine;
  std::optional<CubeModel> coarse;  // none when the cubes twice the side cannot be solved
  DisplayMesh surface;               // the part's triangles, for where on it a corner lies
};

std::optional<StrengthMaterial> known_strength_material(std::string_view name) {
  // Young's modulus, Poisson's ratio, yield and layer strength, MPa: handbook values for the grade
  // the catalogue names, the lower yield where tempers differ. A printed plastic's layers hold
  // about six tenths of its strength along them.
  static constexpr std::array<std::pair<std::string_view, StrengthMaterial>, 11> known{{
      {"Mild steel", {200000, 0.29, 250, 250}},
      {"Stainless steel 304", {193000, 0.29, 215, 215}},
      {"Aluminium 6061", {68900, 0.33, 276, 276}},
      {"Brass", {110000, 0.34, 75, 75}},
      {"Copper", {117000, 0.34, 33, 33}},
      {"Titanium Ti-6Al-4V", {113800, 0.34, 880, 880}},
      {"ABS", {2000, 0.35, 35, 21}},
      {"PLA", {3500, 0.36, 50, 30}},
      {"PETG", {2000, 0.38, 45, 27}},
      {"Nylon (PA12)", {1600, 0.39, 45, 27}},
      {"Polycarbonate", {2300, 0.37, 60, 36}},
  }};
  for (const auto& [known_name, material] : known) {
    if (known_name == name) return material;
  }
  return std::nullopt;
}

StrengthPreparation prepare_strength(const kernel::Shape& body, const StrengthRequest& request,
                                     const std::function<std::string(std::uint64_t)>& face_id) {
  StrengthPreparation prepared;
  StrengthResult& result = prepared.result;
  const Box box = kernel::bounding_box_or_zero(body);
  const Vec3 extents{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  const auto limit = static_cast<double>(max_strength_cells);
  const double wall = thinnest_wall(body, box, choose_cell_size(extents), result.error);
  if (result.error.reports_failure()) {
    result.fault = StrengthResult::kernel_failure;
    return prepared;
  }
  if (request.cell_size) {
    result.cell_size = *request.cell_size;
    const double count = box_cell_count(extents, result.cell_size);
    if (count > limit) {
      result.fault = StrengthResult::too_many_cells;
      result.cell_count = count;
      result.suggested = round_up_two_figures(fitting_cell_size(extents));
      return prepared;
    }
  } else {
    result.cell_size = choose_cell_size(extents, wall);
  }

  auto model = std::make_shared<PreparedStrength>();
  model->request = request;
  model->wall = wall;
  std::optional<DisplayMesh> mesh;
  result.fault = build_model(body, box, result.cell_size, request, mesh, model->fine, result);
  if (result.fault != StrengthResult::none) return prepared;
  const std::size_t face_count = body.face_count();
  model->face_ids.reserve(face_count);
  for (std::uint64_t face = 0; face < face_count; ++face) model->face_ids.push_back(face_id(face));
  // The cubes twice the side are read from the shape now, while it is at hand; they are solved
  // only when the first solve finds stress.
  CubeModel coarse;
  StrengthResult scratch;
  if (build_model(body, box, 2.0 * model->fine.grid.side, request, mesh, coarse, scratch) == StrengthResult::none) {
    model->coarse = std::move(coarse);
  }
  if (mesh) model->surface = std::move(*mesh);
  prepared.model = std::move(model);
  return prepared;
}

StrengthResult solve_prepared(StrengthPreparation prepared) {
  StrengthResult result = std::move(prepared.result);
  if (result.fault != StrengthResult::none || !prepared.model) return result;
  PreparedStrength& model_kept = *prepared.model;
  const StrengthRequest& request = model_kept.request;
  const double wall = model_kept.wall;
  CubeModel& model = model_kept.fine;
  solve_model(model, request);
  const CellGrid& grid = model.grid;
  const std::size_t face_count = model_kept.face_ids.size();
  const auto face_id = [&](std::uint64_t face) { return model_kept.face_ids[face]; };
  const Peaks peaks = read_peaks(model, request);
  StrengthReport& report = result.report;
  report.displacement.max = snap_to_step(peaks.displacement, 1e-9);
  if (peaks.displacement > 0.0) {
    const double* u = model.solution.displacements.data() + 3 * peaks.moved;
    const double largest = peaks.displacement;
    report.displacement.at = snapped(on_the_part(grid, peaks.moved, model_kept.surface));
    report.displacement.direction = snapped(Vec3{u[0] / largest, u[1] / largest, u[2] / largest}, 1e-12);
  }

  struct Hot {
    std::uint64_t face;
    double stress;
  };
  std::vector<Hot> hot;
  std::optional<std::string> stress_face;
  const double peak = peaks.stress, layer_peak = peaks.layer;
  for (std::uint64_t face = 0; face < face_count; ++face) {
    double highest = 0.0;
    for (const std::uint64_t cell : model.touched[face]) highest = std::max(highest, peaks.mises[cell]);
    if (highest > 0.0) hot.push_back({face, highest});
    if (peak > 0.0 && !stress_face &&
        std::binary_search(model.touched[face].begin(), model.touched[face].end(), peaks.stress_cell)) {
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
        layer_peak > 0.0 ? std::optional<Vec3>(snapped(grid.cell_centre(peaks.layer_cell))) : std::nullopt,
        layer_factor ? std::optional<double>(snap_to_step(*layer_factor, 1e-6)) : std::nullopt};
  }
  std::optional<double> factor = yield_factor;
  if (layer_factor) factor = yield_factor ? std::min(*yield_factor, *layer_factor) : *layer_factor;

  report.stress = {snap_to_step(peak, 1e-6),
                   peak > 0.0 ? std::optional<Vec3>(snapped(grid.cell_centre(peaks.stress_cell))) : std::nullopt,
                   std::move(stress_face)};
  if (factor) report.safety_factor = snap_to_step(*factor, 1e-6);
  report.material = material;
  if (request.build_direction) report.build_direction = snapped(*request.build_direction, 1e-12);
  report.cell_size = snap_to_step(grid.side, 1e-9);
  report.cells = grid.inside_count();
  report.modelled_volume = snap_to_step(grid.modelled_volume(), 1e-9);
  report.converged = model.solution.converged;
  report.iterations = model.solution.iterations;
  if (std::isfinite(wall)) report.thinnest_wall = snap_to_step(wall, 1e-6);

  // The same check on cubes twice the side, an eighth of the work, says how far the figures are
  // from what finer cubes would read.
  if (peak > 0.0 && model_kept.coarse) {
    CubeModel& coarse = *model_kept.coarse;
    solve_model(coarse, request);
    {
      const Peaks second = read_peaks(coarse, request);
      report.convergence = StrengthConvergence{
          snap_to_step(coarse.grid.side, 1e-9),
          snap_to_step(second.displacement, 1e-9),
          snap_to_step(second.stress, 1e-6),
          snap_to_step(100.0 * low_by(peaks.displacement, second.displacement), 0.1),
          snap_to_step(100.0 * low_by(peak, second.stress), 0.1),
          snap_to_step(100.0 * high_by(peaks.displacement, second.displacement), 0.1),
          snap_to_step(100.0 * high_by(peak, second.stress), 0.1)};
      report.may_be_low = std::max(report.convergence->displacement_low_by, report.convergence->stress_low_by) >=
                          worth_saying_low_by;
      report.may_be_high = std::max(report.convergence->displacement_high_by, report.convergence->stress_high_by) >=
                           worth_saying_low_by;
    }
  }
  return result;
}

StrengthResult check_strength(const kernel::Shape& body, const StrengthRequest& request,
                              const std::function<std::string(std::uint64_t)>& face_id) {
  return solve_prepared(prepare_strength(body, request, face_id));
}

}  // namespace kelvo::analysis
