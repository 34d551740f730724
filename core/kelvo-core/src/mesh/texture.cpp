/*
 * Moves the corners of a mesh along their normals by a repeating height pattern. apply_texture
 * welds the vertices, picks the corners in the region, averages their normals and sets up a
 * MappingContext; mapped_height then turns each corner into pattern coordinates U and V, measured
 * in repeats, and pattern_height gives the height there. Heights run from 0 to 1 and are scaled by
 * the depth only at the end. Long loops ask a WorkGauge whether to stop, and a stopped run gives
 * up its partial result.
 */
#include "mesh/texture.hpp"
#include "mesh/stopping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "base/bit_mix.hpp"
#include "surface_weld.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace texture_detail {

using namespace vector_ops;

// Floor rather than truncation keeps the repeat going through zero: -0.25 gives 0.75.
double frac(double t) { return t - std::floor(t); }
// A triangle wave with period 1: 0 at whole numbers, 1 at halves, so 0.25 gives 0.5.
double tri(double t) { return 1 - std::abs(2 * frac(t) - 1); }

// A double taken to a whole number the way the patterns' integer arithmetic reads it: through
// int64, saturating beyond its range (not a number reads 0), so huge coordinates far from the
// origin stay defined.
std::int64_t saturating_int64(double value) {
  if (!(value == value)) return 0;
  // The constant is 2^63, which int64 cannot hold, hence >= here; -2^63 does fit, hence < below.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Two's-complement wrap to 32 bits, defined for every int64.
std::uint32_t wrap32(std::int64_t value) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }

// Rows of discs of radius 0.62 lie half a unit apart, odd rows shifted half a unit sideways. Rows
// are visited upwards and a later hit overwrites an earlier one, so the upper scale covers the
// lower; reversing the loop would change the pattern. At U = 0, V = 0 only row 0 hits: t = 0.5, e
// = 0.6 and the height is about 0.28.
double scales_height(double U, double V) {
  double e = 0;
  const double G = std::floor(2 * V);
  for (int k = -2; k <= 2; ++k) {
    const double g = G + k;
    const double l = std::fmod(std::abs(g), 2.0) == 1 ? 0.5 : 0.0;
    const double dx = U - (std::round(U - l) + l);
    const double dy = V - g * 0.5;
    const double m = (dx * dx + dy * dy) / 0.3844;
    if (m < 1) {
      const double t = std::clamp(0.5 - dy * 0.5 / 0.62, 0.0, 1.0);
      e = t * 0.8 * (1 - 0.35 * m * m) + 0.2;
    }
  }
  return std::clamp((e - 0.514) / 0.3093, 0.0, 1.0);
}

}  // namespace texture_detail

// Each unit cell holds one point placed by a hash of its row and column. The height comes from the
// gap between the nearest distance F1 and the second nearest F2: 0 where they are equal, forming
// the creases, and 1 once the gap reaches 0.5. A gap of 0.25 gives 0.75.
double leather_height(double U, double V, std::uint64_t period) {
  using namespace texture_detail;
  double F1 = 9, F2 = 9;
  const double row0 = std::floor(V), column0 = std::floor(U);
  // Beyond 2^53 repeats a period no longer tells columns apart; it is held there.
  const std::int64_t p = static_cast<std::int64_t>(std::min<std::uint64_t>(period, std::uint64_t{1} << 53));
  for (int i = -1; i <= 1; ++i) {
    const double r = row0 + i;
    for (int k = -1; k <= 1; ++k) {
      const double c = column0 + k;
      std::int64_t chosen = saturating_int64(c);
      // Only the hash sees the wrapped column, while the point keeps its real place, so the cells
      // on both sides of a cylinder's seam agree. With a period of 12, column -1 becomes 11. A
      // period of 0 means no wrapping.
      if (p != 0) chosen = (p + chosen % p) % p;
      const std::uint32_t S = wrap32(saturating_int64(r)) * 0x7A143589u + wrap32(chosen) * 0x61C8864Fu;
      const std::uint32_t hx = bits::mix32(~(S + 0x3D4D51C2u)), hy = bits::mix32(~(S + 0x7A9AA385u));
      // The hash scales to 0 up to 1, so a point strays at most 0.4 from its cell's centre.
      const double px = c + 0.5 + (hx * 0x1p-32 - 0.5) * 0.8;
      const double py = r + 0.5 + (hy * 0x1p-32 - 0.5) * 0.8;
      const double d = std::hypot(U - px, V - py);
      if (d < F1) {
        F2 = F1;
        F1 = d;
      } else {
        F2 = std::min(F2, d);
      }
    }
  }
  const double shoulder = 1 - std::min(2 * (F2 - F1), 1.0);
  return 1 - shoulder * shoulder;
}

