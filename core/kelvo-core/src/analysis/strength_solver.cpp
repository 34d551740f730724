/*
 * Finds how a part made of equal cubic cells deforms and is stressed when some cells are held and
 * others loaded. One 24 x 24 element matrix is built for a full cell, with nine internal bubble
 * modes eliminated, and each element reuses it scaled by its fill. The global matrix is never
 * assembled: conjugate gradients with a diagonal preconditioner call the threaded element pass for
 * each product. Fixed and unused nodes stay in the vectors but are masked to zero throughout.
 * Displacements are then turned into one stress per cell, taken at the cell centre.
 */
#include "analysis/strength_solver.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace kelvo::analysis {
namespace {

// Eight corners with three displacement components each; component c of corner a sits at 3 * a + c
// in every element vector and matrix here.
constexpr int dofs = 24;
// Corner offsets in the element's local order.
constexpr int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The 6 x 24 strain-displacement matrix at natural coordinates (xi, eta, zeta), row-major.
std::array<double, 6 * dofs> strain_matrix(double side, double xi, double eta, double zeta) {
  // Rows are strains in the order xx, yy, zz, xy, yz, zx. The shear rows add both cross
  // derivatives without halving, which the elasticity matrix has to match.
  std::array<double, 6 * dofs> b{};
  // 2 / side converts a derivative in natural coordinates (-1 to 1) to one in length, and 1/8 is
  // the trilinear shape function's factor. For side 2, q is 0.125, so at the centre each
  // derivative is +0.125 or -0.125.
  const double q = (2.0 / side) * (1.0 / 8.0);
  for (int a = 0; a < 8; ++a) {
    const double sx = 2.0 * corner[a][0] - 1.0, sy = 2.0 * corner[a][1] - 1.0, sz = 2.0 * corner[a][2] - 1.0;
    const double dx = q * sx * (1.0 + sy * eta) * (1.0 + sz * zeta);
    const double dy = q * sy * (1.0 + sx * xi) * (1.0 + sz * zeta);
    const double dz = q * sz * (1.0 + sx * xi) * (1.0 + sy * eta);
    const int c = 3 * a;
    b[0 * dofs + c] = dx;
    b[1 * dofs + c + 1] = dy;
    b[2 * dofs + c + 2] = dz;
    b[3 * dofs + c] = dy;
    b[3 * dofs + c + 1] = dx;
    b[4 * dofs + c + 1] = dz;
    b[4 * dofs + c + 2] = dy;
    b[5 * dofs + c] = dz;
    b[5 * dofs + c + 2] = dx;
  }
  return b;
}

// The strain of the nine bubble modes, 6 x 9 row-major.
std::array<double, 54> bubble_matrix(double side, double xi, double eta, double zeta) {
  std::array<double, 54> g{};
  // Derivatives of 1 - xi^2 and its eta and zeta counterparts: -2 xi times 2 / side. They vanish
  // at the element centre and reach a magnitude of 4 / side on the faces.
  const double gx = -4.0 * xi / side, gy = -4.0 * eta / side, gz = -4.0 * zeta / side;
  g[0 * 9 + 0] = gx;
  g[3 * 9 + 1] = gx;
  g[5 * 9 + 2] = gx;
  g[3 * 9 + 3] = gy;
  g[1 * 9 + 4] = gy;
  g[4 * 9 + 5] = gy;
  g[5 * 9 + 6] = gz;
  g[4 * 9 + 7] = gz;
  g[2 * 9 + 8] = gz;
  return g;
}

// out (r x c) += weight * left^T (6 x r) * d * right (6 x c).
void add_triple(std::vector<double>& out, const double* left, int r, const Matrix6& d, const double* right, int c,
                double weight) {
  for (int i = 0; i < r; ++i) {
    // Row i of left^T * d is formed once and reused for each of the c columns.
    double dl[6];
    for (int k = 0; k < 6; ++k) {
      double sum = 0.0;
      for (int m = 0; m < 6; ++m) sum += left[m * r + i] * d[m * 6 + k];
      dl[k] = sum;
    }
    for (int j = 0; j < c; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 6; ++k) sum += dl[k] * right[k * c + j];
      out[i * c + j] += weight * sum;
    }
  }
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// The element pass: each element's 24 products into `scratch`, in parallel chunks, then summed
// into y in element order.
void stiffness_pass(const ElementList& elements, const std::vector<double>& ke, const std::vector<std::uint8_t>& free,
                    const std::vector<double>& p, std::vector<double>& y, unsigned threads,
                    std::vector<double>& scratch) {
  const std::size_t count = elements.nodes.size();
  // Each element owns its own 24 slots, so the workers never write to the same place. The caller
  // keeps the buffer between passes to avoid allocating it again.
  scratch.resize(count * dofs);
  const auto products = [&](std::size_t first, std::size_t last) {
    double local[dofs];
    for (std::size_t e = first; e < last; ++e) {
      const std::array<std::uint64_t, 8>& nodes = elements.nodes[e];
      for (int a = 0; a < 8; ++a) {
        for (int c = 0; c < 3; ++c) local[3 * a + c] = p[3 * nodes[a] + c];
      }
      double* out = scratch.data() + e * dofs;
      // The shared matrix is for a completely filled cell, so a partly filled one is simply softer
      // in proportion.
      const double fill = elements.fill[e];
      for (int i = 0; i < dofs; ++i) {
        const double* row = ke.data() + i * dofs;
        double sum = 0.0;
        for (int j = 0; j < dofs; ++j) sum += row[j] * local[j];
        out[i] = fill * sum;
      }
    }
  };
  // Below this many elements a thread costs more than it saves.
  constexpr std::size_t per_thread = 2048;
  // 10000 elements with 8 threads allowed give 10000 / 2048 = 4 chunks of 2500: three workers plus
  // the calling thread. Below 4096 elements everything runs on the caller.
  const std::size_t chunks = std::max<std::size_t>(1, std::min<std::size_t>(threads, count / per_thread));
  if (chunks <= 1) {
    products(0, count);
  } else {
    std::vector<std::thread> workers;
    const std::size_t step = (count + chunks - 1) / chunks;
    for (std::size_t first = step; first < count; first += step) {
      workers.emplace_back(products, first, std::min(count, first + step));
    }
    products(0, std::min(count, step));
    // All workers must finish before the sum below reads their part of the scratch buffer.
    for (std::thread& worker : workers) worker.join();
  }
  std::fill(y.begin(), y.end(), 0.0);
  // Neighbouring elements share nodes, so this sum is serial. Its fixed order also makes the
  // rounding, and so the result, independent of the number of threads.
  for (std::size_t e = 0; e < count; ++e) {
    const std::array<std::uint64_t, 8>& nodes = elements.nodes[e];
    const double* in = scratch.data() + e * dofs;
    for (int a = 0; a < 8; ++a) {
      for (int c = 0; c < 3; ++c) y[3 * nodes[a] + c] += in[3 * a + c];
    }
  }
  // Clears the rows of masked unknowns. Together with a p that is zero there, this acts as if
  // those rows and columns had been removed from the matrix.
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (!free[i]) y[i] = 0.0;
  }
}

