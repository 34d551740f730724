#pragma once
// Small-strain linear-elastic statics on the cube grid: one 8-node hexahedron per inside cube with
// its incompatible bubble modes condensed out, all cubes sharing one element matrix, solved without
// a global matrix by Jacobi-preconditioned conjugate gradients. Millimetres, newtons, megapascals.
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/strength_cells.hpp"

namespace kelvo::analysis {

struct StrengthMaterial {
  double youngsModulus = 3500.0;
  double poissonRatio = 0.36;
  double yieldStrength = 50.0;
  double layerStrength = 30.0;
};

struct FaceLoad {
  std::vector<std::uint64_t> cells;  // the face's cubes, ascending
  Vec3 force{};                      // total, newtons
};

struct SolverLimits {
  std::int32_t max_iterations = 20000;
  double tolerance = 1e-7;
  // Threads of the element pass; 0 takes the machine's count. The answer's bytes never depend on it.
  unsigned threads = 0;
};

struct StrengthSolution {
  bool converged = false;
  std::int32_t iterations = 0;
  double relative_residual = 0.0;
  std::vector<double> displacements;  // x, y, z per grid node
  std::vector<double> stresses;       // xx, yy, zz, xy, yz, zx per cube
};

using Matrix6 = std::array<double, 36>;  // row-major

Matrix6 isotropic_elasticity(double youngs_modulus, double poisson_ratio);
// 24 x 24, row-major; degrees of freedom node by node in the corner order, x y z together.
std::vector<double> hex_element_stiffness(double youngs_modulus, double poisson_ratio, double side);
// The stress at each corner of a cube from its 24 corner displacements, bubble modes included, so
// a bending cube reads the stress at its faces and not only at its centre: 8 matrices of 6 x 24,
// row-major, corner by corner in the element's order.
std::vector<double> corner_stress_matrices(double youngs_modulus, double poisson_ratio, double side);
// Overwrites `b` (n x m, row-major) with the solution of a * x = b by elimination with partial
// pivoting; `a` (n x n, row-major) is destroyed. No zero-pivot test: callers hand it definite systems.
void solve_dense(std::vector<double>& a, std::size_t n, std::vector<double>& b, std::size_t m);

// The nodes a hold fixes: the corners of the held cubes on the held face's side, those no free
// material cube shares, so that the part is held at its face and not a cube deep inside it; a held
// cube with no such corner (a face smaller than its neighbourhood of cubes) fixes all eight.
void held_nodes(const CellGrid& grid, const std::vector<std::uint64_t>& held, std::vector<std::uint8_t>& fixed);

// The inside cubes with their corners and their shares of material, the element list the
// stiffness pass walks; a cube stiffens the part by its share.
struct ElementList {
  std::vector<std::uint64_t> cells;
  std::vector<std::array<std::uint64_t, 8>> nodes;
  std::vector<double> fill;
};
ElementList inside_elements(const CellGrid& grid);

// y = K p over the elements, zero at every component whose flag is 0. Each element's product is
// made apart (in parallel when `threads` > 1) and they are summed in element order, so the bytes
// do not depend on the thread count.
void apply_stiffness(const ElementList& elements, const std::vector<double>& ke, const std::vector<std::uint8_t>& free,
                     const std::vector<double>& p, std::vector<double>& y, unsigned threads = 1);

StrengthSolution solve_strength(const CellGrid& grid, const std::vector<std::uint64_t>& held,
                                const std::vector<FaceLoad>& loads, const StrengthMaterial& material,
                                const SolverLimits& limits);

}  // namespace kelvo::analysis
