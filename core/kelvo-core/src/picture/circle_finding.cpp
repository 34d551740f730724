// Round regions told from their row and column extents alone: a region whose edge pixels all lie
// about as far from its centre as a disc of its area would reach is a circle. No curve is fitted, so
// a picture of thousands of dots costs one labelling pass.
#include <algorithm>
#include <cmath>

#include "region_labelling.hpp"
#include "trace_geometry.hpp"

namespace kelvo::picture {
namespace {


// What shape_of measures from one region's extents. Without a sample, mean and spread stay 0, and
// a spread of 0 would pass for a perfect circle, so sampled has to be tested first.
struct RegionShape {
  PixelPoint center;
  double area = 0.0;
  double mean = 0.0;    // of the edge samples' distances from the centre
  double spread = 0.0;  // their standard deviation
  bool sampled = false;
};

// Takes two passes, since distances can only be measured once the centroid is known. Each row
// counts as filled from lo to hi, and area is the divisor, so it must not be zero; find_circles
// has dropped small regions by then.
RegionShape shape_of(const RegionFill& fill, double area) {
  RegionShape shape;
  shape.area = area;
  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < fill.rowExtents.size(); ++i) {
    const Extent e = fill.rowExtents[i];
    const double row = static_cast<double>(fill.firstRow + i), width = static_cast<double>(e.hi - e.lo + 1);
    // Pixel centres lie at .5: an extent of 3 .. 5 has its middle at 4.5 and weighs 3.
    sx += ((static_cast<double>(e.lo) + e.hi) * 0.5 + 0.5) * width;
    sy += (row + 0.5) * width;
  }
  shape.center = {sx / area, sy / area};
  double sum = 0.0, squares = 0.0, samples = 0.0;
  const auto sample = [&](double x, double y) {
    const double d = std::hypot(x - shape.center.x, y - shape.center.y);
    sum += d;
    squares += d * d;
    samples += 1.0;
  };
  // Row ends follow the steep flanks, but a flat top or bottom gives them just two pixels a row;
  // the column ends below cover those stretches.
  for (std::size_t i = 0; i < fill.rowExtents.size(); ++i) {
    const double row = static_cast<double>(fill.firstRow + i) + 0.5;
    sample(fill.rowExtents[i].lo + 0.5, row);
    sample(fill.rowExtents[i].hi + 0.5, row);
  }
  for (std::size_t i = 0; i < fill.columnExtents.size(); ++i) {
    const double column = static_cast<double>(fill.firstColumn + i) + 0.5;
    sample(column, fill.columnExtents[i].lo + 0.5);
    sample(column, fill.columnExtents[i].hi + 0.5);
  }
  if (samples > 0.0) {
    shape.sampled = true;
    shape.mean = sum / samples;
    // Rounding can leave a difference just below zero, whose root would be NaN.
    shape.spread = std::sqrt(std::max(0.0, squares / samples - shape.mean * shape.mean));
  }
  return shape;
}

// Larger first; equal sizes by smaller y, then smaller x.
template <typename Item>
void sort_by_size(std::vector<Item>& items, double (*size)(const Item&), PixelPoint (*where)(const Item&)) {
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (size(a) != size(b)) return size(a) > size(b);
    if (where(a).y != where(b).y) return where(a).y < where(b).y;
    return where(a).x < where(b).x;
  });
}

}  // namespace

CircleSearch find_circles(const DecodedPicture& picture, const CircleOptions& options) {
  CircleSearch search;
  search.thresholdSent = options.threshold.has_value();
  search.threshold = options.threshold ? *options.threshold : otsu_threshold(picture);
  const double smallest_diameter = std::max(8.0, options.minDiameterPx);
  const double smallest_area = kTracePi * smallest_diameter * smallest_diameter * 0.25;

  RegionLabeller labeller(picture, search.threshold);
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    for (std::uint32_t column = 0; column < picture.width; ++column) {
      if (labeller.visited(column, row)) continue;
      const RegionFill& fill = labeller.fill_region(column, row);
      // A region cut off by the border goes into neither list.
      if (fill.touchesBorder) continue;
      const double area = fill.area();
      if (area < smallest_area) continue;
      const RegionShape shape = shape_of(fill, area);
      // The diameter is that of a disc of equal area. At radius 10 the fixed limits 0.6 and 1.0
      // hold; above radius 20 the relative ones take over, so radius 40 allows 1.2 and 2.
      const double diameter = 2.0 * std::sqrt(area / kTracePi), radius = diameter / 2.0;
      // The samples are pixel centres, half a pixel inside the region's edge.
      const bool round = shape.sampled && shape.spread <= std::max(0.6, 0.03 * radius) &&
                         std::abs(shape.mean + 0.5 - radius) <= std::max(1.0, 0.05 * radius);
      // A round region wider than maxDiameterPx is left out altogether, not listed as untraced.
      if (!round) {
        search.untraced.push_back({shape.center, area, fill.light});
      } else if (!options.maxDiameterPx || diameter <= *options.maxDiameterPx) {
        search.circles.push_back({shape.center, diameter, shape.spread, fill.light});
      }
    }
  }
  sort_by_size<FoundCircle>(
      search.circles, [](const FoundCircle& c) { return c.diameter; }, [](const FoundCircle& c) { return c.center; });
  sort_by_size<UntracedRegion>(
      search.untraced, [](const UntracedRegion& r) { return r.area; }, [](const UntracedRegion& r) { return r.centroid; });
  // Counted before the lists are cut, so the totals include what is dropped.
  search.circlesFound = search.circles.size();
  search.untracedFound = search.untraced.size();
  if (search.circles.size() > max_found_circles) search.circles.resize(max_found_circles);
  if (search.untraced.size() > max_untraced_regions) search.untraced.resize(max_untraced_regions);

  // The pairs and runs below hold indexes into this list, so it must be sorted and cut by now.
  const std::vector<FoundCircle>& kept = search.circles;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t k = i + 1; k < kept.size(); ++k) {
      const double apart = std::hypot(kept[i].center.x - kept[k].center.x, kept[i].center.y - kept[k].center.y);
      if (apart <= std::max(1.0, 0.01 * std::max(kept[i].diameter, kept[k].diameter))) search.concentric.push_back({i, k});
    }
  }
  // Runs rely on the descending order and are measured from their largest circle, so they cannot
  // drift: 100, 99, 98, 97 gives a run of the first three, as 97 is 3 below 100 and only 2 is
  // allowed.
  std::size_t u = 0;
  while (u < kept.size()) {
    const double within = std::max(1.0, 0.02 * kept[u].diameter);
    std::size_t v = u + 1;
    while (v < kept.size() && kept[u].diameter - kept[v].diameter <= within) ++v;
    if (v - u >= 2) {
      std::vector<std::uint64_t> run;
      for (std::size_t k = u; k < v; ++k) run.push_back(k);
      search.equal.push_back(std::move(run));
    }
    u = v;
  }
  return search;
}

}  // namespace kelvo::picture
