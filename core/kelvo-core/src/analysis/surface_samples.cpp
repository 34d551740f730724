/*
 * Turns a triangle mesh into evenly spread surface samples and answers queries for the nearest
 * triangle facing along a given direction. Sampling first drops unusable triangles and gathers
 * area, box and tolerance, which then set the cell sizes of two uniform grids over the same
 * triangles. A query walks a grid outwards in cubic rings until no unvisited cell can hold
 * anything nearer. The grids refer to the sample set rather than copying it, so it must outlive
 * them unchanged. The closing helpers supply scatter, eigenvectors and perpendicular axes for
 * fitting directions to samples.
 */
#include "analysis/surface_samples.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/signed_distance.hpp"

namespace kelvo::analysis {
namespace surface_samples_detail {

// The plastic number's powers: the R2 sequence, whose points fill the unit square evenly for any
// count, so 4096 samples spread over a triangle without clumping and without random numbers.
constexpr double kR2First = 0.7548776662466927;
constexpr double kR2Second = 0.5698402909980532;
// The fine grid's most cells, grown towards by 25 % steps of its cell.
constexpr double kMostFineCells = 4000000.0;
// The most triangle entries a grid holds (64 MB of them). A triangle is listed in every cell its
// box touches, so a mesh of long slivers across a box of tiny triangles would otherwise list
// billions; a larger cell changes no answer, since a query searches exhaustively within its reach.
constexpr double kMostGridEntries = 16777216.0;

double fraction(double x) { return x - std::floor(x); }

Vec3 vertex(const std::vector<double>& vertices, std::uint32_t v) {
  const std::size_t at = 3 * static_cast<std::size_t>(v);
  return {vertices[at], vertices[at + 1], vertices[at + 2]};
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void widen(SurfaceSamples& samples, const Vec3& p) {
  for (std::size_t k = 0; k < 3; ++k) {
    samples.box_min[k] = std::min(samples.box_min[k], p[k]);
    samples.box_max[k] = std::max(samples.box_max[k], p[k]);
  }
}

// A cell number along one axis; far-off points are held to a range whose cells a ring never reaches.
std::int64_t cell_along(double coordinate, double origin, double cell_size) {
  // Clamped while still a double, because converting an out-of-range value to an integer is
  // undefined.
  const double cell = std::floor((coordinate - origin) / cell_size);
  return static_cast<std::int64_t>(std::clamp(cell, -1e15, 1e15));
}

std::int64_t cells_across(double extent, double cell_size) {
  // The extra cell takes points lying exactly on the upper face. An extent of 10 with cells of 2.5
  // gives 5 cells, and coordinate 10 falls into cell 4. A flat extent of 0 still gets one cell.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(extent / cell_size)) + 1);
}

// The entries a grid of this cell would list: per triangle, the cells of its box.
double grid_entries(const SurfaceSamples& samples, double cell_size) {
  const Vec3 extent = sub3(samples.box_max, samples.box_min);
  std::array<std::int64_t, 3> n{};
  for (std::size_t k = 0; k < 3; ++k) n[k] = cells_across(extent[k], cell_size);
  // Counted in floating point so that a hopelessly fine cell gives a huge number instead of an
  // overflow. The ranges must be those build_surface_grid uses, or the budget would not describe
  // the real grid.
  double entries = 0.0;
  for (const SurfaceTriangle& t : samples.triangles) {
    double cells = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto low = std::clamp<std::int64_t>(
          cell_along(std::min({t.a[k], t.b[k], t.c[k]}), samples.box_min[k], cell_size), 0, n[k] - 1);
      const auto high = std::clamp<std::int64_t>(
          cell_along(std::max({t.a[k], t.b[k], t.c[k]}), samples.box_min[k], cell_size), 0, n[k] - 1);
      cells *= static_cast<double>(high - low + 1);
    }
    entries += cells;
  }
  return entries;
}

// Only ever enlarges the cell, so the result is at least the size passed in.
double within_entry_budget(const SurfaceSamples& samples, double cell_size) {
  while (grid_entries(samples, cell_size) > kMostGridEntries) cell_size *= 1.25;
  return cell_size;
}

}  // namespace surface_samples_detail

SurfaceSamples sample_surface(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                              double tolerance) {
  using namespace surface_samples_detail;
  SurfaceSamples result;
  const std::size_t length = vertices.size();
  // Widened to 64 bits so that three times a large index cannot wrap. With 9 coordinates, vertex 2
  // ends at entry 8 and is accepted; vertex 3 would need entry 11 and is not.
  const auto usable = [length](std::uint32_t v) { return 3 * static_cast<std::uint64_t>(v) + 2 < length; };
  // One or two leftover indices at the end are ignored.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t ia = indices[t], ib = indices[t + 1], ic = indices[t + 2];
    if (!usable(ia) || !usable(ib) || !usable(ic)) continue;
    SurfaceTriangle triangle{vertex(vertices, ia), vertex(vertices, ib), vertex(vertices, ic), {}, 0.0};
    if (!finite(triangle.a) || !finite(triangle.b) || !finite(triangle.c)) continue;
    const Vec3 cross = cross3(sub3(triangle.b, triangle.a), sub3(triangle.c, triangle.a));
    // The cross product's length is twice the triangle's area, and also the divisor that makes the
    // normal a unit vector.
    const double w = std::sqrt(dot3(cross, cross));
    // Drops zero-area triangles, and NaN too because of the negated test. This comes before the
    // box is widened, so a skipped triangle affects neither the box nor the total.
    if (!(w > 0.0)) continue;
    triangle.normal = {cross.x / w, cross.y / w, cross.z / w};
    triangle.area = w / 2.0;
    result.total_area += triangle.area;
    widen(result, triangle.a);
    widen(result, triangle.b);
    widen(result, triangle.c);
    result.triangles.push_back(triangle);
  }
  if (result.triangles.empty() || !(result.total_area > 0.0)) {
    result.total_area = 0.0;
    return result;
  }
  result.diagonal = std::sqrt(dot3(sub3(result.box_max, result.box_min), sub3(result.box_max, result.box_min)));
  // A tolerance that is zero, negative or NaN selects the default of half a percent of the box
  // diagonal: 1.0 for a diagonal of 200. The floor keeps it positive for tiny parts.
  result.tolerance = tolerance > 0.0 ? tolerance : std::max(0.005 * result.diagonal, 1e-6);

