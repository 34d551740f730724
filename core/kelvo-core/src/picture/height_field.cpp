/*
 * Turns picture dimensions and pixels into a closed triangle solid: a flat plate, an upright
 * cylinder or a dome. build_height_field lays out the grid, sample_thickness gives each sample a
 * thickness, and height_field_triangles and plate_size then place the samples in space through
 * for_each_sample_vertex, so they must come last. The order of the thickness list, row by row or
 * ring by ring, is what the sampling, placing and stitching code share. triangle_count reaches the
 * same total from the parameters alone, using the same step and count helpers, and fits_resolution
 * calls it repeatedly to search for a resolution.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "picture/lithophane.hpp"

namespace kelvo::picture {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoDegrees = 0.03490658503988659;
constexpr std::uint64_t kMostSteps = 1'000'000'000;
// Beyond this many rings a dome is refused from a lower bound, without making its ring lists.
constexpr std::uint64_t kMostCountedRings = 125'000;
// Bounds the doubling in ring_vertex_counts, so it ends even when the step is tiny. Starting from
// 8, the limit is met exactly after 29 doublings.
constexpr std::uint64_t kMostRingVertices = std::uint64_t{1} << 32;

// Clamps instead of wrapping, so a huge total still compares as over a limit rather than coming
// back as a small number.
std::uint64_t saturate(unsigned __int128 value) {
  return value > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(value);
}

// A dome takes the largest centred circle that fits the picture, so the shorter side decides and
// whatever lies outside that circle is not sampled.
double dome_diameter(const LithophaneParams& params) { return std::min(params.width, params.height); }

// count_steps returns at least 1, so a missing frame has to be caught here or it would gain an
// interval of zero width.
std::uint64_t frame_steps(double frame, double step) { return frame > 0 ? count_steps(frame, step) : 0; }

struct DomeRings {
  std::vector<double> distances;
  std::uint64_t lastPicture = 0;
};

// Distances are measured along the back's surface from the pole: n equal intervals to the
// picture's edge, then m across the frame. Both end values are stored directly instead of being
// computed as fractions, so they carry no rounding from the division. With a diameter of 10, a
// frame of 2 and a step of 1, the rings lie at 0 to 7 and lastPicture is 5. There are at least two
// rings, which dome_triangles_of relies on.
DomeRings dome_rings(const LithophaneParams& params, double step) {
  const double a = dome_diameter(params) / 2;
  const std::uint64_t n = count_steps(a, step);
  const std::uint64_t m = frame_steps(params.frame, step);
  DomeRings rings;
  rings.distances.reserve(n + m + 1);
  rings.distances.push_back(0.0);
  for (std::uint64_t i = 1; i < n; ++i) rings.distances.push_back(static_cast<double>(i) * a / static_cast<double>(n));
  rings.distances.push_back(a);
  rings.lastPicture = n;
  for (std::uint64_t i = 1; i <= m; ++i) {
    rings.distances.push_back(i == m ? a + params.frame
                                     : a + static_cast<double>(i) * params.frame / static_cast<double>(m));
  }
  return rings;
}

// Each ring holds as many vertices as keep its neighbours within the step on the flat picture, and a
// whole multiple of the ring inside it, so the band between two rings is stitched without slivers.
std::vector<std::uint64_t> ring_vertex_counts(const std::vector<double>& distances, double step) {
  std::vector<std::uint64_t> counts;
  counts.reserve(distances.size());
  counts.push_back(1);
  // The count carries over from ring to ring and can only double, which is what makes each ring a
  // whole multiple of the one inside it. At a step of 0.2, a ring at distance 0.2 keeps 8 vertices
  // (spacing 0.157), while one at distance 1 goes from 8 to 16 to 32 (spacing 0.196).
  std::uint64_t running = 8;
  for (std::size_t k = 1; k < distances.size(); ++k) {
    while (distances[k] * 2 * kPi / static_cast<double>(running) > step && running < kMostRingVertices) running *= 2;
    counts.push_back(running);
  }
  return counts;
}

// Here nr and nc count intervals, not samples, and the sums must match what grid_triangles_of
// emits. A flat plate has two relief triangles a cell, and for each of its 2(nr + nc) rim edges
// two wall triangles and one back triangle: 2 by 3 cells give 12 + 20 + 10 = 42. A closed tube has
// 4 nc wall and 4 nc back triangles. An open panel has walls on all four sides, and its two side
// edges add nr - 1 back triangles each.
std::uint64_t grid_triangles(std::uint64_t nr, std::uint64_t nc, std::int32_t shape, bool closed) {
  const unsigned __int128 relief = static_cast<unsigned __int128>(2) * nr * nc;
  if (shape == lithophane_flat) return saturate(relief + static_cast<unsigned __int128>(6) * nr + 6 * nc);
  if (closed) return saturate(relief + static_cast<unsigned __int128>(8) * nc);
  return saturate(relief + static_cast<unsigned __int128>(8) * nc + static_cast<unsigned __int128>(6) * nr - 2);
}

// A band between two rings takes as many triangles as both rings have vertices together. Over both
// surfaces that makes four per vertex, except on the last ring, which has two; the base wall
// supplies the other two, so the total is exactly four times the sum without the pole.
std::uint64_t dome_triangles(const std::vector<std::uint64_t>& counts) {
  unsigned __int128 sum = 0;
  for (std::size_t k = 1; k < counts.size(); ++k) sum += counts[k];
  return saturate(4 * sum);
}

// Positions stay in double until to_float, so plate_size measures them before they are narrowed.
struct Point3 {
  double x, y, z;
};

FloatPoint to_float(const Point3& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Where every sample's outer and back vertices lie, sample by sample in the thickness list's order.
// Each call gets the sample's index and both positions in double.
template <typename Visit>
void for_each_sample_vertex(const HeightField& field, Visit&& visit) {
  const double R = field.radius;
  if (field.shape == lithophane_dome) {
    const std::size_t last = field.rings.size() - 1;
    // The height of the back's last ring above the sphere's centre. Subtracting it from every
    // height stands the rim on z = 0. A dome bent through 120 degrees has its last ring 60 degrees
    // from the pole, so z0 is R / 2.
    const double z0 = R * std::cos(field.rings[last] / R);
    std::uint64_t index = 0;
    for (std::size_t k = 0; k < field.rings.size(); ++k) {
      const std::uint64_t count = field.ringVertices[k];
      const double theta = field.rings[k] / R;
      const double sin_theta = std::sin(theta), cos_theta = std::cos(theta);
      for (std::uint64_t j = 0; j < count; ++j, ++index) {
        const double t = field.thickness[index];
        if (k == 0) {
          visit(index, Point3{0, 0, R + t - z0}, Point3{0, 0, R - z0});
          continue;
        }
        const double phi = static_cast<double>(j % count) * 2 * kPi / static_cast<double>(count);
        const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
        const auto at = [&](double e) {
          if (k == last) {
            // On the last ring a sample is moved out within the plane z = 0 instead of along the
            // sphere's radius, so the base stays flat whatever the thickness. The point still lies
            // at distance e from the centre: with z0 = 6 and e = 10, rho is 8. The max keeps a
            // rounding error from putting a negative number under the root.
            const double rho = std::sqrt(std::max(0.0, e * e - z0 * z0));
            return Point3{rho * cos_phi, rho * sin_phi, 0};
          }
          return Point3{sin_theta * e * cos_phi, sin_theta * e * sin_phi, cos_theta * e - z0};
        };
        visit(index, at(R + t), at(R));
      }
    }
    return;
  }
  const std::size_t columns = field.columnX.size();
  // Rows are centred on 0, so adding half their extent stands the cylinder on z = 0.
  const double half = (field.rowY.back() - field.rowY.front()) / 2;
  for (std::size_t r = 0; r < field.rowY.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::uint64_t index = r * columns + c;
      if (field.shape == lithophane_flat) {
        visit(index, Point3{field.columnX[c], field.rowY[r], field.thickness[index]},
              Point3{field.columnX[c], field.rowY[r], 0});
        continue;
      }
      // A closed tube's last column is its first, so the seam's vertices are the same floats.
      const std::size_t column = field.closed && c + 1 == columns ? 0 : c;
      const double t = field.thickness[r * columns + column];
      // Column position is arc length on the back, so dividing by R gives the angle. The quarter
      // turn puts the picture's centre on the negative y axis, with larger columnX towards
      // positive x there.
      const double theta = field.columnX[column] / R - kHalfPi;
      const double cos_theta = std::cos(theta), sin_theta = std::sin(theta);
      const double z = field.rowY[r] + half;
      visit(index, Point3{(R + t) * cos_theta, (R + t) * sin_theta, z}, Point3{R * cos_theta, R * sin_theta, z});
    }
  }
}

using Emit = std::function<void(const FloatPoint&, const FloatPoint&, const FloatPoint&)>;

// Emits the relief, then the walls, then the back. All three take their edge vertices from the
// same two lists, so neighbouring triangles meet at identical floats. Any change to the number
// emitted must also be made in grid_triangles.
void grid_triangles_of(const HeightField& field, const std::vector<FloatPoint>& outer,
                       const std::vector<FloatPoint>& back, const Emit& emit) {
  const std::size_t columns = field.columnX.size();
  const std::size_t nc = columns - 1;
  const std::size_t nr = field.rowY.size() - 1;
  const auto at = [&](std::size_t c, std::size_t r) { return r * columns + c; };
  const auto O = [&](std::size_t c, std::size_t r) -> const FloatPoint& { return outer[at(c, r)]; };
  const auto B = [&](std::size_t c, std::size_t r) -> const FloatPoint& { return back[at(c, r)]; };

  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t c = 0; c < nc; ++c) {
      emit(O(c, r), O(c + 1, r), O(c + 1, r + 1));
      emit(O(c, r), O(c + 1, r + 1), O(c, r + 1));
    }
  }

  using Loop = std::vector<std::pair<std::size_t, std::size_t>>;
  std::vector<Loop> loops;
  // A closed tube has two separate edges, bottom and top, and leaves out the repeated seam column;
  // other grids have one rim. Loops must run in the direction the relief's triangles follow along
  // that edge, or the walls would face inwards, which is why the top runs backwards. With nc = 2
  // and nr = 1 the rim is (0,0), (1,0), (2,0), (2,1), (1,1), (0,1).
  if (field.closed) {
    Loop bottom, top;
    for (std::size_t c = 0; c < nc; ++c) bottom.emplace_back(c, 0);
    for (std::size_t c = nc; c >= 1; --c) top.emplace_back(c, nr);
    loops.push_back(std::move(bottom));
    loops.push_back(std::move(top));
  } else {
    Loop rim;
    rim.reserve(2 * (nc + nr));
    for (std::size_t c = 0; c < nc; ++c) rim.emplace_back(c, 0);
    for (std::size_t r = 0; r < nr; ++r) rim.emplace_back(nc, r);
    for (std::size_t c = nc; c >= 1; --c) rim.emplace_back(c, nr);
    for (std::size_t r = nr; r >= 1; --r) rim.emplace_back(0, r);
    loops.push_back(std::move(rim));
  }
  for (const Loop& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const auto [cc, cr] = loop[i];
      const auto [nc_, nr_] = loop[(i + 1) % loop.size()];
      emit(B(cc, cr), B(nc_, nr_), O(nc_, nr_));
      emit(B(cc, cr), O(nc_, nr_), O(cc, cr));
    }
  }

  // One triangle for each polygon edge, turned against the loop's direction so that it faces away
  // from the relief. Using every rim vertex leaves no wall vertex in the middle of a back edge.
  const auto fan = [&](const FloatPoint& centre, const Loop& polygon) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const auto [cc, cr] = polygon[i];
      const auto [nc_, nr_] = polygon[(i + 1) % polygon.size()];
      emit(centre, B(nc_, nr_), B(cc, cr));
    }
  };
  if (field.shape == lithophane_flat) {
    fan(to_float({(field.columnX.front() + field.columnX.back()) / 2, (field.rowY.front() + field.rowY.back()) / 2, 0}),
        loops.front());
    return;
  }
  // Each strip of a cylinder's back is a flat rectangle; an open panel's edge strips take in every
  // back vertex of its side edge, which the side walls share.
  Loop polygon;
  for (std::size_t M = 0; M < nc; ++M) {
    polygon.clear();
    polygon.emplace_back(M, 0);
    // The loop stops short of row nr because the next corner is added below in either case. With a
    // single strip, this branch and the one for M == 0 both apply.
    if (!field.closed && M + 1 == nc) {
      for (std::size_t r = 0; r < nr; ++r) polygon.emplace_back(M + 1, r);
    } else {
      polygon.emplace_back(M + 1, 0);
    }
    polygon.emplace_back(M + 1, nr);
    if (!field.closed && M == 0) {
      for (std::size_t r = nr; r >= 1; --r) polygon.emplace_back(M, r);
    } else {
      polygon.emplace_back(M, nr);
    }
    // The mean of the four corners lies in the strip's plane, so the fan around it stays flat.
    double sum[3] = {0, 0, 0};
    for (const auto& [c, r] : {std::pair{M, std::size_t{0}}, std::pair{M + 1, std::size_t{0}}, std::pair{M + 1, nr},
                               std::pair{M, nr}}) {
      for (int axis = 0; axis < 3; ++axis) sum[axis] += B(c, r)[axis];
    }
    fan(to_float({sum[0] / 4, sum[1] / 4, sum[2] / 4}), polygon);
  }
}

void dome_triangles_of(const HeightField& field, const std::vector<FloatPoint>& outer,
                       const std::vector<FloatPoint>& back, const Emit& emit) {
  const std::size_t rings = field.rings.size();
  // Index of each ring's first vertex in the sample lists. Ring counts of 1, 8 and 16 start at 0,
  // 1 and 9.
  std::vector<std::uint64_t> start(rings, 0);
  for (std::size_t k = 1; k < rings; ++k) start[k] = start[k - 1] + field.ringVertices[k - 1];
  const auto vertex = [&](const std::vector<FloatPoint>& side, std::size_t k, std::uint64_t j) -> const FloatPoint& {
    // The remainder closes the ring: on a ring of 8, vertex 8 is vertex 0 again, so callers can
    // ask for j + 1 freely.
    return side[start[k] + j % field.ringVertices[k]];
  };
  const std::size_t L = rings - 1;
  for (const bool is_back : {false, true}) {
    const std::vector<FloatPoint>& side = is_back ? back : outer;
    // The back is the same surface seen from inside: every triangle turned over.
    const auto put = [&](const FloatPoint& a, const FloatPoint& b, const FloatPoint& c) {
      if (is_back) {
        emit(a, c, b);
      } else {
        emit(a, b, c);
      }
    };
    const FloatPoint& pole = side[0];
    for (std::uint64_t i = 0; i < field.ringVertices[1]; ++i) put(pole, vertex(side, 1, i), vertex(side, 1, i + 1));
    // Stitches ring k to the ring inside it. Each inner edge P to Q faces q outer edges: P fans
    // over the first h, one triangle joins P and Q to the outer vertex at base, and Q fans over
    // the rest. From 8 to 16 vertices, q is 2 and h is 1, so p = 0 gives (P, 0, 1), (P, 1, Q) and
    // (Q, 1, 2). With equal counts h is 0 and P has no fan.
    for (std::size_t k = 2; k <= L; ++k) {
      const std::uint64_t inner = field.ringVertices[k - 1];
      const std::uint64_t q = field.ringVertices[k] / inner;
      const std::uint64_t h = q / 2;
      std::uint64_t base = h;
      for (std::uint64_t p = 0; p < inner; ++p) {
        const FloatPoint& P = vertex(side, k - 1, p);
        const FloatPoint& Q = vertex(side, k - 1, p + 1);
        for (std::uint64_t f = base - h; f < base; ++f) put(P, vertex(side, k, f), vertex(side, k, f + 1));
        put(P, vertex(side, k, base), Q);
        for (std::uint64_t f = base; f < base + q - h; ++f) put(Q, vertex(side, k, f), vertex(side, k, f + 1));
        base += q;
      }
    }
  }
  // The flat ring at z = 0 that joins the two surfaces, wound to face down.
  for (std::uint64_t i = 0; i < field.ringVertices[L]; ++i) {
    emit(vertex(back, L, i), vertex(back, L, i + 1), vertex(outer, L, i + 1));
    emit(vertex(back, L, i), vertex(outer, L, i + 1), vertex(outer, L, i));
  }
}

}  // namespace

std::uint64_t count_steps(double length, double step) {
  // The small allowance absorbs division error: a quotient of 3.0000000000000004 counts as 3
  // intervals, not 4, while 10 / 3 still gives 4.
  const double steps = std::ceil(length / step - 1e-9);
  // Written as a negated comparison so that NaN, like infinity, takes the cap instead of reaching
  // the integer cast.
  if (!(steps < static_cast<double>(kMostSteps))) return kMostSteps;
  if (steps < 1) return 1;
  return static_cast<std::uint64_t>(steps);
}

double back_radius(const LithophaneParams& params) {
  // The bent length includes the frame on both sides, and it is the back that keeps the flat size.
  // A width of 100 without a frame, bent through 180 degrees, gives a radius of about 31.83.
  const double bend = params.angle * kPi / 180;
  if (params.shape == lithophane_cylinder) return (params.width + 2 * params.frame) / bend;
  if (params.shape == lithophane_dome) return (dome_diameter(params) + 2 * params.frame) / bend;
  return 0.0;
}

double bend_step(const LithophaneParams& params) {
  if (params.shape == lithophane_flat) return params.resolution;
  // On a small radius the angle decides: at a back radius of 10 the step is at most 0.349, even if
  // the resolution is 0.5.
  return std::min(params.resolution, back_radius(params) * kTwoDegrees);
}

// Frame, picture and frame again, sharing the samples at -d and d, hence n + 2m + 1 positions. A
// length of 10 with a frame of 2 and a step of 1 gives 15 positions from -7 to 7, with the picture
// from index 2 to 12. The picture's edges are stored as exact values, not as rounded fractions.
AxisSamples axis_samples(double length, double frame, double step) {
  const std::uint64_t n = count_steps(length, step);
  const std::uint64_t m = frame_steps(frame, step);
  const double d = length / 2;
  AxisSamples samples;
  samples.positions.reserve(n + 2 * m + 1);
  for (std::uint64_t i = 0; i < m; ++i) {
    samples.positions.push_back(-(frame + d) + static_cast<double>(i) * frame / static_cast<double>(m));
  }
  samples.firstPicture = m;
  for (std::uint64_t i = 0; i <= n; ++i) {
    samples.positions.push_back(i == 0   ? -d
                                : i == n ? d
                                         : static_cast<double>(i) * length / static_cast<double>(n) - d);
  }
  samples.lastPicture = m + n;
  for (std::uint64_t i = 1; i <= m; ++i) {
    samples.positions.push_back(i == m ? d + frame : d + static_cast<double>(i) * frame / static_cast<double>(m));
  }
  return samples;
}

std::uint64_t triangle_count(const LithophaneParams& params) {
  const double step = bend_step(params);
  if (params.shape == lithophane_dome) {
    const std::uint64_t beyond_pole = count_steps(dome_diameter(params) / 2, step) + frame_steps(params.frame, step);
    // Every ring beyond the pole has at least 8 vertices and each accounts for 4 triangles, so 32
    // a ring cannot overstate the total. At 125,001 rings it is already 4,000,032.
    if (beyond_pole > kMostCountedRings) return 32 * beyond_pole;
    return dome_triangles(ring_vertex_counts(dome_rings(params, step).distances, step));
  }
  // Rows use the plain resolution because a cylinder is straight along its height; columns follow
  // the bend. These choices, and the test for a closed tube, must stay the same as in
  // build_height_field or the two counts would part.
  const std::uint64_t nr = count_steps(params.height, params.resolution) + 2 * frame_steps(params.frame, params.resolution);
  const std::uint64_t nc = count_steps(params.width, step) + 2 * frame_steps(params.frame, step);
  return grid_triangles(nr, nc, params.shape, params.shape == lithophane_cylinder && params.angle >= 360);
}

double fits_resolution(const LithophaneParams& params) {
  const double extent_x = (params.shape == lithophane_dome ? dome_diameter(params) : params.width) + 2 * params.frame;
  const double extent_y = (params.shape == lithophane_dome ? dome_diameter(params) : params.height) + 2 * params.frame;
  // First guess from the relief alone, two triangles per square of side r, rounded up to a
  // hundredth. A flat 100 by 100 picture gives 0.0707, so 0.08, which passes at once with
  // 3,140,000 triangles.
  double r = std::sqrt(2 * extent_x * extent_y / static_cast<double>(max_lithophane_triangles));
  r = std::max(std::ceil(r * 100) / 100, 0.01);
  LithophaneParams trial = params;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    trial.resolution = r;
    if (triangle_count(trial) <= max_lithophane_triangles) break;
    // Rounding after each addition keeps r on whole hundredths instead of letting binary error
    // build up.
    r = std::round((r + 0.01) * 100) / 100;
  }
  return r;
}

HeightField build_height_field(const LithophaneParams& params) {
  HeightField field;
  field.shape = params.shape;
  field.radius = back_radius(params);
  const double step = bend_step(params);
  if (params.shape == lithophane_dome) {
    DomeRings rings = dome_rings(params, step);
    // Has to come before the next line, which moves the distances away.
    field.ringVertices = ring_vertex_counts(rings.distances, step);
    field.rings = std::move(rings.distances);
    field.lastPictureRing = rings.lastPicture;
    field.triangles = dome_triangles(field.ringVertices);
    return field;
  }
  AxisSamples columns = axis_samples(params.width, params.frame, step);
  AxisSamples rows = axis_samples(params.height, params.frame, params.resolution);
  field.columnX = std::move(columns.positions);
  field.firstPictureColumn = columns.firstPicture;
  field.lastPictureColumn = columns.lastPicture;
  field.rowY = std::move(rows.positions);
  field.firstPictureRow = rows.firstPicture;
  field.lastPictureRow = rows.lastPicture;
  field.closed = params.shape == lithophane_cylinder && params.angle >= 360;
  field.triangles = grid_triangles(field.rowY.size() - 1, field.columnX.size() - 1, params.shape, field.closed);
  return field;
}

double sample_grey(const DecodedPicture& grey, double u, double v) {
  // Pixel centres sit at half units, so u = 0.5 is exactly the first pixel and u = 2 lies midway
  // between pixels 1 and 2. The picture needs at least one pixel each way, or the clamp's bounds
  // would cross.
  const double x = std::clamp(u - 0.5, 0.0, static_cast<double>(grey.width) - 1);
  const double y = std::clamp(v - 0.5, 0.0, static_cast<double>(grey.height) - 1);
  const std::uint32_t x0 = static_cast<std::uint32_t>(std::floor(x));
  const std::uint32_t y0 = static_cast<std::uint32_t>(std::floor(y));
  // In the last column both neighbours are the same pixel, which keeps the read inside the row.
  const std::uint32_t x1 = std::min(x0 + 1, grey.width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, grey.height - 1);
  const double fx = x - x0, fy = y - y0;
  const auto g = [&](std::uint32_t px, std::uint32_t py) {
    // Widening py first makes the product 64-bit on common desktop platforms, so it does not wrap
    // in 32 bits.
    return static_cast<double>(grey.pixels[std::size_t{py} * grey.width + px]);
  };
  return (1 - fy) * (g(x0, y0) * (1 - fx) + g(x1, y0) * fx) + fy * (g(x0, y1) * (1 - fx) + g(x1, y1) * fx);
}

void sample_thickness(HeightField& field, const LithophaneParams& params, const DecodedPicture& grey) {
  const double span = params.maxThickness - params.minThickness;
  const auto thickness_at = [&](double u, double v) {
    // Here o is 0 for black and 1 for white. With thicknesses from 0.8 to 3, grey 51 gives o = 0.2
    // and so 2.56, or 1.24 when bright is thick.
    const double o = sample_grey(grey, u, v) / 255;
    return params.maxThickness - (params.brightIsThick ? 1 - o : o) * span;
  };
  const double pixel_width = grey.width, pixel_height = grey.height;
  field.thickness.clear();
  if (field.shape == lithophane_dome) {
    for (std::size_t k = 0; k < field.rings.size(); ++k) {
      const std::uint64_t count = field.ringVertices[k];
      const double s = field.rings[k];
      for (std::uint64_t j = 0; j < count; ++j) {
        if (k > field.lastPictureRing) {
          field.thickness.push_back(params.maxThickness);
          continue;
        }
        const double phi = static_cast<double>(j) * 2 * kPi / static_cast<double>(count);
        // The ring's arc distance is used as a flat radius in the picture, so the picture is
        // wrapped over the dome rather than projected from above. The sine is subtracted because
        // picture rows run downwards.
        field.thickness.push_back(thickness_at((std::cos(phi) * s + params.width / 2) / params.width * pixel_width,
                                               (params.height / 2 - std::sin(phi) * s) / params.height * pixel_height));
      }
    }
    return;
  }
  const std::size_t columns = field.columnX.size();
  field.thickness.reserve(columns * field.rowY.size());
  for (std::size_t r = 0; r < field.rowY.size(); ++r) {
    const bool picture_row = r >= field.firstPictureRow && r <= field.lastPictureRow;
    const double v = (params.height / 2 - field.rowY[r]) / params.height * pixel_height;
    for (std::size_t c = 0; c < columns; ++c) {
      // Both picture edges count as picture, so the change to the frame's thickness happens across
      // the first frame interval.
      const bool inside = picture_row && c >= field.firstPictureColumn && c <= field.lastPictureColumn;
      field.thickness.push_back(
          inside ? thickness_at((params.width / 2 + field.columnX[c]) / params.width * pixel_width, v)
                 : params.maxThickness);
    }
    // Runs once the row is complete, when back() is its last column, so the seam's two samples
    // hold one thickness.
    if (field.closed) field.thickness.back() = field.thickness[r * columns];
  }
}

void height_field_triangles(const HeightField& field, const Emit& emit) {
  // Positions are narrowed to float once and then looked up by index, so triangles that share a
  // sample share its exact bits, which merging by bit pattern depends on. The lists are sized from
  // the thickness list, so sample_thickness must have run.
  std::vector<FloatPoint> outer(field.thickness.size()), back(field.thickness.size());
  for_each_sample_vertex(field, [&](std::uint64_t index, const Point3& o, const Point3& b) {
    outer[index] = to_float(o);
    back[index] = to_float(b);
  });
  if (field.shape == lithophane_dome) {
    dome_triangles_of(field, outer, back, emit);
  } else {
    grid_triangles_of(field, outer, back, emit);
  }
}

PlateSize plate_size(const HeightField& field) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double low[3] = {inf, inf, inf}, high[3] = {-inf, -inf, -inf};
  for_each_sample_vertex(field, [&](std::uint64_t, const Point3& o, const Point3& b) {
    for (const Point3& p : {o, b}) {
      const double at[3] = {p.x, p.y, p.z};
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], at[axis]);
        high[axis] = std::max(high[axis], at[axis]);
      }
    }
  });
  // If no vertex was visited the bounds are still infinite, and the size is returned as zero.
  if (low[0] > high[0]) return {};
  return {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
}

}  // namespace kelvo::picture
