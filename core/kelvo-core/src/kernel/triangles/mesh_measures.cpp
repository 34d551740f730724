/*
 * Tests whether a triangle mesh is closed and computes its area, volume, centre and moments of
 * inertia. The volume integrals sum signed tetrahedra, one per triangle, whose parts outside the
 * body cancel only when the surface is closed. Both measuring functions therefore consult
 * mesh_is_closed_manifold, which first welds points at equal positions, because a mesh may repeat
 * a point for each of its triangles. mesh_measure falls back to a centre weighted by area for an
 * open mesh, while mesh_mass_properties gives no result for one.
 */
#include "kernel/mesh_measures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <numeric>
#include <utility>

namespace kelvo::kernel {

namespace {

// Does not check the index, so callers must have compared it with the point count first.
Vec3 mesh_point(const std::vector<double>& positions, std::uint32_t index) {
  const std::size_t at = 3 * static_cast<std::size_t>(index);
  return {positions[at], positions[at + 1], positions[at + 2]};
}

// The triangle's three indices when all name points, so that callers skip the others.
bool mesh_triangle_corners(const std::vector<std::uint32_t>& triangles, std::size_t first,
                           std::size_t point_count, std::array<std::uint32_t, 3>& corners) {
  for (std::size_t k = 0; k < 3; ++k) {
    corners[k] = triangles[first + k];
    if (corners[k] >= point_count) return false;
  }
  return true;
}

// For each point, the lowest-numbered point at exactly the same position. Positions are compared
// in a total order (so that a NaN cannot upset the sort), with -0 taken as +0 as == does.
std::vector<std::uint32_t> mesh_welded_points(const std::vector<double>& positions,
                                              std::size_t point_count) {
  const auto coordinates = [&](std::uint32_t i) {
    const Vec3 p = mesh_point(positions, i);
    // Adding 0.0 turns -0 into +0. strong_order ranks -0 below +0, so without this, equal
    // positions could be sorted apart and not welded.
    return std::array<double, 3>{p[0] + 0.0, p[1] + 0.0, p[2] + 0.0};
  };
  const auto order_of = [&](std::uint32_t a, std::uint32_t b) {
    const std::array<double, 3> pa = coordinates(a);
    const std::array<double, 3> pb = coordinates(b);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::strong_ordering o = std::strong_order(pa[k], pb[k]);
      if (o != 0) return o;
    }
    // Ties go by index, so the lowest-numbered point leads each run of equal positions and becomes
    // the one that represents it.
    return a <=> b;
  };
  std::vector<std::uint32_t> order(point_count);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return order_of(a, b) < 0; });
  std::vector<std::uint32_t> canonical(point_count);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Points 4, 7 and 9 at one position sort next to each other: 4 stands for itself, 7 takes 4,
    // and 9 takes 4 through 7. A point with a NaN equals nothing, itself included, and so stays
    // separate.
    const bool same_as_previous = i > 0 && coordinates(order[i]) == coordinates(order[i - 1]);
    canonical[order[i]] = same_as_previous ? canonical[order[i - 1]] : order[i];
  }
  return canonical;
}

}  // namespace

