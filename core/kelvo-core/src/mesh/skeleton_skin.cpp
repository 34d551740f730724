// The skins of skeleton nodes: the curve sampled adaptively into tapered segments, under a box
// hierarchy that lets a distance query skip what cannot beat the best found.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "mesh/field.hpp"
#include "vector_ops.hpp"

namespace kelvo::field {

namespace {

using namespace vector_ops;

// ((t1 - x) a + (x - t0) b) / (t1 - t0): one level of the Barry-Goldman pyramid.
Vec3 pyramid(const Vec3& a, const Vec3& b, double t0, double t1, double x) {
  // The weights sum to one, so x = t0 gives a, x = t1 gives b and an x outside the two
  // extrapolates. The knots must differ, since their gap is the divisor.
  return scale3(add3(scale3(a, t1 - x), scale3(b, x - t0)), 1.0 / (t1 - t0));
}

// Eight halvings cap one span at 2^8 = 256 segments, however sharply it bends.
constexpr int kMaxDepth = 8;
constexpr std::size_t kLeafSegments = 4;
// A visit in Skin::distance pops one node and pushes at most two, so the stack grows by at most
// one entry per level. The tree halves its range at each level, which keeps its depth far below
// this.
constexpr std::size_t kStackLimit = 64;

}  // namespace

// Signed distance to the convex hull of two balls, negative inside. Squared lengths are kept
// multiplied by L * L, so one root and one division by L finish each case. With a = (0,0,0), b =
// (2,0,0), both radii 0.5 and p = (1,3,0): L = 4, X = 144, and the side case gives 12 / 4 - 0.5 =
// 2.5.
double round_cone_distance(const Vec3& p, const Vec3& a, const Vec3& b, double r1, double r2) {
  const Vec3 ba = sub3(b, a);
  const double L = dot3(ba, ba);
  const double rr = r1 - r2;
  const double A = L - rr * rr;
  // One ball holds the other, so no cone joins them. Coincident ends, where L is 0, also leave
  // here, before the divisions by L.
  if (A <= 0.0) return std::min(length3(sub3(p, b)) - r2, length3(sub3(p, a)) - r1);
  const Vec3 pa = sub3(p, a);
  const double y = dot3(pa, ba);
  const double z = y - L;
  const Vec3 lateral = sub3(scale3(pa, L), scale3(ba, y));
  const double X = dot3(lateral, lateral);
  const double Y = y * y * L;
  const double Z = z * z * L;
  const double K = sign(rr) * rr * rr * X;
  // The cap regions are bounded by cones that lean with the radius difference. With equal radii K
  // is 0, and the tests reduce to z > 0 (beyond b) and y < 0 (before a).
  if (sign(z) * A * Z > K) return std::sqrt(X + Z) / L - r2;
  if (sign(y) * A * Y < K) return std::sqrt(X + Y) / L - r1;
  return (std::sqrt(X * A / L) + y * rr) / L - r1;
}

Sample SkinSpan::at(double x) const {
  const Vec3 a1 = pyramid(c0, c1, u0, u1, x);
  const Vec3 a2 = pyramid(c1, c2, u1, u2, x);
  const Vec3 a3 = pyramid(c2, c3, u2, u3, x);
  const Vec3 b1 = pyramid(a1, a2, u0, u2, x);
  const Vec3 b2 = pyramid(a2, a3, u1, u3, x);
  const double delta = u2 - u1;
  const double s = (x - u1) / delta;
  const double s2 = s * s;
  const double s3 = s2 * s;
  // Cubic Hermite in s. The slopes m1 and m2 are per unit of knot, so delta brings them to the
  // unit range of s.
  const double radius = (2 * s3 - 3 * s2 + 1) * r1 + (s3 - 2 * s2 + s) * delta * m1 + (3 * s2 - 2 * s3) * r2 +
                        (s3 - s2) * delta * m2;
  return {pyramid(b1, b2, u1, u2, x), radius};
}

// Appends the samples after start up to and including end. The caller must already have stored
// start, or the chain of segments loses a link.
void SkinSpan::refine(double a, double b, const Sample& start, const Sample& end, int depth,
                      std::vector<Sample>& samples) const {
  if (depth >= kMaxDepth) {
    samples.push_back(end);
    return;
  }
  double smallest = std::min(start.radius, end.radius);
  double deviation = 0.0;
  // Three probes, because an S-shaped stretch can cross its chord at the middle and look straight
  // there.
  for (const double f : {0.25, 0.5, 0.75}) {
    const Sample here = at(a + f * (b - a));
    const Vec3 chord = add3(start.position, scale3(sub3(end.position, start.position), f));
    const double chord_radius = start.radius + f * (end.radius - start.radius);
    deviation = std::max(deviation, length3(sub3(here.position, chord)) + std::abs(here.radius - chord_radius));
    smallest = std::min(smallest, here.radius);
  }
  // The tolerance is one percent of the thinnest radius met: 0.005 for a radius of 0.5.
  bool split = deviation > 0.01 * smallest;
  const Sample middle = at((a + b) / 2);
  if (!split) {
    const Vec3 s1 = sub3(middle.position, start.position);
    const Vec3 s2 = sub3(end.position, middle.position);
    const double lengths = length3(s1) * length3(s2);
    // Also splits where the two half chords turn by more than 6 degrees, even if the offset is
    // small. Zero-length chords have no direction and are left alone.
    split = lengths > 0.0 && dot3(s1, s2) < lengths * std::cos(6.0 * std::numbers::pi / 180.0);
  }
  if (!split) {
    samples.push_back(end);
    return;
  }
  refine(a, (a + b) / 2, start, middle, depth + 1, samples);
  refine((a + b) / 2, b, middle, end, depth + 1, samples);
}

// Reads four numbers per node: x, y, z, radius. An incomplete last group is ignored, and fewer
// than two nodes give no samples.
std::vector<Sample> skeleton_samples(const std::vector<double>& parameters) {
  const std::size_t n = parameters.size() / 4;
  std::vector<Sample> samples;
  if (n < 2) return samples;
  std::vector<Vec3> P(n);
  std::vector<double> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    P[i] = {parameters[4 * i], parameters[4 * i + 1], parameters[4 * i + 2]};
    r[i] = parameters[4 * i + 3];
  }
  std::vector<double> t(n, 0.0);
  // Centripetal knots: nodes 4 apart are 2 apart in t.
  for (std::size_t i = 1; i < n; ++i) t[i] = t[i - 1] + std::sqrt(length3(sub3(P[i], P[i - 1])));
  std::vector<double> d(n - 1);
  for (std::size_t j = 0; j + 1 < n; ++j) d[j] = (r[j + 1] - r[j]) / (t[j + 1] - t[j]);
  // Monotone cubic tangents: the radius never overshoots the two radii a span joins.
  std::vector<double> m(n, 0.0);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h1 = t[i] - t[i - 1];
    const double h2 = t[i + 1] - t[i];
    const double w1 = 2 * h1 + h2;
    const double w2 = 2 * h2 + h1;
    // Weighted harmonic mean of the neighbouring slopes, zero at a peak, dip or flat stretch. With
    // unit spacing, slopes 1 and 3 give 6 / (3/3 + 3/1) = 1.5.
    m[i] = d[i - 1] * d[i] > 0.0 ? (w1 + w2) / (w1 / d[i] + w2 / d[i - 1]) : 0.0;
  }
  samples.push_back({P[0], r[0]});
  for (std::size_t j = 0; j + 1 < n; ++j) {
    SkinSpan span;
    // The curve needs a control point beyond each end, so the neighbour is mirrored through the
    // end node.
    span.c0 = j == 0 ? sub3(scale3(P[0], 2), P[1]) : P[j - 1];
    span.c1 = P[j];
    span.c2 = P[j + 1];
    span.c3 = j + 2 < n ? P[j + 2] : sub3(scale3(P[n - 1], 2), P[n - 2]);
    span.u1 = t[j];
    span.u2 = t[j + 1];
    span.u0 = span.u1 - std::sqrt(length3(sub3(span.c1, span.c0)));
    span.u3 = span.u2 + std::sqrt(length3(sub3(span.c3, span.c2)));
    span.r1 = r[j];
    span.r2 = r[j + 1];
    span.m1 = m[j];
    span.m2 = m[j + 1];
    // A copy, since refine appends to the vector that holds this sample and may move its storage.
    const Sample start = samples.back();
    span.refine(span.u1, span.u2, start, {P[j + 1], r[j + 1]}, 0, samples);
  }
  return samples;
}

