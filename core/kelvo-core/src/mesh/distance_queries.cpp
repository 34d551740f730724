// The queries over the distance index: the nearest surface point with its pseudo-normal, every
// triangle a segment crosses, and a ray cut into material, void and outside. The walks keep their
// work on a stack that grows when it must, so no part of the tree is ever left out of an answer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/signed_distance.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

using namespace vector_ops;

// A stack whose first entries live in place: a tree split at the median is at most 32 levels deep,
// so a walk never needs more, but one that did would spill rather than drop a subtree.
template <typename Entry>
class WalkStack {
 public:
  bool empty() const { return size_ == 0; }
  void push(const Entry& entry) {
    if (size_ < kInPlace) {
      in_place_[size_] = entry;
    } else {
      spilled_.push_back(entry);
    }
    ++size_;
  }
  Entry pop() {
    --size_;
    if (size_ < kInPlace) return in_place_[size_];
    Entry entry = spilled_.back();
    spilled_.pop_back();
    return entry;
  }

 private:
  static constexpr std::size_t kInPlace = 64;
  std::array<Entry, kInPlace> in_place_;  // written before it is read
  std::vector<Entry> spilled_;
  std::size_t size_ = 0;
};

// Per axis, how far p lies below the box's low side or above its high side (at most one of the two
// is positive), squared and summed.
double box_distance_squared(const BvhNode& node, const Vec3& p) {
  const double dx = std::max({node.min.x - p.x, 0.0, p.x - node.max.x});
  const double dy = std::max({node.min.y - p.y, 0.0, p.y - node.max.y});
  const double dz = std::max({node.min.z - p.z, 0.0, p.z - node.max.z});
  return dx * dx + dy * dy + dz * dz;
}

struct NearEntry {
  std::uint32_t node;
  double distance_squared;
};

constexpr double kBoxPad = 1e-9;
constexpr double kBarycentricPad = 1e-12;
constexpr double kRunGap = 1e-7;

// Whether the segment [0, length] along the ray meets the box widened by the pad.
bool segment_meets_box(const BvhNode& node, const Vec3& o, const Vec3& d, double length) {
  double low = 0.0;
  double high = length;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double lo = node.min[axis] - kBoxPad;
    const double hi = node.max[axis] + kBoxPad;
    if (d[axis] == 0.0) {
      if (o[axis] < lo || o[axis] > hi) return false;
      continue;
    }
    double t1 = (lo - o[axis]) / d[axis];
    double t2 = (hi - o[axis]) / d[axis];
    if (t1 > t2) std::swap(t1, t2);
    low = std::max(low, t1);
    high = std::min(high, t2);
    if (high < low) return false;
  }
  return true;
}

}  // namespace

TrianglePoint closest_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub3(b, a), ac = sub3(c, a), ap = sub3(p, a);
  const double d1 = dot3(ab, ap), d2 = dot3(ac, ap);
  if (d1 <= 0 && d2 <= 0) return {a, TriangleFeature::corner_a};
  const Vec3 bp = sub3(p, b);
  const double d3 = dot3(ab, bp), d4 = dot3(ac, bp);
  if (d3 >= 0 && d4 <= d3) return {b, TriangleFeature::corner_b};
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return {add3(a, scale3(ab, d1 / (d1 - d3))), TriangleFeature::edge_ab};
  const Vec3 cp = sub3(p, c);
  const double d5 = dot3(ab, cp), d6 = dot3(ac, cp);
  if (d6 >= 0 && d5 <= d6) return {c, TriangleFeature::corner_c};
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return {add3(a, scale3(ac, d2 / (d2 - d6))), TriangleFeature::edge_ca};
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return {add3(b, scale3(sub3(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)))), TriangleFeature::edge_bc};
  }
  const double sum = va + vb + vc;
  if (!(sum > 0)) return {a, TriangleFeature::face};
  return {add3(a, add3(scale3(ab, vb / sum), scale3(ac, vc / sum))), TriangleFeature::face};
}

