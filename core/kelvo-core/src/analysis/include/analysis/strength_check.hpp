#pragma once
// A first-order strength check of one solid under one load case, from faces already resolved to
// indices to the reply: the cube model, the solve, the peaks and the safety factors. The caller
// turns a fault into its refusal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/strength_cells.hpp"
#include "analysis/strength_solver.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

struct StrengthLoad {
  std::uint64_t face = 0;
  Vec3 force{};
};

struct StrengthRequest {
  std::vector<std::uint64_t> fixed;  // face indices, in argument order
  std::vector<StrengthLoad> loads;
  StrengthMaterial material;
  std::optional<Vec3> build_direction;  // unit
  std::optional<double> cell_size;
  SolverLimits limits;
};

// Every figure held to the step the check can tell apart: points to 1e-9 mm, directions to 1e-12,
// stresses and factors to 1e-6. A peak of nothing has no place and no factor.
struct StrengthDisplacement {
  double max = 0.0;
  std::optional<Vec3> at;
  std::optional<Vec3> direction;
};

struct StrengthPeak {
  double max = 0.0;
  std::optional<Vec3> at;
  std::optional<std::string> face;  // the face the peak cell touches, for the von Mises stress
};

struct LayerPeak {
  double max = 0.0;
  std::optional<Vec3> at;
  std::optional<double> safety_factor;
};

struct HotFace {
  std::string face;
  double stress = 0.0;
};

// The same check on cubes twice the side, and by how many per cent the figures may be below what
// ever finer cubes would read, or above it where the coarser cubes read more.
struct StrengthConvergence {
  double cell_size = 0.0;
  double displacement = 0.0;
  double stress = 0.0;
  double displacement_low_by = 0.0;  // per cent, to 0.1
  double stress_low_by = 0.0;
  double displacement_high_by = 0.0;  // per cent, to 0.1
  double stress_high_by = 0.0;
};

struct StrengthReport {
  StrengthDisplacement displacement;
  StrengthPeak stress;
  std::optional<double> safety_factor;  // the lesser of the yield's and the layers'
  std::optional<LayerPeak> across_layers;  // with a build direction only
  std::vector<HotFace> hot_faces;        // highest first, at most ten
  StrengthMaterial material;
  std::optional<Vec3> build_direction;
  double cell_size = 0.0;
  std::uint64_t cells = 0;
  double modelled_volume = 0.0;
  bool converged = false;
  std::int32_t iterations = 0;
  std::optional<double> thinnest_wall;             // mm, the walls' median thickness along the thinnest axis
  std::optional<StrengthConvergence> convergence;  // none when nothing is stressed or the coarser cubes fail
  bool may_be_low = false;  // the convergence says a figure may be low by `worth_saying_low_by` or more
  bool may_be_high = false;  // or high by as much
};

// Per cent below which a figure's possible shortfall is left to the convergence numbers alone.
inline constexpr double worth_saying_low_by = 5.0;

struct StrengthResult {
  enum Fault : std::uint8_t { none, too_many_cells, kernel_failure, no_cells, face_no_cells, load_held, unheld };
  Fault fault = none;
  double cell_size = 0.0;
  double cell_count = 0.0;     // too_many_cells: the count at the sent side
  double suggested = 0.0;      // too_many_cells: the side to send, two significant figures, rounded up
  std::uint64_t face = 0;      // face_no_cells, load_held: the face index
  bool face_is_load = false;   // face_no_cells: the face came from loads (else from fixed)
  std::size_t entry = 0;       // face_no_cells, load_held: its position in fixed or loads
  std::uint64_t unheld_count = 0;
  kernel::KernelError error;   // kernel_failure
  StrengthReport report;       // none
};

inline constexpr const char* not_modelled_words[] = {"contact",         "largeDeflection",  "buckling",
                                                     "fatigueAndCreep", "finerThanOneCube", "holdOneCubeDeep"};

// Rounded up to two significant figures: 0.8734 gives 0.88, 12.31 gives 13.
double round_up_two_figures(double value);

// The check in two parts. The first reads the shape (its thinnest wall, which cubes lie inside,
// which each face touches) and names every face; it runs where the document is held. The second
// solves on what the first took and touches no shape, so a thread of its own may run it while the
// document goes on changing; its figures are those of the whole check run at once.
struct PreparedStrength;
struct StrengthPreparation {
  StrengthResult result;  // its fault when the shape already refuses the check
  std::shared_ptr<PreparedStrength> model;
};
StrengthPreparation prepare_strength(const kernel::Shape& body, const StrengthRequest& request,
                                     const std::function<std::string(std::uint64_t)>& face_id);
StrengthResult solve_prepared(StrengthPreparation prepared);

// `face_id` names a face index for the reply. Both parts at once.
StrengthResult check_strength(const kernel::Shape& body, const StrengthRequest& request,
                              const std::function<std::string(std::uint64_t)>& face_id);

}  // namespace kelvo::analysis