// A mesh is closed here when each directed edge occurs once and its reverse occurs too. A
// tetrahedron has 12 directed edges in 6 such pairs. One triangle wound against its neighbours
// repeats their directed edges and fails the test.
bool mesh_is_closed_manifold(const std::vector<double>& positions,
                             const std::vector<std::uint32_t>& triangles) {
  const std::size_t point_count = positions.size() / 3;
  if (triangles.empty() || triangles.size() % 3 != 0) return false;
  for (std::uint32_t index : triangles) {
    if (index >= point_count) return false;
  }
  const std::vector<std::uint32_t> canonical = mesh_welded_points(positions, point_count);
  // Every edge a -> b is filed under a: a repeat shows among a's own few edges, and b -> a is
  // looked for among b's. One sorted list of every edge, searched once per edge, cost most of a
  // million-triangle export in cache misses.
  const auto each_edge = [&](auto&& visit) {
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      const std::uint32_t a = canonical[triangles[t]];
      const std::uint32_t b = canonical[triangles[t + 1]];
      const std::uint32_t c = canonical[triangles[t + 2]];
      // A triangle that welding has collapsed is left out. If a and b coincide, its remaining
      // edges run a to c and back, and the neighbours on both sides already pair with each other;
      // keeping it would make those edges count twice.
      if (a == b || b == c || c == a) continue;
      visit(a, b);
      visit(b, c);
      visit(c, a);
    }
  };
  // Counts are stored one place up, so the running sum turns them into start positions. If points
  // 0, 1 and 2 have 2, 0 and 3 edges, the list becomes 0, 2, 2, 5, and point 2 owns the entries 2
  // to 4.
  std::vector<std::size_t> first(point_count + 1, 0);
  each_edge([&](std::uint32_t from, std::uint32_t) { ++first[from + 1]; });
  for (std::size_t p = 0; p < point_count; ++p) first[p + 1] += first[p];
  // No edges are left when every triangle has collapsed.
  if (first[point_count] == 0) return false;
  std::vector<std::uint32_t> ends(first[point_count]);
  // A separate set of write positions, because `first` must keep its values for edges_from.
  std::vector<std::size_t> next(first.begin(), first.end() - 1);
  each_edge([&](std::uint32_t from, std::uint32_t to) { ends[next[from]++] = to; });
  const auto edges_from = [&](std::size_t p) {
    return std::pair{ends.begin() + static_cast<std::ptrdiff_t>(first[p]),
                     ends.begin() + static_cast<std::ptrdiff_t>(first[p + 1])};
  };
  // Every list must be sorted before the next loop starts, since that loop searches the lists of
  // other points.
  for (std::size_t p = 0; p < point_count; ++p) {
    const auto [begin, end] = edges_from(p);
    std::sort(begin, end);
    // The same end twice means that two triangles run along the edge in the same direction.
    if (std::adjacent_find(begin, end) != end) return false;
  }
  for (std::size_t p = 0; p < point_count; ++p) {
    const auto [begin, end] = edges_from(p);
    for (auto to = begin; to != end; ++to) {
      const auto [back_begin, back_end] = edges_from(*to);
      if (!std::binary_search(back_begin, back_end, static_cast<std::uint32_t>(p))) return false;
    }
  }
  return true;
}

MeshMeasure mesh_measure(const std::vector<double>& positions,
                         const std::vector<std::uint32_t>& triangles) {
  const std::size_t point_count = positions.size() / 3;
  MeshMeasure measure;
  double signed_volume = 0.0;
  Vec3 volume_weighted{};
  Vec3 area_weighted{};
  std::array<std::uint32_t, 3> corners{};
  for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    // Triangles that name a missing point add nothing. The closed test rejects a mesh with such an
    // index, so a volume is never reported from a partial sum.
    if (!mesh_triangle_corners(triangles, t, point_count, corners)) continue;
    const Vec3 a = mesh_point(positions, corners[0]);
    const Vec3 b = mesh_point(positions, corners[1]);
    const Vec3 c = mesh_point(positions, corners[2]);
    const Vec3 n = cross3(sub3(b, a), sub3(c, a));
    const double area = std::sqrt(dot3(n, n)) / 2.0;
    // The signed volume of the tetrahedron from the origin to the triangle, positive when the
    // triangle's normal points away from the origin.
    const double volume = dot3(a, cross3(b, c)) / 6.0;
    measure.area += area;
    signed_volume += volume;
    for (std::size_t k = 0; k < 3; ++k) {
      const double sum = a[k] + b[k] + c[k];
      // A tetrahedron's centroid is the mean of its four corners; the origin adds nothing to the
      // sum but still counts in the divisor. The triangle's own centroid divides by 3.
      volume_weighted[k] += volume * sum / 4.0;
      area_weighted[k] += area * sum / 3.0;
    }
  }
  measure.closed = mesh_is_closed_manifold(positions, triangles);
  if (signed_volume != 0.0 && measure.closed) {
    // Inward winding makes the volume and its weighted sums negative alike, so dividing by the
    // signed value gives the right centre: -16 / -8 is 2.
    measure.volume = std::fabs(signed_volume);
    measure.centre = Vec3{volume_weighted[0] / signed_volume, volume_weighted[1] / signed_volume,
                          volume_weighted[2] / signed_volume};
  } else if (measure.area > 0.0) {
    measure.centre = Vec3{area_weighted[0] / measure.area, area_weighted[1] / measure.area,
                          area_weighted[2] / measure.area};
  }
  return measure;
}