  // Cumulative areas, ascending, so that a binary search can map a position along the total area
  // to its triangle.
  std::vector<double> running(result.triangles.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < result.triangles.size(); ++i) {
    sum += result.triangles[i].area;
    running[i] = sum;
  }
  result.samples.reserve(kSurfaceSampleCount);
  const double count = static_cast<double>(kSurfaceSampleCount);
  for (std::size_t j = 0; j < kSurfaceSampleCount; ++j) {
    // Targets the middle of each of `count` equal slices of area, so triangles receive samples in
    // proportion to their size. With areas 1 and 3 and a count of 4, the targets 0.5, 1.5, 2.5 and
    // 3.5 pick triangles 0, 1, 1, 1.
    const double target = (static_cast<double>(j) + 0.5) / count * result.total_area;
    std::size_t i = static_cast<std::size_t>(std::upper_bound(running.begin(), running.end(), target) - running.begin());
    // Keeps the index valid should rounding put a target at or beyond the last running area.
    i = std::min(i, running.size() - 1);
    const SurfaceTriangle& triangle = result.triangles[i];
    double u = fraction(static_cast<double>(j) * kR2First + 0.5);
    double v = fraction(static_cast<double>(j) * kR2Second + 0.5);
    // Folds the far half of the unit square back onto the triangle, which keeps the density even:
    // (0.8, 0.7) becomes (0.2, 0.3).
    if (u + v > 1.0) {
      u = 1.0 - u;
      v = 1.0 - v;
    }
    const Vec3 ab = sub3(triangle.b, triangle.a), ac = sub3(triangle.c, triangle.a);
    const Vec3 point{triangle.a.x + ab.x * u + ac.x * v, triangle.a.y + ab.y * u + ac.y * v,
                     triangle.a.z + ab.z * u + ac.z * v};
    result.samples.push_back({point, triangle.normal});
  }
  // Equal slices mean that each sample stands for the same share of the surface.
  result.area_per_sample = result.total_area / count;
  return result;
}