std::optional<NearestHit> Bvh::nearest_within(const Vec3& p, double max_distance) const {
  const SignedDistanceMesh& mesh = mesh_;
  if (mesh.nodes.empty()) return std::nullopt;
  double best = max_distance * max_distance;
  bool found = false;
  std::uint32_t best_triangle = 0;
  TrianglePoint best_point;
  WalkStack<NearEntry> stack;
  // A node is left out only when nothing in its box can be strictly nearer than the best so far:
  // the same nodes are visited, in the same order, as when every child were pushed and tested as
  // it is taken.
  const double root = box_distance_squared(mesh.nodes[0], p);
  if (root < best) stack.push({0, root});
  while (!stack.empty()) {
    const NearEntry entry = stack.pop();
    if (!(entry.distance_squared < best)) continue;
    const BvhNode& node = mesh.nodes[entry.node];
    if (node.count > 0) {
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        const std::uint32_t t = mesh.triangle_order[i];
        const std::array<std::uint32_t, 3>& c = mesh.triangles[t];
        const TrianglePoint q =
            closest_point_on_triangle(p, mesh.positions[c[0]], mesh.positions[c[1]], mesh.positions[c[2]]);
        const Vec3 d = sub3(p, q.point);
        const double squared = dot3(d, d);
        if (squared < best) {
          best = squared;
          best_point = q;
          best_triangle = t;
          found = true;
        }
      }
      continue;
    }
    const double left = box_distance_squared(mesh.nodes[node.first], p);
    const double right = box_distance_squared(mesh.nodes[node.first + 1], p);
    // The nearer child is taken first; of two equally near, the second.
    const NearEntry first{node.first, left};
    const NearEntry second{node.first + 1, right};
    const NearEntry& later = left < right ? second : first;
    const NearEntry& sooner = left < right ? first : second;
    if (later.distance_squared < best) stack.push(later);
    if (sooner.distance_squared < best) stack.push(sooner);
  }
  if (!found) return std::nullopt;
  return NearestHit{best_point.point, mesh.feature_normal(best_triangle, best_point.feature), std::sqrt(best),
                    best_triangle};
}

std::vector<RayHit> Bvh::ray_hits(const Vec3& origin, const Vec3& direction, double length) const {
  const SignedDistanceMesh& mesh = mesh_;
  std::vector<RayHit> hits;
  if (mesh.nodes.empty() || !(length > 0.0)) return hits;
  WalkStack<std::uint32_t> stack;
  stack.push(0);
  while (!stack.empty()) {
    const BvhNode& node = mesh.nodes[stack.pop()];
    if (!segment_meets_box(node, origin, direction, length)) continue;
    if (node.count == 0) {
      stack.push(node.first);
      stack.push(node.first + 1);
      continue;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
      const std::uint32_t t = mesh.triangle_order[i];
      const std::array<std::uint32_t, 3>& c = mesh.triangles[t];
      const Vec3& p0 = mesh.positions[c[0]];
      const Vec3 e1 = sub3(mesh.positions[c[1]], p0);
      const Vec3 e2 = sub3(mesh.positions[c[2]], p0);
      const Vec3 pv = cross3(direction, e2);
      const double det = dot3(e1, pv);
      if (det == 0.0) continue;
      const Vec3 s = sub3(origin, p0);
      const double u = dot3(s, pv) / det;
      if (u < -kBarycentricPad || u > 1 + kBarycentricPad) continue;
      const Vec3 q = cross3(s, e1);
      const double w = dot3(direction, q) / det;
      if (w < -kBarycentricPad || u + w > 1 + kBarycentricPad) continue;
      const double at = dot3(e2, q) / det;
      if (at >= 0.0 && at <= length) hits.push_back({at, t});
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const RayHit& a, const RayHit& b) { return a.t < b.t || (a.t == b.t && a.triangle < b.triangle); });
  return hits;
}

bool any_within(const SignedDistanceMesh& index, const Vec3& p, double max_distance, NearestHit& record) {
  const std::optional<NearestHit> hit = index.bvh().nearest_within(p, max_distance);
  if (!hit) return false;
  record = *hit;
  return true;
}

std::vector<ProbeRun> ShelledMesh::classify_ray(const Vec3& origin, const Vec3& direction, double length) const {
  std::vector<ProbeRun> runs;
  const Vec3 d = unit_vector_or_zero(direction);
  if (!(length > 0.0) || d == Vec3{} || triangles.empty()) return runs;
  std::vector<double> cuts{0.0};
  for (const RayHit& hit : bvh().ray_hits(origin, d, length)) {
    if (hit.t - cuts.back() > kRunGap && length - hit.t > kRunGap) cuts.push_back(hit.t);
  }
  cuts.push_back(length);
  const double inf = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double start = cuts[i];
    const double end = cuts[i + 1];
    const Vec3 x = add3(origin, scale3(d, (start + end) / 2));
    ProbeClass kind = ProbeClass::outside;
    if (const std::optional<NearestHit> hit = bvh().nearest_within(x, inf)) {
      if (dot3(sub3(x, hit->point), hit->normal) < 0) {
        kind = ProbeClass::material;
      } else if (!(shell_volumes[shell_of_triangle[hit->triangle]] > 0)) {
        kind = ProbeClass::void_space;
      }
    }
    if (runs.empty() || runs.back().run_class != kind) {
      runs.push_back({start, end, kind});
    } else {
      runs.back().end = end;
    }
  }
  return runs;
}

std::vector<std::vector<ProbeRun>> ShelledMesh::probe(const std::vector<ProbeRay>& rays) const {
  std::vector<std::vector<ProbeRun>> classified;
  classified.reserve(rays.size());
  for (const ProbeRay& ray : rays) classified.push_back(classify_ray(ray.origin, ray.direction, ray.length));
  return classified;
}

}  // namespace kelvo::mesh