// Reads the picture with bilinear blending, wrapped in both directions. One repeat is 1 wide in U
// and height/width tall in V, which keeps pixels square, and V is flipped because row 0 is the
// top. Half a pixel is taken off so that whole numbers fall on pixel centres: at U = 0 the last
// and first columns blend equally. An empty picture or too short a pixel list gives 0.
double image_height(const GreyImage& picture, double U, double V) {
  using namespace texture_detail;
  const std::uint64_t W = picture.width, Hp = picture.height;
  if (W == 0 || Hp == 0 || picture.pixels.size() < W * Hp) return 0;
  const double a = frac(U) * static_cast<double>(W) - 0.5;
  const double v = V / (static_cast<double>(Hp) / static_cast<double>(W));
  const double b = (1 - frac(v)) * static_cast<double>(Hp) - 0.5;
  const double fi = std::floor(a), fj = std::floor(b);
  const double fa = a - fi, fb = b - fj;
  const std::int64_t i = saturating_int64(fi), j = saturating_int64(fj);
  const auto wrap = [](std::int64_t x, std::uint64_t n) {
    const std::int64_t m = x % static_cast<std::int64_t>(n);
    return static_cast<std::uint64_t>(m < 0 ? m + static_cast<std::int64_t>(n) : m);
  };
  const auto P = [&](std::int64_t x, std::int64_t y) {
    return picture.pixels[W * wrap(y, Hp) + wrap(x, W)] / 255.0;
  };
  return (1 - fb) * ((1 - fa) * P(i, j) + fa * P(i + 1, j)) + fb * ((1 - fa) * P(i, j + 1) + fa * P(i + 1, j + 1));
}

// Only leather needs the period: the others repeat at every whole step of U by themselves.
double pattern_height(TexturePattern pattern, double U, double V, std::uint64_t period, const GreyImage* picture) {
  using namespace texture_detail;
  switch (pattern) {
    case TexturePattern::knurl: return std::min(tri(U - V), tri(U + V));
    case TexturePattern::ribs: return tri(U);
    case TexturePattern::scales: return scales_height(U, V);
    case TexturePattern::leather: return leather_height(U, V, period);
    case TexturePattern::image: return picture ? image_height(*picture, U, V) : 0.0;
  }
  return 0.0;
}

// Gives perpendicular unit vectors with u × v = w, provided the axis is not zero. The helper
// direction is Z, or X once the axis is nearly vertical, because projecting Z off such an axis
// would leave almost nothing to normalise.
AxisVectors axis_frame(const Vec3& axis) {
  using namespace vector_ops;
  AxisVectors f;
  f.w = unit_vector_or_zero(axis);
  if (std::abs(f.w.z) > 0.9) {
    const Vec3 X{1, 0, 0};
    f.u = unit_vector_or_zero(sub3(X, scale3(f.w, dot3(X, f.w))));
    f.v = cross3(f.w, f.u);
  } else {
    const Vec3 Z{0, 0, 1};
    f.v = unit_vector_or_zero(sub3(Z, scale3(f.w, dot3(Z, f.w))));
    f.u = cross3(f.v, f.w);
  }
  return f;
}