std::shared_ptr<const Skin> make_skin(const std::vector<double>& parameters) {
  auto skin = std::make_shared<Skin>();
  const std::vector<Sample> samples = skeleton_samples(parameters);
  if (samples.size() < 2) return skin;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    const Sample& a = samples[i];
    const Sample& b = samples[i + 1];
    // Eight doubles per segment: both ends, then both radii. build_hierarchy and distance index by
    // this layout.
    skin->segments.insert(skin->segments.end(), {a.position.x, a.position.y, a.position.z, b.position.x, b.position.y,
                                                 b.position.z, a.radius, b.radius});
  }
  skin->build_hierarchy(0, static_cast<std::int32_t>(samples.size() - 1));
  return skin;
}

std::int32_t Skin::build_hierarchy(std::int32_t first, std::int32_t end) {
  SkinNode node;
  node.min_x = node.min_y = node.min_z = kInf;
  node.max_x = node.max_y = node.max_z = -kInf;
  for (std::int32_t s = first; s < end; ++s) {
    const double* g = &segments[8 * static_cast<std::size_t>(s)];
    const double ra = g[6];
    const double rb = g[7];
    // A box round both end balls holds the whole segment, which is their convex hull.
    node.min_x = std::min({node.min_x, g[0] - ra, g[3] - rb});
    node.min_y = std::min({node.min_y, g[1] - ra, g[4] - rb});
    node.min_z = std::min({node.min_z, g[2] - ra, g[5] - rb});
    node.max_x = std::max({node.max_x, g[0] + ra, g[3] + rb});
    node.max_y = std::max({node.max_y, g[1] + ra, g[4] + rb});
    node.max_z = std::max({node.max_z, g[2] + ra, g[5] + rb});
    node.largest_radius = std::max({node.largest_radius, ra, rb});
  }
  node.first_segment = first;
  node.end_segment = end;
  // Taken before the children are added, so the root is node 0, where distance starts.
  const auto index = static_cast<std::int32_t>(nodes.size());
  nodes.push_back(node);
  if (static_cast<std::size_t>(end - first) > kLeafSegments) {
    const std::int32_t middle = first + (end - first) / 2;
    const std::int32_t left = build_hierarchy(first, middle);
    const std::int32_t right = build_hierarchy(middle, end);
    // Reached by index again, because the recursive calls grow nodes and may move it.
    nodes[static_cast<std::size_t>(index)].left = left;
    nodes[static_cast<std::size_t>(index)].right = right;
  }
  return index;
}

