#pragma once
// The shape of a body condensed into a fingerprint that moving, turning or uniformly scaling the
// body leaves alone: the D2 distribution, a histogram of the distances between pairs of points
// scattered evenly over the surface, in units of the body's own mean point-to-point distance. Two
// fingerprints compare by one number; the shape index keeps them so files need not be rebuilt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stores/shape_index.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::analysis {

// The recipe's constants; all of them are written into the scheme text, so changing one makes
// every stored signature stale.
inline constexpr std::size_t shape_sample_points = 1024;
inline constexpr std::size_t shape_point_pairs = shape_sample_points * (shape_sample_points - 1) / 2;
inline constexpr std::size_t shape_bins = 32;
inline constexpr int shape_range = 3;  // mean distances the bins cover
inline constexpr double shape_bin_width = 3.0 / 32.0;
inline constexpr std::uint64_t shape_seed = 0x7b3e91d4a65f2c08;
inline constexpr double shape_relative_tolerance = 0.005;  // of the bounding-box diagonal
inline constexpr double shape_tolerance_floor = 0.01;      // mm
inline constexpr double shape_angular_tolerance = 20;      // degrees

// The published SplitMix64 generator, which fixes every draw of the sampling.
class SplitMix64 {
public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A uniform number in [0, 1) from the top 53 bits of the next output.
  double uniform();

private:
  std::uint64_t state_;
};

// One body's signature, or why it has none: "curve" (curves only), "representation" (a
// subdivision or field body, or an exact body without geometry) or "noSurface" (nothing to sample).
struct ShapeSignature {
  std::optional<ShapeDescriptor> descriptor;
  std::string reason;  // empty exactly when there is a descriptor

  bool ok() const { return descriptor.has_value(); }
};

// The body record the shape index stores is the candidate a search compares.
using ShapeCandidate = ShapeBodyRecord;

// The D2 recipe on a triangle set (x, y, z per position; three position indices per triangle).
// Nothing when there is no triangle, an index points past the positions, the area is zero or not
// finite, or the mean distance is: the caller names the reason.
std::optional<ShapeDescriptor> d2_signature(std::span<const double> positions,
                                            std::span<const std::uint32_t> triangles);
// A mesh body from its own triangles, an exact one from a mesh at a tolerance relative to its size.
ShapeSignature shape_signature(const doc::Body& body);
// The earth mover's distance between the two histograms, in mean distances: 0 for the same shape,
// symmetric, below 3.
double d2_distance(const ShapeDescriptor& probe, const ShapeDescriptor& other);
// The recipe's constants and the build that computes it.
std::string shape_scheme(std::string_view build_id);
// A candidate for every body of the document in its order, but the one whose id is `excluded`.
std::vector<ShapeCandidate> body_candidates(const doc::Document& document, std::string_view excluded);

}  // namespace kelvo::analysis