MeshMassProperties mesh_mass_properties(const std::vector<double>& positions,
                                        const std::vector<std::uint32_t>& triangles) {
  MeshMassProperties result;
  const std::size_t point_count = positions.size() / 3;
  if (point_count == 0 || triangles.size() < 3 || !mesh_is_closed_manifold(positions, triangles)) {
    return result;
  }
  // Tetrahedra from the mean point rather than the origin: far from the origin, the sums would
  // otherwise cancel away the digits that matter.
  Vec3 c{};
  // Every listed point counts, used by a triangle or not. That does no harm, as the integrals over
  // a closed surface may start from any point.
  for (std::size_t i = 0; i < point_count; ++i) {
    for (std::size_t k = 0; k < 3; ++k) c[k] += positions[3 * i + k];
  }
  for (std::size_t k = 0; k < 3; ++k) c[k] /= static_cast<double>(point_count);

  double volume = 0.0;
  Vec3 first{};                    // the integrals of x, y and z about c
  std::array<double, 6> second{};  // xx, yy, zz, xy, xz, yz
  std::array<std::uint32_t, 3> corners{};
  for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    if (!mesh_triangle_corners(triangles, t, point_count, corners)) continue;
    const Vec3 a = sub3(mesh_point(positions, corners[0]), c);
    const Vec3 b = sub3(mesh_point(positions, corners[1]), c);
    const Vec3 d = sub3(mesh_point(positions, corners[2]), c);
    const double v = dot3(a, cross3(b, d)) / 6.0;
    volume += v;
    const Vec3 s = {a[0] + b[0] + d[0], a[1] + b[1] + d[1], a[2] + b[2] + d[2]};
    for (std::size_t k = 0; k < 3; ++k) first[k] += s[k] * v / 4.0;
    const auto product = [&](std::size_t i, std::size_t j) {
      // The exact integral of a product of two coordinates over a tetrahedron with one corner at
      // c. For corners at unit distance along the axes, v is 1/6, so xx gives (1 + 1) / 6 / 20 =
      // 1/60 and xy gives 1/120.
      return (a[i] * a[j] + b[i] * b[j] + d[i] * d[j] + s[i] * s[j]) * v / 20.0;
    };
    second[0] += product(0, 0);
    second[1] += product(1, 1);
    second[2] += product(2, 2);
    second[3] += product(0, 1);
    second[4] += product(0, 2);
    second[5] += product(1, 2);
  }
  // A point that is not finite, or sums beyond the range of a double, leave nothing to measure; such
  // numbers must not reach the principal-axes solver either.
  const auto finite = [](double value) { return std::isfinite(value); };
  if (volume == 0.0 || !finite(volume) || !finite(first.x) || !finite(first.y) || !finite(first.z) ||
      !std::all_of(second.begin(), second.end(), finite)) {
    return result;
  }
  // A mesh wound inwards has every integral negated, so all of them are flipped together.
  if (volume < 0.0) {
    volume = -volume;
    first = {-first.x, -first.y, -first.z};
    for (double& sum : second) sum = -sum;
  }
  const Vec3 o = {first[0] / volume, first[1] / volume, first[2] / volume};
  // Moves the second moments from c to the centre of mass by the parallel-axis rule. With volume
  // 2, offset 3 and a sum of 20, 20 - 2 * 9 = 2 remains.
  const double xx = second[0] - volume * o[0] * o[0];
  const double yy = second[1] - volume * o[1] * o[1];
  const double zz = second[2] - volume * o[2] * o[2];
  result.volume = volume;
  result.centre = {c[0] + o[0], c[1] + o[1], c[2] + o[2]};
  // The moments about x, y and z come first, for unit density, then the xy, xz and yz integrals
  // with their plain sign, not negated as in the off-diagonal terms of an inertia tensor.
  result.inertia = {yy + zz,
                    xx + zz,
                    xx + yy,
                    second[3] - volume * o[0] * o[1],
                    second[4] - volume * o[0] * o[2],
                    second[5] - volume * o[1] * o[2]};
  result.valid = true;
  return result;
}

}  // namespace kelvo::kernel
