// The part a picture shows: the largest region clear of the picture's edges, whichever ink it is,
// and the regions of the other ink that open directly under it: its holes.
#include <algorithm>
#include <array>

#include "contour_fits.hpp"
#include "region_labelling.hpp"

namespace kelvo::picture {
namespace {

// The area of a disc 8 pixels across: smaller regions are specks.
constexpr double kSmallestRegion = 50.26548245743669;

// Where a region begins in the row-by-row scan: none of its pixels lies in a higher row, nor
// further left in the same row. Walks and fills can start again from this one pixel, so the region
// itself need not be kept.
struct RegionSeed {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  double area = 0.0;
  bool light = false;
};

TracedContour trace_region(const DecodedPicture& picture, std::int32_t threshold, const RegionSeed& seed,
                           double tolerance, double max_radius) {
  const BoundaryWalk boundary = follow_boundary(picture, threshold, seed.column, seed.row, !seed.light);
  return segment_contour(boundary, tolerance, max_radius, seed.light);
}

// Larger area first; equal areas go by the higher, then the further left centroid, so what a cut
// drops follows from the contours themselves.
bool contour_before(const TracedContour& a, const TracedContour& b) {
  if (a.area != b.area) return a.area > b.area;
  if (a.centroid.y != b.centroid.y) return a.centroid.y < b.centroid.y;
  return a.centroid.x < b.centroid.x;
}

std::uint64_t sort_and_cut(std::vector<TracedContour>& contours, std::size_t keep) {
  std::stable_sort(contours.begin(), contours.end(), contour_before);
  // Counted before the cut: 63 holes with `keep` at 50 leave 50 in the list and return 63.
  const std::uint64_t found = contours.size();
  if (contours.size() > keep) contours.resize(keep);
  return found;
}

}  // namespace

std::int32_t otsu_threshold(const DecodedPicture& picture) {
  std::array<std::uint64_t, 256> count{};
  for (const std::uint8_t v : picture.pixels) ++count[v];
  const auto n = static_cast<double>(picture.pixels.size());
  if (picture.pixels.empty()) return 127;
  double mu = 0.0;
  for (int t = 0; t < 256; ++t) mu += t * static_cast<double>(count[static_cast<std::size_t>(t)]);
  double below = 0.0, sum_below = 0.0, best = -1.0;
  std::int32_t threshold = -1;
  // Each t splits the pixels into those at or below it and those above. The widest separation
  // wins, and the strict comparison keeps the lowest t of a tie: with half the pixels at 10 and
  // half at 200, t from 10 to 199 scores the same and 10 is kept.
  for (int t = 0; t < 256; ++t) {
    const auto c = static_cast<double>(count[static_cast<std::size_t>(t)]);
    below += c;
    if (below == 0.0) continue;
    const double above = n - below;
    if (above == 0.0) break;
    sum_below += t * c;
    const double gap = sum_below / below - (mu - sum_below) / above;
    const double separation = below * above * gap * gap;
    if (separation > best) {
      best = separation;
      threshold = t;
    }
  }
  // With a single grey value one of the two classes is empty at each t, so none is scored; the
  // smallest pixel is then that value.
  if (threshold < 0) threshold = *std::min_element(picture.pixels.begin(), picture.pixels.end());
  return threshold;
}

OutlineTrace trace_outline(const DecodedPicture& picture, const OutlineOptions& options) {
  OutlineTrace trace;
  trace.thresholdSent = options.threshold.has_value();
  trace.threshold = options.threshold ? *options.threshold : otsu_threshold(picture);
  const double tolerance = std::max(1.0, options.tolerancePx);
  const double max_radius = 4.0 * std::max(picture.width, picture.height);

  std::vector<RegionSeed> seeds;
  std::size_t main = SIZE_MAX;
  {
    RegionLabeller labeller(picture, trace.threshold);
    for (std::uint32_t row = 0; row < picture.height; ++row) {
      for (std::uint32_t column = 0; column < picture.width; ++column) {
        if (labeller.visited(column, row)) continue;
        const RegionFill& fill = labeller.fill_region(column, row);
        if (fill.touchesBorder) continue;
        const double area = fill.area();
        if (area < kSmallestRegion) continue;
        // Runs before the push, so `main` is the index the new seed is about to take; of equal
        // areas the first met stays.
        if (main == SIZE_MAX || area > seeds[main].area) main = seeds.size();
        seeds.push_back({column, row, area, fill.light});
      }
    }
  }
  if (main == SIZE_MAX) return trace;

  const RegionSeed part = seeds[main];
  trace.outline = trace_region(picture, trace.threshold, part, tolerance, max_radius);

  // A second labeller filled with the part alone tells which pixels are the part's.
  RegionLabeller the_part(picture, trace.threshold);
  the_part.fill_region(part.column, part.row);
  for (const RegionSeed& seed : seeds) {
    // The pixel above a seed lies outside its region and tells what the region opens under: a hole
    // of the part has the part there, a hole in an island has the island. Row 0 is ruled out
    // first, since row - 1 would wrap.
    if (seed.light == part.light || seed.row == 0 || !the_part.visited(seed.column, seed.row - 1)) continue;
    TracedContour hole = trace_region(picture, trace.threshold, seed, tolerance, max_radius);
    (hole.kind == ContourKind::traced ? trace.holes : trace.untracedHoles).push_back(std::move(hole));
  }
  trace.holesFound = sort_and_cut(trace.holes, max_traced_holes);
  trace.untracedHolesFound = sort_and_cut(trace.untracedHoles, max_untraced_holes);
  return trace;
}

}  // namespace kelvo::picture