// Needs at least one triangle, since the mean area divides by their number. Both grids list the
// same triangles and differ only in cell size.
SurfaceIndex build_surface_index(const SurfaceSamples& samples) {
  using namespace surface_samples_detail;
  // At least the tolerance and at least 1/64 of the diagonal, which keeps this grid to about 65
  // cells per axis.
  const double coarse = within_entry_budget(samples, std::max(samples.tolerance, samples.diagonal / 64.0));
  // Twice the square root of the mean triangle area: a mean of 1 gives a cell of 2, so a typical
  // triangle touches few cells.
  const double typical = std::sqrt(4.0 * samples.total_area / static_cast<double>(samples.triangles.size()));
  double t = std::min(std::max(typical, samples.diagonal * 1e-6), coarse);
  const Vec3 extent = sub3(samples.box_max, samples.box_min);
  // Computed in doubles because the product of three large counts could overflow an integer.
  const auto cells = [&extent](double size) {
    return (std::ceil(extent.x / size) + 1.0) * (std::ceil(extent.y / size) + 1.0) * (std::ceil(extent.z / size) + 1.0);
  };
  while (cells(t) > kMostFineCells) t *= 1.25;
  // Growing in 25 % steps can overshoot the coarse size, which already meets the entry budget, so
  // the smaller of the two is taken.
  const double fine = std::min(coarse, within_entry_budget(samples, t));
  SurfaceIndex index;
  index.coarse = build_surface_grid(samples, samples.box_min, samples.box_max, coarse);
  index.fine = build_surface_grid(samples, samples.box_min, samples.box_max, fine);
  return index;
}

FacingGrid build_surface_grid(const SurfaceSamples& samples, const Vec3& box_min, const Vec3& box_max,
                              double cell_size) {
  using namespace surface_samples_detail;
  const std::array<std::int64_t, 3> n{cells_across(box_max.x - box_min.x, cell_size),
                                      cells_across(box_max.y - box_min.y, cell_size),
                                      cells_across(box_max.z - box_min.z, cell_size)};
  // Clamping assigns any part of a triangle beyond the box to the border cells, so the indices
  // stay within the arrays.
  const auto range = [&](const SurfaceTriangle& t, std::size_t k) {
    const double low = std::min({t.a[k], t.b[k], t.c[k]});
    const double high = std::max({t.a[k], t.b[k], t.c[k]});
    return std::array<std::int64_t, 2>{std::clamp<std::int64_t>(cell_along(low, box_min[k], cell_size), 0, n[k] - 1),
                                       std::clamp<std::int64_t>(cell_along(high, box_min[k], cell_size), 0, n[k] - 1)};
  };
  const auto total = static_cast<std::size_t>(n[0] * n[1] * n[2]);
  // Cell k's triangles will occupy entries start[k] up to, but not including, start[k + 1]. Counts
  // go in one place higher, so the running sum turns them into offsets: counts 2, 0, 3 become 0,
  // 2, 2, 5.
  std::vector<std::uint32_t> start(total + 1, 0);
  const auto each_cell = [&](const SurfaceTriangle& t, auto&& act) {
    const auto rx = range(t, 0), ry = range(t, 1), rz = range(t, 2);
    for (std::int64_t ix = rx[0]; ix <= rx[1]; ++ix) {
      for (std::int64_t iy = ry[0]; iy <= ry[1]; ++iy) {
        // z varies fastest, then y, then x; visit_cell computes the same number and must change
        // with this.
        for (std::int64_t iz = rz[0]; iz <= rz[1]; ++iz) act(static_cast<std::size_t>(iz + n[2] * (iy + n[1] * ix)));
      }
    }
  };
  for (const SurfaceTriangle& t : samples.triangles) each_cell(t, [&](std::size_t k) { ++start[k + 1]; });
  for (std::size_t k = 0; k < total; ++k) start[k + 1] += start[k];
  std::vector<std::uint32_t> entries(start[total]);
  // A separate write position per cell, because start has to keep the offsets for the finished
  // grid. Both passes walk the same cells, so each position ends exactly where the next cell
  // begins.
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < samples.triangles.size(); ++i) {
    each_cell(samples.triangles[i], [&](std::size_t k) { entries[fill[k]++] = static_cast<std::uint32_t>(i); });
  }
  return FacingGrid(samples, box_min, cell_size, n[0], n[1], n[2], std::move(start), std::move(entries));
}