unsigned thread_count(unsigned asked) {
  if (asked > 0) return asked;
  // hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into 1.
  // An explicit request is passed on without the upper limit of 8.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace

Matrix6 isotropic_elasticity(double youngs_modulus, double poisson_ratio) {
  // The ratio must stay below 0.5, where the first factor of the divisor reaches zero. With
  // modulus 2.6 and ratio 0.3, lambda is 0.78 / 0.52 = 1.5 and mu is 1, so the first three
  // diagonal entries are 3.5.
  const double lambda = youngs_modulus * poisson_ratio / ((1.0 - 2.0 * poisson_ratio) * (1.0 + poisson_ratio));
  const double mu = youngs_modulus / (2.0 * (1.0 + poisson_ratio));
  Matrix6 d{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) d[i * 6 + j] = i == j ? lambda + 2.0 * mu : lambda;
  }
  // mu rather than 2 mu, because the strain matrices deliver the full shear angle.
  d[3 * 6 + 3] = d[4 * 6 + 4] = d[5 * 6 + 5] = mu;
  return d;
}

namespace {

// The element's parts before the bubble modes are condensed out: Kuu (24 x 24), Kua (24 x 9) and
// X = Kaa^-1 Kua^T (9 x 24), which gives the bubble amplitudes of corner displacements u as -X u.
struct ElementParts {
  std::vector<double> kuu, kua, x;
};

ElementParts element_parts(const Matrix6& d, double side) {
  ElementParts parts{std::vector<double>(dofs * dofs, 0.0), std::vector<double>(dofs * 9, 0.0), {}};
  std::vector<double> kaa(81, 0.0);
  // Two Gauss points per axis at +-1/sqrt(3), each of weight 1, so only the volume factor
  // multiplies the sums. The integrands are at most quadratic along an axis, which this rule
  // integrates exactly.
  const double g = 1.0 / std::sqrt(3.0);
  const double jacobian = (side / 2.0) * (side / 2.0) * (side / 2.0);
  for (int n = 0; n < 8; ++n) {
    // The three bits of n choose the signs: n = 5 gives +g, -g, +g.
    const double xi = (n & 1) ? g : -g, eta = (n & 2) ? g : -g, zeta = (n & 4) ? g : -g;
    const auto b = strain_matrix(side, xi, eta, zeta);
    const auto bubble = bubble_matrix(side, xi, eta, zeta);
    add_triple(parts.kuu, b.data(), dofs, d, b.data(), dofs, jacobian);
    add_triple(parts.kua, b.data(), dofs, d, bubble.data(), 9, jacobian);
    add_triple(kaa, bubble.data(), 9, d, bubble.data(), 9, jacobian);
  }
  // x starts as the transpose of Kua and is overwritten with the solution. The solve also destroys
  // kaa, while kua stays intact for the condensation.
  parts.x.assign(9 * dofs, 0.0);
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < dofs; ++j) parts.x[i * dofs + j] = parts.kua[j * 9 + i];
  }
  solve_dense(kaa, 9, parts.x, dofs);
  return parts;
}

}  // namespace

