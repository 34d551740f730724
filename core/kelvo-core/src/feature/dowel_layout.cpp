/*
 * Works out dowel and socket sizes, chooses dowel centres inside the overlap of two flat face
 * regions, and builds the prism mesh for a socket. The layout samples the overlap on a grid, keeps
 * the points far enough from both regions' edges, and spreads the requested number of centres
 * among them. Its margin and spacing arguments have the same meaning as the values
 * dowel_parameters derives. The region helpers here also serve the layout: bounds limit the grid
 * and boundary segments give the distances.
 */
#include "feature/dowel_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <numbers>
#include <utility>

#include "feature/region_index.hpp"

namespace kelvo::feature {
namespace dowel_layout_detail {

double segment_distance(const Vec2& p, const BoundarySegment& s) {
  const double dx = s.to.x - s.from.x;
  const double dy = s.to.y - s.from.y;
  const double dd = dx * dx + dy * dy;
  double t = 0.0;
  if (dd > 0.0) t = std::clamp(((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / dd, 0.0, 1.0);
  const double ex = s.from.x + t * dx - p.x;
  const double ey = s.from.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

using RoundedPoint = std::pair<double, double>;

// Snaps to a grid of 1e-6 so that corners shared by neighbouring triangles compare equal as map
// keys despite rounding noise: 1.2345678 becomes 1234568.
RoundedPoint rounded(const Vec2& p) { return {std::round(p.x * 1e6), std::round(p.y * 1e6)}; }

struct EdgeCount {
  BoundarySegment first;  // as the first triangle to have it runs
  std::size_t count = 0;
};

}  // namespace dowel_layout_detail

DowelParameters dowel_parameters(double diameter, double depth, double clearance, std::int32_t count) {
  DowelParameters p;
  p.diameter = diameter;
  p.depth = depth;
  p.clearance = clearance;
  p.count = count;
  p.socket_radius = diameter * 0.5 + clearance;
  p.wall = std::max(diameter * 0.5, 1.2);
  // The margin runs from a centre to the region's edge, the spacing from centre to centre with one
  // wall between sockets. Diameter 6 and clearance 0.2 give a socket radius of 3.2, a wall of 3, a
  // margin of 6.2 and a spacing of 9.4.
  p.margin = p.wall + p.socket_radius;
  p.spacing = 2 * p.socket_radius + p.wall;
  return p;
}

JointAxes joint_frame(const Vec3& n) {
  // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
  // zero. For a unit n, the resulting u, v and n are right-handed, which socket_prism's winding
  // relies on.
  const Vec3 h = std::abs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 u = cross3(n, h);
  const double length = std::sqrt(dot3(u, u));
  if (length > 0.0) u = scale3(u, 1.0 / length);
  return {u, cross3(n, u)};
}

std::optional<RegionBox> region_bounds(const FaceRegion2d& region) {
  if (region.empty()) return std::nullopt;
  RegionBox box{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
  for (const FlatTriangle& t : region) {
    for (const Vec2& p : {t.a, t.b, t.c}) {
      box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
      box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    }
  }
  return box;
}

bool region_contains(const FaceRegion2d& region, const Vec2& point) {
  return std::any_of(region.begin(), region.end(), [&](const FlatTriangle& t) { return triangle_contains(t, point); });
}

// An edge used by exactly one triangle lies on the boundary. The key ignores direction, so
// neighbours that run a shared edge opposite ways meet in one entry: a square of two triangles has
// five edges, the diagonal counts twice and four remain. Edges that round to a point are dropped.
std::vector<BoundarySegment> boundary_segments(const FaceRegion2d& region) {
  using namespace dowel_layout_detail;
  std::map<std::pair<RoundedPoint, RoundedPoint>, EdgeCount> edges;
  for (const FlatTriangle& t : region) {
    for (const auto& [from, to] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
      const RoundedPoint p = rounded(from);
      const RoundedPoint q = rounded(to);
      if (p == q) continue;
      EdgeCount& entry = edges[p < q ? std::pair{p, q} : std::pair{q, p}];
      if (entry.count++ == 0) entry.first = {from, to};
    }
  }
  std::vector<BoundarySegment> boundary;
  for (const auto& [key, entry] : edges) {
    if (entry.count == 1) boundary.push_back(entry.first);
  }
  return boundary;
}

DowelLayout layout_dowels(const FaceRegion2d& first, const FaceRegion2d& second, double margin, double spacing,
                          std::int64_t count) {
  using namespace dowel_layout_detail;
  DowelLayout layout;
  const std::optional<RegionBox> a = region_bounds(first);
  const std::optional<RegionBox> b = region_bounds(second);
  if (!a || !b) return layout;
  const RegionBox box{{std::max(a->min.x, b->min.x), std::max(a->min.y, b->min.y)},
                      {std::min(a->max.x, b->max.x), std::min(a->max.y, b->max.y)}};
  const double width = box.max.x - box.min.x;
  const double height = box.max.y - box.min.y;
  if (!(width > 0.0 && height > 0.0)) return layout;

  const double step = std::max(width, height) / 64;
  // The longer side gets 64 cells; the small subtraction stops rounding noise from adding a 65th.
  // A box of 100 by 30 has a step of 1.5625 and 20 rows, whose last centre at 30.47 lies outside
  // and is skipped below.
  const std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(width / step - 1e-9)));
  const std::size_t rows = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(height / step - 1e-9)));
  std::vector<BoundarySegment> boundary = boundary_segments(first);
  const std::vector<BoundarySegment> second_boundary = boundary_segments(second);
  boundary.insert(boundary.end(), second_boundary.begin(), second_boundary.end());
  const RegionIndex in_first(first, box, columns, rows);
  const RegionIndex in_second(second, box, columns, rows);