// Keeps the address of the samples, and the entries are positions in their triangle list. There is
// one stamp per triangle, all 0, which stands for not yet visited.
FacingGrid::FacingGrid(const SurfaceSamples& source, const Vec3& origin, double cell_size, std::int64_t cells_x,
                       std::int64_t cells_y, std::int64_t cells_z, std::vector<std::uint32_t> cell_start,
                       std::vector<std::uint32_t> cell_entries)
    : source_(&source),
      origin_(origin),
      cell_size_(cell_size),
      cells_x_(cells_x),
      cells_y_(cells_y),
      cells_z_(cells_z),
      cell_start_(std::move(cell_start)),
      cell_entries_(std::move(cell_entries)),
      visit_stamp_(source.triangles.size(), 0) {}

void FacingGrid::visit_cell(std::int64_t ix, std::int64_t iy, std::int64_t iz, const Vec3& point,
                            const Vec3& direction, double max_distance, double min_cos, SurfaceHit& best) {
  // Needed because the two end cells of a ring's column are passed in without being clipped to the
  // grid.
  if (ix < 0 || iy < 0 || iz < 0 || ix >= cells_x_ || iy >= cells_y_ || iz >= cells_z_) return;
  const auto cell = static_cast<std::size_t>(iz + cells_z_ * (iy + cells_y_ * ix));
  // Held in locals: the stamps written below could otherwise alias every member, and be reloaded.
  std::uint32_t* const stamps = visit_stamp_.data();
  const std::uint32_t stamp = stamp_counter_;
  const SurfaceTriangle* const triangles = source_->triangles.data();
  const std::uint32_t* const entries = cell_entries_.data();
  const std::uint32_t end = cell_start_[cell + 1];
  for (std::uint32_t e = cell_start_[cell]; e < end; ++e) {
    const std::uint32_t t = entries[e];
    // A triangle is listed in each cell its box touches but is tested once per query. Marking it
    // before the tests is sound: its facing does not depend on the cell, and the best distance
    // only shrinks, so a rejection stays right.
    if (stamps[t] == stamp) continue;
    stamps[t] = stamp;
    const SurfaceTriangle& triangle = triangles[t];
    // The absolute value accepts triangles facing either way along the direction. The direction
    // must be a unit vector for min_cos to be a cosine.
    if (std::abs(dot3(triangle.normal, direction)) < min_cos) continue;
    // A triangle whose box lies farther than the best so far cannot be nearer: skip its closest
    // point, which costs most of a query.
    const double reach = std::min(max_distance, best.distance);
    double outside = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double low = std::min({triangle.a[axis], triangle.b[axis], triangle.c[axis]});
      const double high = std::max({triangle.a[axis], triangle.b[axis], triangle.c[axis]});
      const double gap = point[axis] < low ? low - point[axis] : point[axis] > high ? point[axis] - high : 0.0;
      outside += gap * gap;
    }
    // Compares squares, so no root is needed. The tiny margin stops rounding from discarding a
    // triangle that lies right at the limit.
    if (outside > reach * reach * (1.0 + 1e-12)) continue;
    const Vec3 nearest = closest_point_on_triangle(point, triangle);
    const Vec3 gap = sub3(point, nearest);
    const double distance = std::sqrt(dot3(gap, gap));
    // max_distance itself still counts, while on a tie the triangle found first is kept.
    if (distance <= max_distance && distance < best.distance) {
      best.found = true;
      best.distance = distance;
      best.point = nearest;
      best.normal = triangle.normal;
    }
  }
}

