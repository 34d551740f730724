// Symmetric partners of cage points, found on a grid of cells twice the pairing tolerance wide so
// that each search looks at 27 cells.
#include "mesh/cage_symmetry.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

namespace symmetry_detail {

constexpr double kFullTurn = 6.283185307179586;

// The default equality is what the hash map uses to tell apart cells that share a hash.
struct Cell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;

  bool operator==(const Cell&) const = default;
};

// FNV-1a over the three indices as whole words.
struct CellHash {
  std::size_t operator()(const Cell& cell) const {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::int64_t index : {cell.x, cell.y, cell.z}) {
      hash ^= static_cast<std::uint64_t>(index);
      hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
  }
};

// Cell indices past this are not taken: a coordinate that far out (or not a number) pairs with
// nothing rather than overflow the conversion.
constexpr double kFarthestCell = 4.0e18;

bool cell_of(const Vec3& point, double cell, Cell& out) {
  // floor rather than a plain conversion, which would round towards zero and make the cells on
  // both sides of zero one double-width cell.
  const double x = std::floor(point.x / cell), y = std::floor(point.y / cell), z = std::floor(point.z / cell);
  for (double index : {x, y, z}) {
    // Written as a negated "less than" so that a value that is not a number fails as well. The
    // limit is under half the range of a 64-bit index, which also leaves room for the neighbour
    // steps of -1 and +1.
    if (!(std::fabs(index) < kFarthestCell)) return false;
  }
  out = {static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), static_cast<std::int64_t>(z)};
  return true;
}

// Quarter, third and half turns come out exact, so points on exact coordinates land on exact ones.
double snapped(double value) {
  for (double exact : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    // The cosine of a quarter turn comes out near 6e-17 instead of 0; left alone, it would carry a
    // trace of one coordinate into another.
    if (std::fabs(value - exact) < 1e-14) return exact;
  }
  return value;
}

}  // namespace symmetry_detail

SymmetrySummary cage_symmetry_summary(const doc::Cage& cage) {
  using namespace symmetry_detail;
  if (!cage.symmetry) return {};
  const doc::CageSymmetry& symmetry = *cage.symmetry;
  // Any type other than "circular" is treated as a mirror, which has two copies: the original and
  // its reflection.
  const bool circular = symmetry.type == "circular";
  return {.present = true,
          .circular = circular,
          .origin = symmetry.origin,
          .direction = symmetry.direction,
          .count = circular ? symmetry.count : 2};
}

// The matrix is stored row by row and acts about the centre, so the centre is taken off first and
// added back afterwards.
Vec3 SymmetryCopy::image(const Vec3& point) const {
  using namespace symmetry_detail;
  const Vec3 d{point.x - centre.x, point.y - centre.y, point.z - centre.z};
  const std::array<double, 9>& m = matrix;
  return {m[0] * d.x + m[1] * d.y + m[2] * d.z + centre.x, m[3] * d.x + m[4] * d.y + m[5] * d.z + centre.y,
          m[6] * d.x + m[7] * d.y + m[8] * d.z + centre.z};
}

// Copy 0 stands for the cage itself, and the other functions rely on that place in the list. A
// mirror adds one copy and a circular pattern adds count - 1, so a count of 1 leaves copy 0 alone.
std::vector<SymmetryCopy> symmetry_copies(const SymmetrySummary& symmetry) {
  using namespace symmetry_detail;
  const Vec3 n = unit_vector_or_zero(symmetry.direction);
  std::vector<SymmetryCopy> copies{SymmetryCopy{.centre = symmetry.origin}};
  if (!symmetry.circular) {
    SymmetryCopy mirror{.centre = symmetry.origin};
    const double a[3] = {n.x, n.y, n.z};
    for (int i = 0; i < 3; ++i) {
      // The reflection takes away twice the part along the normal. For a normal along Z the matrix
      // has 1, 1, -1 on its diagonal and zeros elsewhere, so only z changes sign.
      for (int j = 0; j < 3; ++j) mirror.matrix[3 * i + j] = (i == j ? 1.0 : 0.0) - 2.0 * a[i] * a[j];
    }
    copies.push_back(mirror);
    return copies;
  }
  for (std::uint64_t k = 1; k < symmetry.count; ++k) {
    const double angle = static_cast<double>(k) * kFullTurn / static_cast<double>(symmetry.count);
    const double c = snapped(std::cos(angle));
    const double s = snapped(std::sin(angle));
    const double t = 1.0 - c;
    SymmetryCopy turn{.centre = symmetry.origin};
    // The rotation by the angle about the unit axis n, row by row. For a quarter turn about Z, c =
    // 0, s = 1 and t = 1 give the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which take (1, 0, 0) to
    // (0, 1, 0).
    turn.matrix = {c + t * n.x * n.x,        -s * n.z + t * n.x * n.y, s * n.y + t * n.x * n.z,
                   s * n.z + t * n.y * n.x,  c + t * n.y * n.y,        -s * n.x + t * n.y * n.z,
                   -s * n.y + t * n.z * n.x, s * n.x + t * n.z * n.y,  c + t * n.z * n.z};
    copies.push_back(turn);
  }
  return copies;
}