double SkinNode::lower_bound(const Vec3& p) const {
  const double e[3] = {std::max(p.x - max_x, min_x - p.x), std::max(p.y - max_y, min_y - p.y),
                       std::max(p.z - max_z, min_z - p.z)};
  // Inside the box a segment may hold p, but no deeper than its larger radius.
  if (e[0] <= 0.0 && e[1] <= 0.0 && e[2] <= 0.0) return -largest_radius;
  double sum = 0.0;
  for (const double excess : e) {
    if (excess > 0.0) sum += excess * excess;
  }
  return std::sqrt(sum);
}

double Skin::distance(const Vec3& p) const {
  if (nodes.empty()) return kInf;
  double best = kInf;
  std::int32_t stack[kStackLimit];
  std::size_t depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const SkinNode& node = nodes[static_cast<std::size_t>(stack[--depth])];
    // Tested again on popping, as best may have dropped since the node was pushed.
    if (best <= node.lower_bound(p)) continue;
    if (node.left < 0) {
      for (std::int32_t s = node.first_segment; s < node.end_segment; ++s) {
        const double* g = &segments[8 * static_cast<std::size_t>(s)];
        best = std::min(best, round_cone_distance(p, {g[0], g[1], g[2]}, {g[3], g[4], g[5]}, g[6], g[7]));
      }
      continue;
    }
    const SkinNode& left = nodes[static_cast<std::size_t>(node.left)];
    const SkinNode& right = nodes[static_cast<std::size_t>(node.right)];
    const double left_bound = left.lower_bound(p);
    const double right_bound = right.lower_bound(p);
    const bool left_nearer = left_bound <= right_bound;
    const std::int32_t far = left_nearer ? node.right : node.left;
    const std::int32_t near = left_nearer ? node.left : node.right;
    const double far_bound = left_nearer ? right_bound : left_bound;
    const double near_bound = left_nearer ? left_bound : right_bound;
    // The far child goes in first so that the near one is popped first. With bounds 1 and 4, a
    // near result of 2 lets the far child be skipped.
    if (best > far_bound && depth < kStackLimit) stack[depth++] = far;
    if (best > near_bound && depth < kStackLimit) stack[depth++] = near;
  }
  return best;
}

}  // namespace kelvo::field