// Each query writes the stamps, so one grid must not serve two threads at the same time.
SurfaceHit FacingGrid::nearest_facing(const Vec3& point, const Vec3& direction, double max_distance, double min_cos) {
  using namespace surface_samples_detail;
  SurfaceHit best;
  if (!source_) return best;
  // A new number per query makes all old stamps stale without clearing them. Once the counter
  // wraps to 0, old stamps could match reused numbers, so they are cleared and counting restarts
  // at 1.
  if (++stamp_counter_ == 0) {
    std::fill(visit_stamp_.begin(), visit_stamp_.end(), 0);
    stamp_counter_ = 1;
  }
  const std::int64_t qx = cell_along(point.x, origin_.x, cell_size_);
  const std::int64_t qy = cell_along(point.y, origin_.y, cell_size_);
  const std::int64_t qz = cell_along(point.z, origin_.z, cell_size_);
  // Rings before the first that reaches the grid, and past the last that still holds one of its
  // cells, visit nothing; within a ring only the offsets that land in the grid are walked.
  const std::array<std::int64_t, 3> q{qx, qy, qz};
  const std::array<std::int64_t, 3> n{cells_x_, cells_y_, cells_z_};
  std::int64_t first = 0, last = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // For 10 cells along an axis and a point in cell 12, the first useful ring is 12 - 9 = 3 and
    // the last is 12, which reaches cell 0.
    first = std::max({first, -q[k], q[k] - (n[k] - 1)});
    last = std::max({last, q[k], n[k] - 1 - q[k]});
  }
  const double reach = std::ceil(max_distance / cell_size_);
  // Compared as doubles and converted only when smaller than last, so an infinite or enormous
  // max_distance never reaches the integer cast.
  const std::int64_t rings = reach < static_cast<double>(last) ? static_cast<std::int64_t>(reach) : last;
  for (std::int64_t m = first; m <= rings; ++m) {
    const std::int64_t x_low = std::max(-m, -qx), x_high = std::min(m, cells_x_ - 1 - qx);
    const std::int64_t y_low = std::max(-m, -qy), y_high = std::min(m, cells_y_ - 1 - qy);
    const std::int64_t z_low = std::max(-m, -qz), z_high = std::min(m, cells_z_ - 1 - qz);
    for (std::int64_t dx = x_low; dx <= x_high; ++dx) {
      for (std::int64_t dy = y_low; dy <= y_high; ++dy) {
        // Walks only the shell of the cube: a whole z column where dx or dy lies on the ring,
        // otherwise just its two ends. Ring 1 away from the borders is 8 columns of 3 plus 2
        // cells, 26 in all. Ring 0 takes the first branch, so its one cell is visited once.
        if (std::abs(dx) == m || std::abs(dy) == m) {
          for (std::int64_t dz = z_low; dz <= z_high; ++dz) visit_cell(qx + dx, qy + dy, qz + dz, point, direction, max_distance, min_cos, best);
        } else {
          visit_cell(qx + dx, qy + dy, qz - m, point, direction, max_distance, min_cos, best);
          visit_cell(qx + dx, qy + dy, qz + m, point, direction, max_distance, min_cos, best);
        }
      }
    }
    // After ring m, anything not yet visited is at least m cells away. With cells of 2, a hit at
    // 1.8 ends the search after ring 1, but one at 2.3 still needs ring 2.
    if (best.found && best.distance <= static_cast<double>(m) * cell_size_) break;
  }
  return best;
}

Vec3 closest_point_on_triangle(const Vec3& point, const SurfaceTriangle& triangle) {
  return mesh::closest_point_on_triangle(point, triangle.a, triangle.b, triangle.c).point;
}