double mapped_height(const MappingContext& context, const Vec3& p, const Vec3& n) {
  using namespace vector_ops;
  const TextureSettings& settings = *context.settings;
  const double s = settings.size;
  const auto H = [&](double U, double V, std::uint64_t period) {
    return pattern_height(settings.pattern, U, V, period, settings.picture);
  };
  switch (settings.mapping) {
    case TextureMapping::cylinder: {
      const Vec3 d = sub3(p, context.axis_point);
      const double repeats = static_cast<double>(context.repeats);
      // The angle jumps from π to -π at the seam, where U changes by exactly `repeats`. That count
      // is whole, so the pattern meets itself there.
      const double U = std::atan2(dot3(d, context.frame.v), dot3(d, context.frame.u)) * repeats / (2 * std::numbers::pi);
      return H(U, dot3(d, context.frame.w) / s, context.repeats);
    }
    case TextureMapping::plane: {
      const Vec3 d = sub3(p, context.axis_point);
      return H(dot3(d, context.frame.u) / s, dot3(d, context.frame.v) / s, 0);
    }
    case TextureMapping::box:
      break;
  }
  // Fourth powers let the dominant direction prevail while edges still blend: a normal of (0.6,
  // 0.8, 0) weighs x at about 0.24 and y at 0.76.
  const double wx = n.x * n.x * n.x * n.x, wy = n.y * n.y * n.y * n.y, wz = n.z * n.z * n.z * n.z;
  const double W = wx + wy + wz;
  if (!(W > 0)) return H(p.x / s, p.y / s, 0);
  // The signs turn U round on opposite sides, so that a picture is not mirrored on one of them.
  const double sx = n.x < 0 ? -1 : 1, sy = n.y < 0 ? -1 : 1, sz = n.z < 0 ? -1 : 1;
  double sum = 0;
  if (wx > 0) sum += wx * H(sx * p.y / s, p.z / s, 0);
  if (wy > 0) sum += wy * H(-sy * p.x / s, p.z / s, 0);
  if (wz > 0) sum += wz * H(sz * p.x / s, p.y / s, 0);
  return sum / W;
}

