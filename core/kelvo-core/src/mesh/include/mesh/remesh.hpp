#pragma once
// Evening out a triangle mesh toward one edge length without changing the surface it describes:
// long edges split, short ones collapsed, edges flipped toward six neighbours a corner, and every
// free corner slid along the surface and put back exactly onto the input's. Corners of open or
// faulty edges and of degenerate or repeated triangles never move; creases are kept; nothing is
// done that folds the surface or changes whether it closes, nor any collapse, flip or slide that
// would leave a triangle farther from the input's surface than a share of the target length (a
// corner on the surface is no promise that the triangles between corners are: a box whose creases
// are not kept would have its edges and corners cut off). Every visit order is fixed, so a result
// depends on its input alone.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "mesh/stopping.hpp"

namespace kelvo::mesh {

// How far from the input's surface a remesh may leave its own, as a share of the target edge
// length: the surface moves no farther, so the volume enclosed changes by at most the area times
// that.
inline constexpr double remesh_surface_share = 0.02;

struct RemeshOptions {
  double edge_length = 0.0;  // mm; not above 0 asks for the mean length of the edges that may move
  std::uint64_t iterations = 5;
  double crease_angle = 45.0;  // degrees between two triangles' normals; 180 or more finds none
  std::uint64_t triangle_limit = 5'000'000;
  // Asked when the result is no longer wanted: the work ends early, as it does once the command's
  // bounds lent to this thread are reached (mesh/stopping.hpp), and gives no result.
  std::stop_token stop;
  // The bound above; infinity keeps none, which only measures what keeping it costs.
  double surface_share = remesh_surface_share;
};

struct EdgeLengthStats {
  double min = 0.0;
  double mean = 0.0;
  double max = 0.0;
};

struct RemeshStats {
  Triangles mesh;  // the result; the welded input when nothing was remeshed
  std::uint64_t triangles_before = 0;
  double edge_length = 0.0;  // the target used; 0 when there was none
  EdgeLengthStats lengths_before;
  EdgeLengthStats lengths_after;
  std::uint64_t splits = 0;
  std::uint64_t collapses = 0;
  std::uint64_t flips = 0;
  std::uint64_t moves = 0;  // corners slid
  std::uint64_t fixed_corners = 0;
  std::uint64_t crease_edges = 0;
  bool too_many = false;  // the target would pass triangle_limit; nothing was remeshed
  std::uint64_t estimated_triangles = 0;
  // Stopped before its end (stopping.hpp): `mesh` is empty and nothing else is a result.
  bool stopped = false;
};

// Whether the result differs from the welded input.
inline bool remesh_changed(const RemeshStats& stats) {
  return stats.splits || stats.collapses || stats.flips || stats.moves;
}

// Resets `stats` and fills it. False when the index list is not whole triangles or names a vertex
// the positions lack.
bool remesh(const Triangles& input, const RemeshOptions& options, RemeshStats& stats);

// Whether a remesh kept its input's skin whole: a result that passes through itself where the
// input did not would be refused by every mesh boolean, however closed its edges are.
struct RemeshedSkin {
  SelfIntersection result = SelfIntersection::unknown;  // of the result; unknown when it is not closed
  bool broken = false;  // the result passes through itself and the input does not
};
// `input_known` is what is already known of the input; it is checked only when the result passes
// through itself.
RemeshedSkin check_remeshed_skin(const Triangles& input, SelfIntersection input_known, const Triangles& result);

// The shortest target whose estimate would come to `triangle_limit`: the triangles a target needs
// fall with its square.
inline double shortest_fitting_edge(const RemeshStats& stats, std::uint64_t triangle_limit) {
  return stats.edge_length *
         std::sqrt(static_cast<double>(stats.estimated_triangles) / static_cast<double>(triangle_limit));
}

// Over the distinct edges of the live triangles (`alive` empty: all), in triangle order; all zero
// once `gauge`, counting the work, says to stop.
EdgeLengthStats edge_length_stats(const std::vector<Vec3>& points, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                  const std::vector<char>& alive, WorkGauge* gauge = nullptr);

// A uniform grid over a triangle mesh for the surface point closest to a point. It refers to the
// positions it was built over, which must outlive it. Only the cells a triangle reaches are
// stored, in a hash table: a surface fills a thin shell of its box, so the cells can stay the
// size asked for, as small as the triangles, however large the mesh.
class SurfaceGrid {
 public:
  using Corners = std::array<std::uint32_t, 3>;

  // Registers the triangles with three distinct corners and some area; the cell starts at
  // `cell_size` and grows by half only while the triangles would be listed in more than
  // max(16 per triangle, 4,000,000) cells in all. Empty when no triangle qualifies or the size is
  // not a positive finite number, or once `gauge`, counting the work, says to stop.
  void build(const std::vector<Vec3>& points, const std::vector<Corners>& triangles, double cell_size,
             WorkGauge* gauge = nullptr);
  bool empty() const { return triangles_.empty(); }

  // The closest surface point, and the corners of its triangle when asked; p itself when empty.
  Vec3 closest_point(const Vec3& p, Corners* corners = nullptr) const;

 private:
  std::size_t cell_index(double coordinate, int axis) const;
  std::uint64_t cell_key(std::size_t i, std::size_t j, std::size_t k) const { return (i * n_[1] + j) * n_[2] + k; }
  // The slot of the occupied cell `key` in the table, or the table's size when the cell is empty.
  std::size_t find_cell(std::uint64_t key) const;

  const std::vector<Vec3>* points_ = nullptr;
  std::vector<Corners> triangles_;
  Vec3 min_{};
  double h_ = 0.0;
  std::array<std::size_t, 3> n_{};
  // Open addressing over the occupied cells: each slot's key (kNoCell when free) and the run of
  // its triangles in cells_, from starts_[slot] to ends_[slot].
  static constexpr std::uint64_t kNoCell = ~std::uint64_t{0};
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> ends_;
  std::uint32_t shift_ = 64;
  std::vector<std::uint32_t> cells_;
};

// A length for a message: four significant digits as a stream writes a double, then " mm"
// (2 mm, 1.235 mm, 1.235e+04 mm).
std::string format_length_mm(double value);
// The same for a length said to lie past `limit`: with as many more digits as it takes to read
// apart from the limit written alike, so that 1.0001 mm past 1 mm is not written as 1 mm.
std::string format_length_mm(double value, double limit);

}  // namespace kelvo::mesh