// The tolerance is a millionth of the cage's size or of its farthest coordinate, whichever is
// larger, and at least 1e-6. Retired points are left out so that a stray one cannot widen it.
double symmetry_tolerance(const WorkingCage& cage) {
  using namespace symmetry_detail;
  const std::vector<bool> live = live_points(cage);
  Box box;
  bool any = false;
  for (std::uint64_t i = 0; i < live.size(); ++i) {
    if (!live[i]) continue;
    const Vec3& p = cage.points[i];
    if (!any) {
      box = {p, p};
      any = true;
      continue;
    }
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
  }
  const double extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  // Distance from the origin counts because rounding grows with the size of the coordinates: a
  // cage from x = 990 to 1010 is 20 wide but gets about 0.00101 from its far corner.
  double farthest = 0.0;
  for (const Vec3& corner : {box.min, box.max}) {
    farthest = std::max({farthest, std::fabs(corner.x), std::fabs(corner.y), std::fabs(corner.z)});
  }
  return std::max(1e-6 * std::max(extent, farthest), 1e-6);
}

// For each live point and each copy, finds the live point nearest to the image and within
// tolerance. partners[k][g] holds that point's number, or kNoIndex where there is none or g is
// retired.
PointPairing pair_symmetric_points(const WorkingCage& cage, const SymmetrySummary& symmetry) {
  using namespace symmetry_detail;
  PointPairing pairing;
  pairing.tolerance = symmetry_tolerance(cage);
  const std::vector<SymmetryCopy> copies = symmetry_copies(symmetry);
  // With cells two tolerances wide, a point within one tolerance of the image can be at most one
  // cell away on each axis, so the neighbouring cells are enough. Narrower cells than the
  // tolerance would miss partners.
  const double cell = 2.0 * pairing.tolerance;
  const std::uint64_t count = cage.points.size();
  pairing.partners.assign(copies.size(), std::vector<std::uint64_t>(count, kNoIndex));

  const std::vector<bool> live = live_points(cage);
  std::unordered_map<Cell, std::vector<std::uint64_t>, CellHash> grid;
  for (std::uint64_t i = 0; i < count; ++i) {
    Cell at;
    // Points that are retired or too far out stay off the grid and so cannot become a partner.
    if (live[i] && cell_of(cage.points[i], cell, at)) grid[at].push_back(i);
  }

  for (std::uint64_t g = 0; g < count; ++g) {
    if (!live[g]) continue;
    pairing.partners[0][g] = g;
    // With copy 0 alone there is nothing to match, and each live point counts as fixed.
    if (copies.size() == 1) {
      ++pairing.fixed;
      continue;
    }
    bool every_copy_found = true;
    bool all_itself = true;
    for (std::size_t k = 1; k < copies.size(); ++k) {
      const Vec3 q = copies[k].image(cage.points[g]);
      // The later candidate wins a tie; a distance that is not a number never wins.
      double best = pairing.tolerance;
      std::uint64_t partner = kNoIndex;
      Cell centre;
      if (cell_of(q, cell, centre)) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
              const auto found = grid.find({centre.x + dx, centre.y + dy, centre.z + dz});
              if (found == grid.end()) continue;
              for (std::uint64_t candidate : found->second) {
                const Vec3& p = cage.points[candidate];
                const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                                           (p.z - q.z) * (p.z - q.z));
                if (d <= best) {
                  // Narrowing the limit as candidates are found leaves the nearest one at the end.
                  // A point exactly at the tolerance still counts.
                  best = d;
                  partner = candidate;
                }
              }
            }
          }
        }
      }
      pairing.partners[k][g] = partner;
      if (partner == kNoIndex) every_copy_found = false;
      if (partner != g) all_itself = false;
    }
    // Each live point falls into one group: unpaired if a copy has no partner, fixed if each copy
    // brings it back to itself, paired otherwise. An unpaired point keeps the partners that were
    // found for its other copies.
    if (!every_copy_found) pairing.unpaired.push_back(g);
    else if (all_itself) ++pairing.fixed;
    else ++pairing.paired;
  }
  return pairing;
}

}  // namespace kelvo::mesh
