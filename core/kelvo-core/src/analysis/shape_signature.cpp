#include "analysis/shape_signature.hpp"

#include <cmath>
#include <sstream>

#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

namespace {

struct Point {
  double x, y, z;
};

Point position(std::span<const double> positions, std::uint32_t index) {
  const std::size_t at = std::size_t(index) * 3;
  return {positions[at], positions[at + 1], positions[at + 2]};
}

double triangle_area(const Point& a, const Point& b, const Point& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

ShapeSignature without(std::string reason) { return {std::nullopt, std::move(reason)}; }

ShapeSignature from_triangles(std::span<const double> positions, std::span<const std::uint32_t> triangles) {
  std::optional<ShapeDescriptor> descriptor = d2_signature(positions, triangles);
  return descriptor ? ShapeSignature{descriptor, {}} : without("noSurface");
}

}  // namespace

std::uint64_t SplitMix64::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SplitMix64::uniform() { return double(next() >> 11) * 0x1.0p-53; }

std::optional<ShapeDescriptor> d2_signature(std::span<const double> positions,
                                            std::span<const std::uint32_t> triangles) {
  const std::size_t count = triangles.size() / 3;
  if (count == 0 || triangles.size() % 3 != 0) return std::nullopt;
  const std::size_t position_count = positions.size() / 3;
  for (const std::uint32_t index : triangles) {
    if (index >= position_count) return std::nullopt;
  }

  // A triangle whose area is not finite adds nothing, so no target ever lands in it.
  std::vector<double> cumulative(count);
  double total = 0;
  for (std::size_t t = 0; t < count; ++t) {
    const double area = triangle_area(position(positions, triangles[3 * t]), position(positions, triangles[3 * t + 1]),
                                      position(positions, triangles[3 * t + 2]));
    if (std::isfinite(area)) total += area;
    cumulative[t] = total;
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;

  // Stratified targets rise with k, so one forward pass over the triangles finds them all.
  std::vector<Point> points(shape_sample_points);
  SplitMix64 generator(shape_seed);
  std::size_t chosen = 0;
  for (std::size_t k = 0; k < shape_sample_points; ++k) {
    const double r0 = generator.uniform();
    const double r1 = generator.uniform();
    const double r2 = generator.uniform();
    const double target = (r0 + double(k)) / double(shape_sample_points) * total;
    while (chosen + 1 < count && target > cumulative[chosen]) ++chosen;
    const Point a = position(positions, triangles[3 * chosen]);
    const Point b = position(positions, triangles[3 * chosen + 1]);
    const Point c = position(positions, triangles[3 * chosen + 2]);
    const double h = std::sqrt(r1);
    const double wa = 1 - h, wb = h * (1 - r2), wc = h * r2;
    points[k] = {wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y, wa * a.z + wb * b.z + wc * c.z};
  }
  cumulative = {};

  // One fixed order of summation, so a body gives the same bits in every run.
  std::vector<double> distances;
  distances.reserve(shape_point_pairs);
  double sum = 0;
  for (std::size_t i = 0; i + 1 < shape_sample_points; ++i) {
    const Point& p = points[i];
    for (std::size_t j = i + 1; j < shape_sample_points; ++j) {
      const double dx = points[j].x - p.x, dy = points[j].y - p.y, dz = points[j].z - p.z;
      const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      distances.push_back(distance);
      sum += distance;
    }
  }
  const double mean = sum / double(shape_point_pairs);
  if (!(mean > 0) || !std::isfinite(mean)) return std::nullopt;

  std::array<std::uint64_t, shape_bins> counts{};
  for (const double distance : distances) {
    const double at = distance / mean / shape_bin_width;
    // Also catches what is not a number.
    const std::size_t bin = at < double(shape_bins) ? std::size_t(at) : shape_bins - 1;
    ++counts[bin];
  }
  ShapeDescriptor descriptor;
  for (std::size_t bin = 0; bin < shape_bins; ++bin) {
    descriptor.histogram[bin] = double(counts[bin]) / double(shape_point_pairs);
  }
  descriptor.mean_distance = mean;
  descriptor.area = total;
  return descriptor;
}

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
  const double tolerance = std::max(shape_relative_tolerance * diagonal, shape_tolerance_floor);
  kernel::KernelError error;
  const kernel::TriangulatedShape meshed = kernel::to_mesh(solid->shape, tolerance, shape_angular_tolerance, error);
  if (error.reports_failure()) return without("noSurface");
  return from_triangles(meshed.mesh.positions, meshed.mesh.triangles);
}

double d2_distance(const ShapeDescriptor& probe, const ShapeDescriptor& other) {
  double p = 0, q = 0, sum = 0;
  for (std::size_t bin = 0; bin < shape_bins; ++bin) {
    p += probe.histogram[bin];
    q += other.histogram[bin];
    sum += std::abs(p - q);
  }
  return shape_bin_width * sum;
}

std::string shape_scheme(std::string_view build_id) {
  std::ostringstream text;
  text << "d2 " << shape_sample_points << ' ' << shape_bins << ' ' << shape_range << ' ' << std::hex << shape_seed
       << std::dec << " mesh " << shape_relative_tolerance << ' ' << shape_tolerance_floor << ' '
       << shape_angular_tolerance << " build " << build_id;
  return text.str();
}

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