std::vector<double> hex_element_stiffness(double youngs_modulus, double poisson_ratio, double side) {
  const ElementParts parts = element_parts(isotropic_elasticity(youngs_modulus, poisson_ratio), side);
  std::vector<double> ke = parts.kuu;
  // Static condensation: Kuu - Kua * Kaa^-1 * Kua^T. The bubble modes belong to one element alone,
  // so they can be eliminated here without adding global unknowns.
  for (int i = 0; i < dofs; ++i) {
    for (int j = 0; j < dofs; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 9; ++k) sum += parts.kua[i * 9 + k] * parts.x[k * dofs + j];
      ke[i * dofs + j] -= sum;
    }
  }
  // Rounding leaves the two halves slightly different. Conjugate gradients rely on a symmetric
  // matrix, so each pair is replaced by its mean.
  for (int i = 0; i < dofs; ++i) {
    for (int j = i + 1; j < dofs; ++j) {
      const double mean = (ke[i * dofs + j] + ke[j * dofs + i]) / 2.0;
      ke[i * dofs + j] = ke[j * dofs + i] = mean;
    }
  }
  return ke;
}

std::vector<double> corner_stress_matrices(double youngs_modulus, double poisson_ratio, double side) {
  const Matrix6 d = isotropic_elasticity(youngs_modulus, poisson_ratio);
  const ElementParts parts = element_parts(d, side);
  // Eight stacked 6 x 24 blocks, one per corner. Stress row 3 of corner 2 is block row 2 * 6 + 3 =
  // 15 and starts at entry 15 * 24 = 360.
  std::vector<double> out(8 * 6 * dofs, 0.0);
  for (int c = 0; c < 8; ++c) {
    const double xi = 2.0 * corner[c][0] - 1.0, eta = 2.0 * corner[c][1] - 1.0, zeta = 2.0 * corner[c][2] - 1.0;
    const auto b = strain_matrix(side, xi, eta, zeta);
    const auto bubble = bubble_matrix(side, xi, eta, zeta);
    double strain[6 * dofs];
    for (int row = 0; row < 6; ++row) {
      for (int j = 0; j < dofs; ++j) {
        // Corner strain plus bubble strain, whose amplitudes are -X u, hence the subtraction.
        // Unlike at the centre, the bubble part does not vanish at a corner.
        double sum = b[row * dofs + j];
        for (int k = 0; k < 9; ++k) sum -= bubble[row * 9 + k] * parts.x[k * dofs + j];
        strain[row * dofs + j] = sum;
      }
    }
    for (int row = 0; row < 6; ++row) {
      for (int j = 0; j < dofs; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 6; ++k) sum += d[row * 6 + k] * strain[k * dofs + j];
        out[(c * 6 + row) * dofs + j] = sum;
      }
    }
  }
  return out;
}

