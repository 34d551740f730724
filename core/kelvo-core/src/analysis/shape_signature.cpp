/*
 * Describes a body's shape by how far apart points on its surface lie. d2_signature spreads a
 * fixed number of points over the triangles by area, measures every pair and makes a histogram of
 * the distances divided by their mean, so that size drops out and is kept separately.
 * shape_signature obtains the triangles, meshing a solid first, and d2_distance compares two
 * histograms. Seed, order of draws and order of summation are fixed, so that equal triangles give
 * equal descriptors; shape_scheme puts the settings into text.
 */
#include "analysis/shape_signature.hpp"

#include <cmath>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

namespace {

struct Point {
  double x, y, z;
};

Point position(std::span<const double> positions, std::uint32_t index) {
  // Widened before the multiplication, which would otherwise overflow 32 bits for large indices.
  // The index must already be checked against the number of positions.
  const std::size_t at = std::size_t(index) * 3;
  return {positions[at], positions[at + 1], positions[at + 2]};
}

// Half the length of the cross product of two edges; zero for a triangle collapsed to a line or a
// point.
double triangle_area(const Point& a, const Point& b, const Point& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// The sample points coordinate by coordinate, so that two pairs are measured at once.
struct SamplePoints {
  std::array<double, shape_sample_points> x, y, z;
};

// Every pair (i, j), i < j, in that order. Two lanes compute exactly what one would: each step is
// one correctly rounded operation in the same order.
void pair_distances(const SamplePoints& points, double* out) {
  // Writes one distance per pair, so `out` needs room for n(n - 1) / 2 values: 5 points would give
  // 4 + 3 + 2 + 1 = 10.
  for (std::size_t i = 0; i + 1 < shape_sample_points; ++i) {
    std::size_t j = i + 1;
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(points.x[i]), py = _mm_set1_pd(points.y[i]), pz = _mm_set1_pd(points.z[i]);
    // Takes two partners at a time and leaves at most one for the plain loop below. The loads are
    // unaligned because j starts at odd and even indices alike.
    for (; j + 1 < shape_sample_points; j += 2, out += 2) {
      const __m128d dx = _mm_sub_pd(_mm_loadu_pd(&points.x[j]), px);
      const __m128d dy = _mm_sub_pd(_mm_loadu_pd(&points.y[j]), py);
      const __m128d dz = _mm_sub_pd(_mm_loadu_pd(&points.z[j]), pz);
      const __m128d squared = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
      _mm_storeu_pd(out, _mm_sqrt_pd(squared));
    }
#endif
    for (; j < shape_sample_points; ++j) {
      const double dx = points.x[j] - points.x[i], dy = points.y[j] - points.y[i], dz = points.z[j] - points.z[i];
      *out++ = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
}

// Bin = distance / mean / bin width, truncated; 32 or more, or what is not a number, counts as 31.
std::array<std::uint64_t, shape_bins> bin_counts(const std::vector<double>& distances, double mean) {
  // Neighbouring pairs often share a bin, so each lane counts apart and neither waits on the other.
  std::array<std::uint64_t, shape_bins> counts{}, second_lane{};
  std::size_t k = 0;
#if defined(__SSE2__)
  // The limit must be applied before the conversion to integers: a value too large for 32 bits
  // would convert to a negative number and index outside the array.
  const __m128d means = _mm_set1_pd(mean), width = _mm_set1_pd(shape_bin_width), last = _mm_set1_pd(shape_bins - 1);
  for (; k + 1 < distances.size(); k += 2) {
    // The minimum takes its second operand when the first is not a number.
    const __m128d at = _mm_min_pd(_mm_div_pd(_mm_div_pd(_mm_loadu_pd(&distances[k]), means), width), last);
    // Two bins are converted, but the store writes all 16 bytes, hence four elements.
    alignas(16) std::int32_t bins[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bins), _mm_cvttpd_epi32(at));
    ++counts[std::size_t(bins[0])];
    ++second_lane[std::size_t(bins[1])];
  }
#endif
  // Joins the lanes before the last odd distance, which is added to `counts` alone.
  for (std::size_t bin = 0; bin < shape_bins; ++bin) counts[bin] += second_lane[bin];
  for (; k < distances.size(); ++k) {
    // Divides in the same order as the paired path, so a distance falls into the same bin on
    // either.
    const double at = distances[k] / mean / shape_bin_width;
    // A comparison with something that is not a number is false, which sends it to the last bin.
    ++counts[at < double(shape_bins) ? std::size_t(at) : shape_bins - 1];
  }
  return counts;
}

ShapeSignature without(std::string reason) { return {std::nullopt, std::move(reason)}; }

ShapeSignature from_triangles(std::span<const double> positions, std::span<const std::uint32_t> triangles) {
  std::optional<ShapeDescriptor> descriptor = d2_signature(positions, triangles);
  return descriptor ? ShapeSignature{descriptor, {}} : without("noSurface");
}

}  // namespace

// The state steps by an odd constant and wraps at 64 bits, so it takes every value before
// repeating; the shifts and multiplications then mix it. Any change here moves every sample point
// and makes new descriptors incomparable with stored ones.
std::uint64_t SplitMix64::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, giving a value from 0 up to but not
// including 1.
double SplitMix64::uniform() { return double(next() >> 11) * 0x1.0p-53; }

// Gives nothing for an empty list, an incomplete triangle, an index outside the positions, a
// surface without area, or points that all coincide.
std::optional<ShapeDescriptor> d2_signature(std::span<const double> positions,
                                            std::span<const std::uint32_t> triangles) {
  const std::size_t count = triangles.size() / 3;
  if (count == 0 || triangles.size() % 3 != 0) return std::nullopt;
  const std::size_t position_count = positions.size() / 3;

  // A triangle whose area is not finite adds nothing, so no target ever lands in it.
  std::vector<double> cumulative(count);
  double total = 0;
  for (std::size_t t = 0; t < count; ++t) {
    if (triangles[3 * t] >= position_count || triangles[3 * t + 1] >= position_count ||
        triangles[3 * t + 2] >= position_count) {
      return std::nullopt;
    }
    const double area = triangle_area(position(positions, triangles[3 * t]), position(positions, triangles[3 * t + 1]),
                                      position(positions, triangles[3 * t + 2]));
    if (std::isfinite(area)) total += area;
    cumulative[t] = total;
  }
  // The negated test also rejects a total that is not a number.
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;

  // Stratified targets rise with k, so one forward pass over the triangles finds them all.
  SamplePoints points;
  SplitMix64 generator(shape_seed);
  std::size_t chosen = 0;
  for (std::size_t k = 0; k < shape_sample_points; ++k) {
    // Exactly three draws per point, in separate statements so that their order is fixed.
    const double r0 = generator.uniform();
    const double r1 = generator.uniform();
    const double r2 = generator.uniform();
    // Point k aims somewhere within its own equal slice of the area. With 4 points and a total of
    // 8, point 2 with r0 = 0.5 aims at 2.5 / 4 * 8 = 5.
    const double target = (r0 + double(k)) / double(shape_sample_points) * total;
    while (chosen + 1 < count && target > cumulative[chosen]) ++chosen;
    const Point a = position(positions, triangles[3 * chosen]);
    const Point b = position(positions, triangles[3 * chosen + 1]);
    const Point c = position(positions, triangles[3 * chosen + 2]);
    // The root spreads points evenly over the triangle; without it they would crowd towards corner
    // a. For r1 = 0.25 and r2 = 0.5 the weights are 0.5, 0.25 and 0.25, and they always add up to
    // 1.
    const double h = std::sqrt(r1);
    const double wa = 1 - h, wb = h * (1 - r2), wc = h * r2;
    points.x[k] = wa * a.x + wb * b.x + wc * c.x;
    points.y[k] = wa * a.y + wb * b.y + wc * c.y;
    points.z[k] = wa * a.z + wb * b.z + wc * c.z;
  }
  cumulative = {};

  std::vector<double> distances(shape_point_pairs);
  pair_distances(points, distances.data());
  // One fixed order of summation, so a body gives the same bits in every run.
  double sum = 0;
  for (const double distance : distances) sum += distance;
  const double mean = sum / double(shape_point_pairs);
  // The mean is a divisor in bin_counts, so it must be above zero and finite.
  if (!(mean > 0) || !std::isfinite(mean)) return std::nullopt;

  const std::array<std::uint64_t, shape_bins> counts = bin_counts(distances, mean);
  ShapeDescriptor descriptor;
  for (std::size_t bin = 0; bin < shape_bins; ++bin) {
    descriptor.histogram[bin] = double(counts[bin]) / double(shape_point_pairs);
  }
  descriptor.mean_distance = mean;
  descriptor.area = total;
  return descriptor;
}

// A mesh body is measured on its own triangles; any other needs a solid with faces, which is
// meshed first. Otherwise the signature carries a reason in place of a descriptor.
ShapeSignature shape_signature(const doc::Body& body) {
  if (body.representation == "mesh") {
    const mesh::Triangles& mesh = body.mesh;
    return from_triangles(mesh.positions, mesh.triangles);
  }
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid) return without("representation");
  if (solid->shape.solidity() == kernel::Solidity::no_faces) return without("curve");
  const Box box = kernel::bounding_box_or_zero(solid->shape);
  const double dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Following the box diagonal, the mesh of a body scaled up is about as fine in proportion; the
  // floor keeps the tolerance usable for tiny bodies or an empty box.
  const double tolerance = std::max(shape_relative_tolerance * diagonal, shape_tolerance_floor);
  kernel::KernelError error;
  const kernel::TriangulatedShape meshed = kernel::to_mesh(solid->shape, tolerance, shape_angular_tolerance, error);
  if (error.reports_failure()) return without("noSurface");
  return from_triangles(meshed.mesh.positions, meshed.mesh.triangles);
}

// Area between the two cumulative histograms, so mass moved to a near bin costs less than mass
// moved far. If one shape has everything in bin 3 and the other in bin 5, the running sums differ
// by 1 at bins 3 and 4, giving two bin widths.
double d2_distance(const ShapeDescriptor& probe, const ShapeDescriptor& other) {
  double p = 0, q = 0, sum = 0;
  for (std::size_t bin = 0; bin < shape_bins; ++bin) {
    p += probe.histogram[bin];
    q += other.histogram[bin];
    sum += std::abs(p - q);
  }
  return shape_bin_width * sum;
}

// Index entries are looked up by this text, so a changed setting or build makes earlier entries
// miss and their files are measured again.
std::string shape_scheme(std::string_view build_id) {
  std::ostringstream text;
  text << "d2 " << shape_sample_points << ' ' << shape_bins << ' ' << shape_range << ' ' << std::hex << shape_seed
       << std::dec << " mesh " << shape_relative_tolerance << ' ' << shape_tolerance_floor << ' '
       << shape_angular_tolerance << " build " << build_id;
  return text.str();
}

// Keeps document order and lists bodies without a descriptor too, so a search can report why they
// were not compared. An empty `excluded` leaves none out.
std::vector<ShapeCandidate> body_candidates(const doc::Document& document, std::string_view excluded) {
  std::vector<ShapeCandidate> candidates;
  for (const doc::Body& body : document.bodies()) {
    if (!excluded.empty() && body.id == excluded) continue;
    ShapeSignature signature = shape_signature(body);
    candidates.push_back({body.id, body.number, body.name, std::move(signature.descriptor), std::move(signature.reason)});
  }
  return candidates;
}

}  // namespace kelvo::analysis
