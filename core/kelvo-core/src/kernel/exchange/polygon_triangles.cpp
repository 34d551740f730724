#include "exchange/polygon_triangles.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::kernel {

namespace {

struct Flat {
  double u = 0.0;
  double v = 0.0;
};

double turn(const Flat& a, const Flat& b, const Flat& c) { return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u); }

// Inside or on the border of the counter-clockwise triangle abc.
bool covers(const Flat& a, const Flat& b, const Flat& c, const Flat& p) {
  return turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0;
}

// The corners on the plane across the largest component of the polygon's normal (Newell's), turned
// so that the outline runs counter-clockwise. Empty when the corners span no area or are not finite.
std::vector<Flat> laid_flat(std::span<const PolygonCorner> corners) {
  double normal[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const PolygonCorner& a = corners[i];
    const PolygonCorner& b = corners[(i + 1) % corners.size()];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  std::size_t axis = 0;
  for (std::size_t k = 1; k < 3; ++k) {
    if (std::abs(normal[k]) > std::abs(normal[axis])) axis = k;
  }
  if (!std::isfinite(normal[axis]) || normal[axis] == 0.0) return {};
  const std::size_t u = (axis + 1) % 3;
  const std::size_t v = (axis + 2) % 3;
  const double side = normal[axis] > 0.0 ? 1.0 : -1.0;
  std::vector<Flat> flat(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) flat[i] = {corners[i][u], side * corners[i][v]};
  return flat;
}

}  // namespace

std::vector<std::array<std::uint32_t, 3>> polygon_triangles(std::span<const PolygonCorner> corners) {
  const auto n = static_cast<std::uint32_t>(corners.size());
  std::vector<std::array<std::uint32_t, 3>> triangles;
  if (n < 3) return triangles;
  triangles.reserve(n - 2);
  const std::vector<Flat> flat = laid_flat(corners);
  if (flat.empty()) {
    // Nothing to keep a shape of: a fan covers the same (empty) area.
    for (std::uint32_t i = 1; i + 1 < n; ++i) triangles.push_back({0, i, i + 1});
    return triangles;
  }
  // The outline still to cut, as a ring, and its concave corners: only those can lie inside an ear.
  std::vector<std::uint32_t> previous(n), next(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    previous[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
  }
  std::vector<char> concave(n, 0);
  std::vector<std::uint32_t> concave_corners;
  const auto classify = [&](std::uint32_t i) {
    const bool was = concave[i];
    concave[i] = turn(flat[previous[i]], flat[i], flat[next[i]]) <= 0.0;
    // Only an outline that crosses itself turns a convex corner concave.
    if (concave[i] && !was) concave_corners.push_back(i);
  };
  for (std::uint32_t i = 0; i < n; ++i) classify(i);
  std::vector<char> cut(n, 0);
  const auto is_ear = [&](std::uint32_t i) {
    if (concave[i]) return false;
    const std::uint32_t a = previous[i], c = next[i];
    for (const std::uint32_t p : concave_corners) {
      if (cut[p] || !concave[p] || p == a || p == i || p == c) continue;
      // A corner at the same place as one of the ear's is no obstacle: the ring touches itself there.
      const Flat& q = flat[p];
      const bool shared = (q.u == flat[a].u && q.v == flat[a].v) || (q.u == flat[i].u && q.v == flat[i].v) ||
                          (q.u == flat[c].u && q.v == flat[c].v);
      if (!shared && covers(flat[a], flat[i], flat[c], q)) return false;
    }
    return true;
  };
  std::uint32_t at = 0;
  std::uint32_t left = n;
  std::uint32_t tried = 0;  // corners looked at since the last cut
  while (left > 3) {
    // A full round without an ear: the outline crosses itself or folds; cut where we stand.
    if (is_ear(at) || tried >= left) {
      const std::uint32_t a = previous[at], c = next[at];
      triangles.push_back({a, at, c});
      cut[at] = 1;
      next[a] = c;
      previous[c] = a;
      --left;
      classify(a);
      classify(c);
      if (concave_corners.size() > 64 && concave_corners.size() > 2 * left) {
        std::erase_if(concave_corners, [&](std::uint32_t p) { return cut[p] || !concave[p]; });
      }
      at = a;
      tried = 0;
    } else {
      at = next[at];
      ++tried;
    }
  }
  triangles.push_back({previous[at], at, next[at]});
  return triangles;
}

}  // namespace kelvo::kernel