// Gaussian elimination with partial pivoting for m right-hand sides at once, b being n x m
// row-major. Both arguments are overwritten: b receives the solution and a is left as elimination
// debris. The matrix must be non-singular, since each pivot is a divisor.
void solve_dense(std::vector<double>& a, std::size_t n, std::vector<double>& b, std::size_t m) {
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t pivot = j;
    for (std::size_t r = j + 1; r < n; ++r) {
      if (std::abs(a[r * n + j]) > std::abs(a[pivot * n + j])) pivot = r;
    }
    if (pivot != j) {
      for (std::size_t c = 0; c < n; ++c) std::swap(a[j * n + c], a[pivot * n + c]);
      for (std::size_t c = 0; c < m; ++c) std::swap(b[j * m + c], b[pivot * m + c]);
    }
    for (std::size_t r = j + 1; r < n; ++r) {
      const double factor = a[r * n + j] / a[j * n + j];
      if (factor == 0.0) continue;
      for (std::size_t c = j; c < n; ++c) a[r * n + c] -= factor * a[j * n + c];
      for (std::size_t c = 0; c < m; ++c) b[r * m + c] -= factor * b[j * m + c];
    }
  }
  // Back substitution from the last row up; the rows of b below j already hold solution values.
  // The decrement inside the test lets the unsigned index pass through 0 without wrapping into the
  // body.
  for (std::size_t j = n; j-- > 0;) {
    for (std::size_t c = 0; c < m; ++c) {
      double value = b[j * m + c];
      for (std::size_t k = j + 1; k < n; ++k) value -= a[j * n + k] * b[k * m + c];
      b[j * m + c] = value / a[j * n + j];
    }
  }
}

// Fixes the nodes of held cells that no unheld inside cell shares, so material next to a held cell
// can still move at the interface. If all eight are shared, all eight are fixed, or the cell would
// hold nothing. In a row of three cells, holding an end cell fixes its four outer nodes; holding
// the middle one fixes all eight.
void held_nodes(const CellGrid& grid, const std::vector<std::uint64_t>& held, std::vector<std::uint8_t>& fixed) {
  fixed.assign(grid.node_count(), 0);
  std::vector<std::uint8_t> is_held(grid.cell_count(), 0), inner(grid.node_count(), 0);
  for (const std::uint64_t cell : held) is_held[cell] = 1;
  for (std::uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
    if (!grid.inside[cell] || is_held[cell]) continue;
    for (const std::uint64_t node : grid.element_nodes(cell)) inner[node] = 1;
  }
  for (const std::uint64_t cell : held) {
    if (!grid.inside[cell]) continue;
    const std::array<std::uint64_t, 8> nodes = grid.element_nodes(cell);
    bool any = false;
    for (const std::uint64_t node : nodes) any = any || !inner[node];
    for (const std::uint64_t node : nodes) {
      if (!any || !inner[node]) fixed[node] = 1;
    }
  }
}

ElementList inside_elements(const CellGrid& grid) {
  ElementList elements;
  for (std::uint64_t cell = 0; cell < grid.inside.size(); ++cell) {
    if (!grid.inside[cell]) continue;
    elements.cells.push_back(cell);
    elements.nodes.push_back(grid.element_nodes(cell));
    // The three lists run in parallel, in ascending cell order. A grid without fill values counts
    // as completely filled.
    elements.fill.push_back(grid.fill.empty() ? 1.0 : grid.fill[cell]);
  }
  return elements;
}

void apply_stiffness(const ElementList& elements, const std::vector<double>& ke, const std::vector<std::uint8_t>& free,
                     const std::vector<double>& p, std::vector<double>& y, unsigned threads) {
  std::vector<double> scratch;
  // p and y must be different vectors, because y is cleared before p is read.
  y.assign(p.size(), 0.0);
  stiffness_pass(elements, ke, free, p, y, thread_count(threads), scratch);
}