// Cyclic Jacobi rotations for a symmetric 3 x 3 matrix. The argument is overwritten: its diagonal
// ends up holding the eigenvalues, and column i of the result is the eigenvector for diagonal
// entry i. They are not sorted, so callers must compare the values themselves.
std::array<double, 9> jacobi_eigen3(std::array<double, 9>& a) {
  std::array<double, 9> v{1, 0, 0, 0, 1, 0, 0, 0, 1};
  constexpr std::array<std::array<int, 2>, 3> pairs{{{0, 1}, {0, 2}, {1, 2}}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    // Reads only the upper off-diagonal entries, relying on symmetry. The limit is absolute, not
    // relative to the matrix's size.
    if (a[1] * a[1] + a[2] * a[2] + a[5] * a[5] < 1e-30) break;
    for (const auto& [p, q] : pairs) {
      const double apq = a[p * 3 + q];
      // An entry this small needs no rotation, and dividing by it could overflow.
      if (std::abs(apq) < 1e-300) continue;
      const double theta = (a[q * 3 + q] - a[p * 3 + p]) / (2.0 * apq);
      // The smaller of the two possible tangents, which keeps the turn at 45 degrees or less. For
      // diagonal entries 2, 2 and off-diagonal 1, theta is 0 and t is 1, giving eigenvalues 1 and
      // 3.
      const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
      const double c = 1.0 / std::sqrt(t * t + 1.0);
      const double s = t * c;
      std::array<double, 9> j{1, 0, 0, 0, 1, 0, 0, 0, 1};
      j[p * 3 + p] = c;
      j[q * 3 + q] = c;
      j[p * 3 + q] = s;
      j[q * 3 + p] = -s;
      // Fresh zeroed matrices, because the old a and v are still being read while j^T * a * j and
      // v * j are summed.
      std::array<double, 9> aj{}, rotated{}, vj{};
      for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
          for (int k = 0; k < 3; ++k) {
            aj[r * 3 + col] += a[r * 3 + k] * j[k * 3 + col];
            vj[r * 3 + col] += v[r * 3 + k] * j[k * 3 + col];
          }
        }
      }
      for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
          for (int k = 0; k < 3; ++k) rotated[r * 3 + col] += j[k * 3 + r] * aj[k * 3 + col];
        }
      }
      a = rotated;
      v = vj;
    }
  }
  return v;
}

// Crosses n with the axis along which n is smallest, so the product cannot come close to zero for
// a unit n. For (0, 0, 1) this picks x and gives (0, 1, 0) and (-1, 0, 0). The second vector has
// unit length only if n has.
PerpendicularPair perpendicular_basis(const Vec3& n) {
  std::size_t k = std::abs(n.x) > std::abs(n.y) ? 1 : 0;
  if (std::abs(n[k]) > std::abs(n.z)) k = 2;
  Vec3 axis;
  axis[k] = 1.0;
  const Vec3 u = unit_vector_or_zero(cross3(n, axis));
  return {u, cross3(n, u)};
}

// A plain sum of outer products, not divided by the sample count, so its eigenvalues grow with the
// number of samples. It is symmetric, as jacobi_eigen3 requires.
std::array<double, 9> scatter_about(const std::vector<SurfaceSample>& samples, const Vec3& centre) {
  std::array<double, 9> sums{};
  for (const SurfaceSample& sample : samples) {
    const Vec3 d = sub3(sample.point, centre);
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) sums[r * 3 + c] += d[r] * d[c];
    }
  }
  return sums;
}

Vec3 mean_point(const std::vector<SurfaceSample>& samples) {
  Vec3 sum;
  for (const SurfaceSample& sample : samples) sum = add3(sum, sample.point);
  // An empty list gives a default point instead of a division by zero.
  return samples.empty() ? Vec3{} : scale3(sum, 1.0 / static_cast<double>(samples.size()));
}

}  // namespace kelvo::analysis
