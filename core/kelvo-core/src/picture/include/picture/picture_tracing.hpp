#pragma once
// Drawing suggestions read from a grey picture: the outline of the part it shows with the part's
// holes, as short closed chains of lines and arcs, and the circles in it. Everything is in pixels
// (x to the right from the left edge, y downward from the top edge, the picture spanning 0..width
// and 0..height); the canvas commands turn it into millimetres. Pure: nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/picture_decoding.hpp"

namespace kelvo::picture {

struct PixelPoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PixelPoint&) const = default;
};

enum class ContourKind : std::uint8_t { none = 0, traced = 1, untraced = 2 };
enum class ElementKind : std::uint8_t { line = 0, arc = 1, circle = 2 };

struct TraceElement {
  ElementKind kind = ElementKind::line;
  PixelPoint start;
  PixelPoint end;
  PixelPoint third;  // a point on an arc between its ends
  PixelPoint center;
  double radius = 0.0;
  double residual = 0.0;      // rms distance of the edge points the element stands for
  double maxDeviation = 0.0;  // only judged here, never reported
};

// One outline or hole.
struct TracedContour {
  ContourKind kind = ContourKind::none;
  bool light = false;  // the light side of the threshold
  PixelPoint centroid;
  double area = 0.0;
  std::vector<TraceElement> elements;  // closed chain, each starting where the one before ends
  // [i, j]: the end of element i meets the start of element j tangentially (j = i + 1, or 0).
  std::vector<std::vector<std::uint64_t>> tangentJoins;
  std::uint64_t pieces = 0;  // untraced: how many pieces a chain would have taken
};

struct OutlineOptions {
  std::optional<std::int32_t> threshold;
  double tolerancePx = 1.5;
};

struct OutlineTrace {
  TracedContour outline;
  std::int32_t threshold = 0;
  bool thresholdSent = false;
  std::vector<TracedContour> holes;  // largest first
  std::uint64_t holesFound = 0;      // before the list was cut
  std::vector<TracedContour> untracedHoles;
  std::uint64_t untracedHolesFound = 0;
};

struct CircleOptions {
  std::optional<std::int32_t> threshold;
  double minDiameterPx = 8.0;
  std::optional<double> maxDiameterPx;
};

struct FoundCircle {
  PixelPoint center;
  double diameter = 0.0;
  double residual = 0.0;  // spread of the edge's distances from the centre
  bool light = false;
};

struct UntracedRegion {
  PixelPoint centroid;
  double area = 0.0;
  bool light = false;
};

struct CircleSearch {
  std::int32_t threshold = 0;
  bool thresholdSent = false;
  std::vector<FoundCircle> circles;  // largest first
  std::uint64_t circlesFound = 0;
  std::vector<UntracedRegion> untraced;
  std::uint64_t untracedFound = 0;
  std::vector<std::vector<std::uint64_t>> concentric;  // pairs of positions in `circles`
  std::vector<std::vector<std::uint64_t>> equal;       // runs of positions of one diameter
};

// The most holes and circles a reply lists; the counts before the cut are reported beside them.
inline constexpr std::size_t max_traced_holes = 50;
inline constexpr std::size_t max_untraced_holes = 20;
inline constexpr std::size_t max_found_circles = 200;
inline constexpr std::size_t max_untraced_regions = 20;

// Otsu's grey level over `picture`'s grey bytes: 127 for no pixels, the one grey value of a plain
// picture.
std::int32_t otsu_threshold(const DecodedPicture& picture);

// The largest region clear of the picture's edges, with its holes, as chains of lines and arcs.
OutlineTrace trace_outline(const DecodedPicture& picture, const OutlineOptions& options);

// The round regions of either ink, the others as untraced regions; judged from the regions' row and
// column extents, without fitting a curve.
CircleSearch find_circles(const DecodedPicture& picture, const CircleOptions& options);

}  // namespace kelvo::picture