StrengthSolution solve_strength(const CellGrid& grid, const std::vector<std::uint64_t>& held,
                                const std::vector<FaceLoad>& loads, const StrengthMaterial& material,
                                const SolverLimits& limits) {
  const ElementList elements = inside_elements(grid);
  const std::size_t unknowns = 3 * grid.node_count();
  StrengthSolution solution;
  solution.displacements.assign(unknowns, 0.0);
  solution.stresses.assign(6 * grid.cell_count(), 0.0);

  std::vector<std::uint8_t> used(grid.node_count(), 0), fixed(grid.node_count(), 0);
  for (const auto& nodes : elements.nodes) {
    for (const std::uint64_t node : nodes) used[node] = 1;
  }
  held_nodes(grid, held, fixed);
  std::vector<std::uint8_t> free(unknowns, 0);
  for (std::size_t node = 0; node < used.size(); ++node) {
    // A node touched by no inside cell has no stiffness, so it is masked just like a fixed one.
    const std::uint8_t flag = used[node] && !fixed[node] ? 1 : 0;
    free[3 * node] = free[3 * node + 1] = free[3 * node + 2] = flag;
  }

  std::vector<double> force(unknowns, 0.0);
  for (const FaceLoad& load : loads) {
    const std::vector<std::uint64_t> nodes = load_nodes(grid, load.cells, held);
    if (nodes.empty()) continue;
    const auto share = static_cast<double>(nodes.size());
    for (const std::uint64_t node : nodes) {
      // The force is split evenly: 12 units over 4 nodes add 3 to each. Loads that share a node
      // add up.
      force[3 * node] += load.force.x / share;
      force[3 * node + 1] += load.force.y / share;
      force[3 * node + 2] += load.force.z / share;
    }
  }

  const std::vector<double> ke = hex_element_stiffness(material.youngsModulus, material.poissonRatio, grid.side);
  std::vector<double> diagonal(unknowns, 0.0);
  for (std::size_t e = 0; e < elements.nodes.size(); ++e) {
    const auto& nodes = elements.nodes[e];
    for (int a = 0; a < 8; ++a) {
      for (int c = 0; c < 3; ++c) diagonal[3 * nodes[a] + c] += elements.fill[e] * ke[(3 * a + c) * dofs + 3 * a + c];
    }
  }
  // Load on masked nodes is dropped before the norm is taken, so the tolerance is relative to the
  // load that can actually move something.
  for (std::size_t i = 0; i < unknowns; ++i) {
    if (!free[i]) force[i] = 0.0;
  }
  const double norm = std::sqrt(dot(force, force));
  // With no effective load the zero solution is exact, and returning here avoids dividing by a
  // zero norm.
  if (norm == 0.0) {
    solution.converged = true;
    return solution;
  }

  std::vector<double>& x = solution.displacements;
  // The start is zero displacement, so the first residual is the force itself.
  std::vector<double> r = force, z(unknowns, 0.0), q(unknowns, 0.0), scratch;
  const auto precondition = [&] {
    // Masked unknowns get zero here, so the search direction and the displacements stay zero there
    // through every iteration.
    for (std::size_t i = 0; i < unknowns; ++i) z[i] = free[i] && diagonal[i] > 0.0 ? r[i] / diagonal[i] : 0.0;
  };
  precondition();
  std::vector<double> p = z;
  double rho = dot(r, z);
  const unsigned threads = thread_count(limits.threads);
  for (std::int32_t iteration = 1; iteration <= limits.max_iterations; ++iteration) {
    stiffness_pass(elements, ke, free, p, q, threads, scratch);
    const double kappa = dot(p, q);
    // Positive for any direction the structure resists. The negated test also stops on NaN; the
    // loop then ends with the last displacements and without setting converged.
    if (!(kappa > 0.0)) break;
    const double alpha = rho / kappa;
    for (std::size_t i = 0; i < unknowns; ++i) {
      x[i] += alpha * p[i];
      r[i] -= alpha * q[i];
    }
    solution.iterations = iteration;
    // r comes from the running update, not from a fresh force - K x.
    solution.relative_residual = std::sqrt(dot(r, r)) / norm;
    if (solution.relative_residual <= limits.tolerance) {
      solution.converged = true;
      break;
    }
    precondition();
    const double next = dot(r, z);
    const double beta = next / rho;
    for (std::size_t i = 0; i < unknowns; ++i) p[i] = beta * p[i] + z[i];
    rho = next;
  }

  // Also reached when the loop stops early, so the stresses then belong to the last iterate.
  const Matrix6 d = isotropic_elasticity(material.youngsModulus, material.poissonRatio);
  // The bubble strains are zero at the centre, so the plain strain matrix is enough.
  const auto centre = strain_matrix(grid.side, 0.0, 0.0, 0.0);
  for (std::size_t e = 0; e < elements.cells.size(); ++e) {
    double u[dofs];
    for (int a = 0; a < 8; ++a) {
      for (int c = 0; c < 3; ++c) u[3 * a + c] = x[3 * elements.nodes[e][a] + c];
    }
    double strain[6];
    for (int row = 0; row < 6; ++row) {
      double sum = 0.0;
      for (int j = 0; j < dofs; ++j) sum += centre[row * dofs + j] * u[j];
      strain[row] = sum;
    }
    // Stored by grid cell, not by element, so cells outside the part keep zeros. The stress is
    // that of the solid material and is not scaled by fill.
    double* stress = solution.stresses.data() + 6 * elements.cells[e];
    for (int row = 0; row < 6; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 6; ++k) sum += d[row * 6 + k] * strain[k];
      stress[row] = sum;
    }
  }
  return solution;
}

}  // namespace kelvo::analysis
