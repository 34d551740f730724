#pragma once
// The linear algebra of fitting a cage to a surface: the limit surface of a closed, uncreased
// Catmull-Clark cage is a fixed weighted sum of its points, kept as sparse rows over them, and the
// least-squares systems built from such rows are solved by conjugate gradients on the normal
// equations. Beside them sit the few triangle measures the fitting takes.
#include <array>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

// A sparse matrix by rows; within a row the columns ascend and each appears once.
struct SparseRows {
  std::vector<std::uint64_t> row_ends{0};  // row r holds entries row_ends[r] to row_ends[r + 1] - 1
  std::vector<std::uint32_t> columns;
  std::vector<double> values;

  std::uint64_t row_count() const { return row_ends.size() - 1; }
  // Appends every row of `other` after this one's.
  void append_rows(const SparseRows& other);
};

// Gathers one row at a time over a fixed number of columns without clearing them all between rows.
class RowAccumulator {
 public:
  explicit RowAccumulator(std::uint64_t columns);

  void add(std::uint32_t column, double weight);
  // Adds `weight` times row `row` of `rows`.
  void add_row(const SparseRows& rows, std::uint64_t row, double weight);
  // Writes the gathered row to `rows`, columns ascending, and starts the next one empty. A column
  // whose weights cancelled is still written.
  void flush_row(SparseRows& rows);

 private:
  std::vector<double> values_;
  std::vector<char> touched_;
  std::vector<std::uint32_t> touched_list_;
};

struct LimitStencils {
  SubdivMesh cage;  // the coarse cage refined `levels` times
  CageTopology topology;
  SparseRows rows;  // per refined point, the weights over the coarse points of its limit position
};

// False, leaving `stencils` as it was, when an edge is open or creased, or when `levels` is 0 and a
// face is no quad.
bool build_limit_stencils(const SubdivMesh& cage, std::uint64_t levels, LimitStencils& stencils);

// Solves A X = b in the least-squares sense for the three coordinates at once, starting from X,
// until every coordinate's normal residual has fallen to `tolerance` of its first value or
// `max_iterations` have run. The columns are scaled to unit length first and the normal matrix of
// the scaled columns formed once. Answers the iterations run.
std::uint64_t solve_sparse_least_squares(const SparseRows& A, const std::vector<Vec3>& b, std::vector<Vec3>& X,
                                         std::uint64_t max_iterations, double tolerance);

using CornerTriple = std::array<std::uint32_t, 3>;
// Quads split along their first diagonal, larger faces fanned from their first corner.
std::vector<CornerTriple> triangulate_cage_faces(const SubdivMesh& cage);

// The weights of p's projection on the plane of (a, b, c), clamped to the triangle; (1, 0, 0) for a
// triangle without area.
std::array<double, 3> clamped_barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

// The edge of an equilateral triangle of area `area` / `count`; 0 when either is not above 0.
double equilateral_edge_length(double area, std::uint64_t count);

double triangle_area(const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace kelvo::mesh