  bool overlap = false;
  std::vector<Vec2> candidates;
  std::vector<double> rooms;
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      const Vec2 p{box.min.x + (static_cast<double>(i) + 0.5) * step, box.min.y + (static_cast<double>(j) + 0.5) * step};
      if (p.x > box.max.x || p.y > box.max.y) continue;
      if (!in_first.contains(p) || !in_second.contains(p)) continue;
      overlap = true;
      double room = std::numeric_limits<double>::max();
      for (const BoundarySegment& segment : boundary) room = std::min(room, segment_distance(p, segment));
      layout.best_room = std::max(layout.best_room, room);
      if (room >= margin) {
        candidates.push_back(p);
        rooms.push_back(room);
      }
    }
  }
  if (!overlap) return layout;
  if (candidates.empty()) {
    layout.status = LayoutStatus::too_narrow;
    return layout;
  }
  if (count < 1) count = 1;
  if (count == 1) {
    layout.status = LayoutStatus::placed;
    layout.centres = {candidates[static_cast<std::size_t>(std::max_element(rooms.begin(), rooms.end()) - rooms.begin())]};
    return layout;
  }

  std::size_t left = 0;
  std::size_t right = 0;
  double farthest = -1.0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t k = i + 1; k < candidates.size(); ++k) {
      const double d = length2(sub2(candidates[i], candidates[k]));
      if (d > farthest) {
        farthest = d;
        left = i;
        right = k;
      }
    }
  }
  layout.status = LayoutStatus::too_few;
  // A lone candidate leaves farthest at -1, so it also ends here with a fit of one.
  if (farthest < spacing) {
    layout.fit = 1;
    return layout;
  }
  std::vector<Vec2> chosen = {candidates[left], candidates[right]};
  // Each candidate's distance to its nearest chosen centre, kept up to date as centres are added.
  std::vector<double> separation(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    separation[i] = std::min(length2(sub2(candidates[i], chosen[0])), length2(sub2(candidates[i], chosen[1])));
  }
  while (chosen.size() < static_cast<std::uint64_t>(count)) {
    // Takes the candidate farthest from its nearest chosen centre, starting from the widest pair.
    // With candidates at 0, 10 and 20 and a spacing of 9, the ends are followed by 10; with a
    // spacing of 12 the search stops at a fit of 2 and leaves centres empty.
    const std::size_t next =
        static_cast<std::size_t>(std::max_element(separation.begin(), separation.end()) - separation.begin());
    if (separation[next] < spacing) {
      layout.fit = chosen.size();
      return layout;
    }
    chosen.push_back(candidates[next]);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      separation[i] = std::min(separation[i], length2(sub2(candidates[i], candidates[next])));
    }
  }
  layout.status = LayoutStatus::placed;
  layout.centres = std::move(chosen);
  return layout;
}

mesh::Triangles socket_prism(const Vec3& centre, const Vec3& axis, double radius, double depth) {
  const JointAxes across = joint_frame(axis);
  const Vec3 start = sub3(centre, scale3(axis, 0.5));
  const Vec3 end = add3(centre, scale3(axis, depth));
  // Widens the corners so that the flats, not the corners, touch the radius and the full circle
  // fits inside: 3.2 becomes 3.207.
  const double ring = radius / std::cos(std::numbers::pi / 48);
  mesh::Triangles prism;
  prism.positions.reserve(3 * 98);
  prism.triangles.reserve(3 * 192);
  const auto append = [&](const Vec3& p) { prism.positions.insert(prism.positions.end(), {p.x, p.y, p.z}); };
  append(start);
  append(end);
  for (int k = 0; k < 48; ++k) {
    const double angle = k * 2 * std::numbers::pi / 48;
    const Vec3 w = add3(scale3(across.u, ring * std::cos(angle)), scale3(across.v, ring * std::sin(angle)));
    append(add3(start, w));
    append(add3(end, w));
  }
  for (std::uint32_t k = 0; k < 48; ++k) {
    const std::uint32_t j = (k + 1) % 48;
    const std::uint32_t bk = 2 + 2 * k, tk = 3 + 2 * k, bj = 2 + 2 * j, tj = 3 + 2 * j;
    // Vertices 0 and 1 are the cap centres, then each side adds a start and an end corner. The
    // order turns every face outwards; changing the append order above breaks these indices.
    prism.triangles.insert(prism.triangles.end(), {bk, bj, tj, bk, tj, tk, 1, tk, tj, 0, bj, bk});
  }
  return prism;
}

}  // namespace kelvo::feature