// False means unusable input. A stop, a region without corners and a mesh that is too coarse all
// return true, told apart by the result's fields.
bool apply_texture(const std::vector<double>& positions, const std::vector<std::uint32_t>& triangles,
                   const TextureSettings& settings, TextureResult& result, std::stop_token stop) {
  using namespace texture_detail;
  result = {};
  WorkGauge gauge("the texture", std::move(stop));
  const auto stopped = [&] {
    result = {};
    result.stopped = true;
    return true;
  };
  const bool axial = settings.mapping != TextureMapping::box;
  // Written as !(x > 0) so that a value that is not a number is refused too.
  if (triangles.size() % 3 != 0 || !(settings.size > 0) || !(settings.depth > 0) ||
      (settings.pattern == TexturePattern::image && !settings.picture) ||
      (axial && !(dot3(settings.axis, settings.axis) > 0))) {
    return false;
  }
  const std::size_t vertex_count = positions.size() / 3;
  for (std::uint32_t v : triangles) {
    if (v >= vertex_count) return false;
  }

  // Vertices at one position must share one normal and one offset, or the surface would tear open
  // along its seams.
  const weld::VertexWeld weld = weld::weld_vertices(positions);
  if (gauge.ask()) return stopped();
  const std::vector<Vec3>& corners = weld.corners;
  const std::size_t n = corners.size();
  result.positions = positions;

  std::vector<char> textured(n, 0);
  for (std::uint32_t v : triangles) {
    const Vec3& p = corners[weld.corner_of[v]];
    bool inside = true;
    if (settings.region_given) {
      for (std::size_t axis = 0; axis < 3; ++axis) {
        inside = inside && !(p[axis] < settings.region_min[axis]) && !(p[axis] > settings.region_max[axis]);
      }
    }
    textured[weld.corner_of[v]] = inside ? 1 : 0;
  }
  for (char t : textured) result.textured += t ? 1 : 0;
  if (result.textured == 0) return true;

  std::vector<weld::Corners> welded(triangles.size() / 3);
  for (std::size_t i = 0; i < triangles.size(); ++i) welded[i / 3][i % 3] = weld.corner_of[triangles[i]];

  std::unordered_set<std::uint64_t> seen;
  seen.reserve(triangles.size());
  double edge_sum = 0;
  std::uint64_t edge_count = 0;
  for (const weld::Corners& t : welded) {
    if (gauge.step()) return stopped();
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = t[e], b = t[(e + 1) % 3];
      // Each edge counts once, however many triangles share it, and only if at least one end is
      // textured.
      if (a == b || !(textured[a] || textured[b]) || !seen.insert(weld::edge_key(a, b)).second) continue;
      edge_sum += length3(sub3(corners[a], corners[b]));
      ++edge_count;
    }
  }
  result.mean_edge = edge_count ? edge_sum / static_cast<double>(edge_count) : 0.0;
  if (!settings.evened_to_fit && result.mean_edge > 0.25 * settings.size) {
    result.too_coarse = true;
    return true;
  }

  std::vector<Vec3> normals(n);
  for (const weld::Corners& t : welded) {
    // The cross product is left unnormalised, so larger triangles weigh more and degenerate ones
    // add nothing. Triangles outside the region count as well, which keeps normals at its border
    // true to the surface.
    const Vec3 nt = cross3(sub3(corners[t[1]], corners[t[0]]), sub3(corners[t[2]], corners[t[0]]));
    for (std::uint32_t v : t) normals[v] = add3(normals[v], nt);
  }
  for (Vec3& normal : normals) normal = unit_vector_or_zero(normal);

  MappingContext context{&settings, {}, {}, 0};
  if (axial) {
    context.frame = axis_frame(settings.axis);
    if (settings.origin_given) {
      context.axis_point = settings.origin;
    } else {
      Vec3 low{kInf, kInf, kInf}, high{-kInf, -kInf, -kInf};
      for (std::size_t c = 0; c < n; ++c) {
        if (!textured[c]) continue;
        for (std::size_t axis = 0; axis < 3; ++axis) {
          low[axis] = std::min(low[axis], corners[c][axis]);
          high[axis] = std::max(high[axis], corners[c][axis]);
        }
      }
      context.axis_point = scale3(add3(low, high), 0.5);
    }
    result.origin = context.axis_point;
  }
  // Rounds the mean circumference to whole repeats: radius 10 and size 4 give 62.83 / 4, so 16.
  // The division by the textured count relies on the early return for 0 above.
  if (settings.mapping == TextureMapping::cylinder) {
    double radius_sum = 0;
    const Vec3& w = context.frame.w;
    for (std::size_t c = 0; c < n; ++c) {
      if (!textured[c]) continue;
      const Vec3 d = sub3(corners[c], context.axis_point);
      radius_sum += length3(sub3(d, scale3(w, dot3(d, w))));
    }
    const double mean_radius = radius_sum / static_cast<double>(result.textured);
    // At least one repeat; a count that is no number reads 1, and one beyond 2^53 is held there,
    // where a double still counts whole repeats.
    double repeats = std::round(mean_radius * 2 * std::numbers::pi / settings.size);
    if (!(repeats >= 1)) repeats = 1;
    repeats = std::min(repeats, 0x1p53);
    result.repeats = static_cast<std::uint64_t>(repeats);
    context.repeats = result.repeats;
  }

  std::vector<Vec3> moved_to(n);
  std::vector<char> moved(n, 0);
  // A corner's height costs more than the passes above: counted as a phase of its own.
  gauge.new_phase();
  for (std::size_t c = 0; c < n; ++c) {
    if (gauge.step()) return stopped();
    if (!textured[c]) continue;
    const Vec3& normal = normals[c];
    if (normal == Vec3{}) continue;
    const double h = std::clamp(mapped_height(context, corners[c], normal), 0.0, 1.0);
    // Cutting leaves height 1 on the surface and sinks the rest; raising leaves height 0 there.
    // With depth 0.4 and height 0.25 the offset is -0.3 or 0.1.
    const double offset = settings.cut ? -settings.depth * (1 - h) : settings.depth * h;
    if (offset == 0) continue;
    const Vec3 q = add3(corners[c], scale3(normal, offset));
    const double distance = length3(sub3(q, corners[c]));
    // At large coordinates a small offset can round away, and such a corner is not counted as
    // moved.
    if (!(distance > 0)) continue;
    moved_to[c] = q;
    moved[c] = 1;
    ++result.moved;
    result.farthest = std::max(result.farthest, distance);
  }
  weld::write_moved_corners(weld, moved, moved_to, result.positions);
  return true;
}

}  // namespace kelvo::mesh
