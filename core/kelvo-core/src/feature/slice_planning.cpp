/*
 * Computes the numbers for cutting a body into flat pieces: stacked layers, two crossing families
 * of sheets with slots, finger joints along an edge, and page frames and names for the pieces. For
 * crossing sheets, hash_frame_for picks the axes, sheet_positions places each family, and
 * crossing_probes lists the rays to shoot through the body. The spans those rays hit then go to
 * hash_slots, which relies on the ray order crossing_probes used. Heights along a signed direction
 * are held as sign times the coordinate, so larger means further along the direction, and the sign
 * is applied again to return to body coordinates.
 */
#include "feature/slice_planning.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kelvo::feature {
namespace slice_planning_detail {

// Rounding noise below 1e-12 would otherwise tilt a page axis that is meant to be exact.
Vec3 snapped(Vec3 v) {
  for (double* c : {&v.x, &v.y, &v.z}) {
    // Negative zeros from cross products and scaling also pass this test and become plain zeros.
    if (std::fabs(*c) < 1e-12) *c = 0.0;
  }
  return v;
}

// Drops the part of v along n and scales the rest to length one. n must already be a unit vector,
// or the result is not square to it. When v is parallel to n nothing usable remains and the result
// is empty; the negated test also catches a NaN length.
std::optional<Vec3> projected_unit(const Vec3& v, const Vec3& n) {
  const Vec3 p = sub3(v, scale3(n, dot3(v, n)));
  const double length = std::sqrt(dot3(p, p));
  if (!(length > 1e-9)) return std::nullopt;
  return snapped(scale3(p, 1.0 / length));
}

// Index is zero-based but the printed number starts at one, padded to three digits: 0 gives 001
// and 999 gives 1000, so names sort as text only up to 999.
std::string numbered(std::string_view prefix, std::size_t index) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%03zu", index + 1);
  return std::string(prefix) + digits;
}

}  // namespace slice_planning_detail

// An axis other than 0 or 1 is taken as z here and in set_coordinate, without a range check.
double coordinate(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void set_coordinate(Vec3& v, int axis, double value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

Vec3 axis_vector(int axis) {
  return {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
}

std::string_view axis_name(int axis) {
  static constexpr std::string_view names[] = {"X", "Y", "Z"};
  return names[std::clamp(axis, 0, 2)];
}

// The text must match a row exactly, sign and capital letter included, or the result is empty. In
// each row the third vector is the cross product of the first two, which keeps the page
// right-handed.
std::optional<SliceFrame> parse_slice_direction(std::string_view text) {
  // The page axes are those a person looking down the direction expects, never mirrored.
  static const struct {
    std::string_view text;
    SliceFrame frame;
  } table[] = {
      {"+X", {0, 1, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},   {"-X", {0, -1, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}},
      {"+Y", {1, 1, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},  {"-Y", {1, -1, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"+Z", {2, 1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},   {"-Z", {2, -1, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
  };
  for (const auto& row : table) {
    if (row.text == text) return row.frame;
  }
  return std::nullopt;
}

// Layers are stacked from the end of the body where the direction starts. An extent of 10 with
// thickness 3 gives 4 layers and an overhang of 2.
LayerPlan plan_stack_layers(double min, double max, double thickness, const SliceFrame& frame) {
  LayerPlan plan;
  plan.extent = std::max(max - min, 0.0);
  if (!(thickness > 0.0) || !(plan.extent > 1e-6)) return plan;
  // The small subtraction keeps rounding noise from adding a layer: 9 / 3 coming out a hair above
  // 3 must still give 3.
  plan.count = std::max(1.0, std::ceil(plan.extent / thickness - 1e-6));
  plan.overhang = plan.count * thickness - plan.extent;
  if (plan.overhang < 1e-6) plan.overhang = 0.0;
  // The count stays a double until it is known to be within the limit, so a huge value is never
  // cast. The caller then gets the count and overhang but no layers.
  if (!(plan.count <= kMostParts)) return plan;
  const double start = frame.sign > 0 ? min : -max;
  const auto count = static_cast<std::size_t>(plan.count);
  for (std::size_t i = 0; i < count; ++i) {
    LayerSpan span;
    // Bottom and top are heights along the direction, while `at` is a body coordinate. For a body
    // from 0 to 10 cut downwards at thickness 3, start is -10 and the last layer spans -1 to 2;
    // its material ends at 0, so `at` is -1 * (-1 + 0) / 2 = 0.5.
    span.bottom = start + static_cast<double>(i) * thickness;
    span.top = span.bottom + thickness;
    // The middle of the material the layer stands for: a proud last layer is cut in what is left.
    span.at = frame.sign * (span.bottom + std::min(span.top, start + plan.extent)) / 2.0;
    plan.layers.push_back(span);
  }
  return plan;
}

// The sign turns only the page's up direction; the sheet's normal stays on the positive axis.
// Taking page_x as page_y cross normal keeps the page right-handed: axis X with up Z gives page_x
// along Y.
SliceFrame upright_sheet_frame(int axis, int up, int sign) {
  using namespace slice_planning_detail;
  SliceFrame frame;
  frame.axis = axis;
  frame.sign = 1;
  frame.normal = axis_vector(axis);
  frame.page_y = scale3(axis_vector(up), sign);
  frame.page_x = snapped(cross3(frame.page_y, frame.normal));
  return frame;
}

std::optional<HashFrame> hash_frame_for(std::string_view direction) {
  const std::optional<SliceFrame> stacked = parse_slice_direction(direction);
  if (!stacked) return std::nullopt;
  HashFrame frame;
  frame.up = stacked->axis;
  frame.sign = stacked->sign;
  // The two families take the axes other than up, lower number first: up X gives Y and Z, up Y
  // gives X and Z, up Z gives X and Y.
  frame.a_axis = frame.up == 0 ? 1 : 0;
  frame.b_axis = frame.up == 2 ? 1 : 2;
  frame.a_sheet = upright_sheet_frame(frame.a_axis, frame.up, frame.sign);
  frame.b_sheet = upright_sheet_frame(frame.b_axis, frame.up, frame.sign);
  return frame;
}

SheetPositions sheet_positions(double min, double max, double pitch) {
  SheetPositions sheets;
  const double extent = std::max(max - min, 0.0);
  if (!(pitch > 0.0) || !(extent > 1e-6)) return sheets;
  sheets.count = std::max(1.0, std::floor(extent / pitch + 1e-6));
  if (!(sheets.count <= kMostParts)) return sheets;
  // Centres the row, leaving equal margins at both ends. From 0 to 10 at pitch 4 there are 2
  // sheets and first is (10 - 4) / 2 = 3, so they stand at 3 and 7. A pitch wider than the extent
  // gives one sheet in the middle.
  const double first = min + (extent - (sheets.count - 1.0) * pitch) / 2.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(sheets.count); ++i) {
    sheets.positions.push_back(first + static_cast<double>(i) * pitch);
  }
  return sheets;
}

// Turns distances along a ray into heights along the direction, keeping material spans longer than
// 1e-6. A negative sign swaps and negates the ends so lo stays below hi; it also reverses their
// order, so the sort is needed before crossing_cut looks at neighbours.
std::vector<Interval> probe_intervals(const std::vector<RaySpan>& spans, double origin, int sign) {
  std::vector<Interval> out;
  for (const RaySpan& span : spans) {
    if (!span.material || !(span.to - span.from > 1e-6)) continue;
    if (sign > 0) {
      out.push_back({origin + span.from, origin + span.to});
    } else {
      out.push_back({-(origin + span.to), -(origin + span.from)});
    }
  }
  std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  return out;
}

// Finds the heights at which the slots for the k-th stretch of material start, meet and end. `mid`
// is halfway up the centre ray's span, and the edge rays stretch top and bottom where the surface
// slopes across the slot's width.
CrossingCut crossing_cut(const std::vector<Interval>& centre, std::size_t k,
                         const std::vector<std::vector<Interval>>& a_edges,
                         const std::vector<std::vector<Interval>>& b_edges, double half_width) {
  const Interval& span = centre[k];
  CrossingCut cut{(span.lo + span.hi) / 2.0, span.hi, span.lo};
  for (const std::vector<Interval>& ray : a_edges) {
    for (const Interval& other : ray) {
      // The overlap test uses the centre span and not the growing top, so one edge interval cannot
      // lead on to another that lies clear of the span.
      if (other.hi > cut.mid && other.hi > cut.top && other.lo < span.hi) cut.top = other.hi;
    }
  }
  for (const std::vector<Interval>& ray : b_edges) {
    for (const Interval& other : ray) {
      if (other.lo < cut.mid && other.lo < cut.bottom && other.hi > span.lo) cut.bottom = other.lo;
    }
  }
  cut.top += half_width;
  cut.bottom -= half_width;
  // The cut may go no further than halfway to the neighbouring stretch. With a span of 0 to 10, an
  // edge ray reaching 12, half_width 2 and the next stretch starting at 16, top goes to 14 and is
  // held to 13.
  if (k + 1 < centre.size()) cut.top = std::min(cut.top, (centre[k + 1].lo + span.hi) / 2.0);
  if (k > 0) cut.bottom = std::max(cut.bottom, (centre[k - 1].hi + span.lo) / 2.0);
  // Whatever the limits above gave, the cut still covers its own centre span.
  cut.top = std::max(cut.top, span.hi);
  cut.bottom = std::min(cut.bottom, span.lo);
  return cut;
}

CrossingProbes crossing_probes(const HashFrame& hash, const Box& box, const SheetPositions& a, const SheetPositions& b,
                               double slot_width) {
  using namespace slice_planning_detail;
  const double w = slot_width;
  CrossingProbes probes;
  // Rays start 1 below the box and end 1 above it, so they begin and finish outside the body. They
  // run up the positive axis for either sign, and probe_intervals does the turning.
  probes.low = coordinate(box.min, hash.up) - 1.0;
  const double reach = coordinate(box.max, hash.up) - coordinate(box.min, hash.up) + 2.0;
  for (const double at_a : a.positions) {
    for (const double at_b : b.positions) {
      // Five rays per crossing, in a fixed order: the centre, the two edges of the slot in the a
      // sheet (offset along b), then the two edges of the slot in the b sheet (offset along a).
      for (const auto& [da, db] : {std::pair{0.0, 0.0}, {0.0, -w / 2}, {0.0, w / 2}, {-w / 2, 0.0}, {w / 2, 0.0}}) {
        kernel::ProbeRay ray;
        set_coordinate(ray.origin, hash.a_axis, at_a + da);
        set_coordinate(ray.origin, hash.b_axis, at_b + db);
        set_coordinate(ray.origin, hash.up, probes.low);
        ray.direction = axis_vector(hash.up);
        ray.distance = reach;
        probes.rays.push_back(ray);
      }
    }
  }
  return probes;
}

// `probed` must hold one list for each ray of `probes`, in the same order, as it is indexed
// without a check.
HashSlots hash_slots(const HashFrame& hash, const SheetPositions& a, const SheetPositions& b,
                     const CrossingProbes& probes, const std::vector<std::vector<kernel::ProbeSpan>>& probed,
                     double pitch, double thickness, double slot_width) {
  using namespace slice_planning_detail;
  const double w = slot_width;
  const auto intervals = [&](std::size_t ray) {
    std::vector<RaySpan> spans;
    for (const kernel::ProbeSpan& span : probed[ray]) {
      spans.push_back({span.from, span.to, span.kind == kernel::probe_material});
    }
    return probe_intervals(spans, probes.low, hash.sign);
  };
  HashSlots slots;
  slots.a.resize(a.positions.size());
  slots.b.resize(b.positions.size());
  // Half the slot box's depth through its sheet, capped at half the pitch so it stops midway to
  // the next parallel sheet: thickness 3 gives 3 at pitch 20 but 2 at pitch 4.
  const double h = std::min(pitch / 2.0, std::max(thickness, 1.0));
  // The slot in the sheet at `at` across `axis`: h either side of it, as wide as the other sheet
  // (at `other_at` across `other_axis`) plus its clearance, from `low` to `high` up.
  const auto slot = [&](int axis, double at, int other_axis, double other_at, double low, double high) {
    kernel::SlotBox box;
    set_coordinate(box.from, axis, at - h);
    set_coordinate(box.to, axis, at + h);
    set_coordinate(box.from, other_axis, other_at - w / 2.0);
    set_coordinate(box.to, other_axis, other_at + w / 2.0);
    set_coordinate(box.from, hash.up, hash.sign * low);
    set_coordinate(box.to, hash.up, hash.sign * high);
    return box;
  };
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    for (std::size_t j = 0; j < b.positions.size(); ++j) {
      const std::size_t first = 5 * (i * b.positions.size() + j);
      const std::vector<Interval> centre = intervals(first);
      const std::vector<std::vector<Interval>> a_edges{intervals(first + 1), intervals(first + 2)};
      const std::vector<std::vector<Interval>> b_edges{intervals(first + 3), intervals(first + 4)};
      const double at_a = a.positions[i], at_b = b.positions[j];
      for (std::size_t k = 0; k < centre.size(); ++k) {
        const CrossingCut cut = crossing_cut(centre, k, a_edges, b_edges, w / 2.0);
        // The a sheet is open from the middle up and the b sheet from the middle down, so the two
        // slide together and meet at mid.
        slots.a[i].push_back(slot(hash.a_axis, at_a, hash.b_axis, at_b, cut.mid, cut.top));
        slots.b[j].push_back(slot(hash.b_axis, at_b, hash.a_axis, at_a, cut.bottom, cut.mid));
      }
    }
  }
  return slots;
}

FingerPlan plan_fingers(double length, double finger, double clearance) {
  FingerPlan plan;
  if (finger > 0.0 && length > 1e-6 && std::isfinite(length / finger)) {
    // Picks the odd count whose fingers come closest to the wanted size, so both ends belong to
    // `first`. Length 100 with finger 15 gives r = round(2.83) = 3 and 7 fingers of about 14.29.
    // The count is capped at 4001.
    const double r = std::round((length / finger - 1.0) / 2.0);
    if (r > 0.0) plan.count = r > 2000.0 ? 4001 : 2 * static_cast<std::uint64_t>(r) + 1;
  }
  plan.step = length / static_cast<double>(plan.count);
  // Each side of a boundary gives up a quarter of the clearance, so clearance 0.4 opens a gap of
  // 0.2 there. The outer ends of the edge are not trimmed.
  const double q = std::max(clearance, 0.0) / 4.0;
  for (std::uint64_t i = 0; i < plan.count; ++i) {
    const double from = i == 0 ? 0.0 : static_cast<double>(i) * plan.step + q;
    const double to = i + 1 == plan.count ? length : static_cast<double>(i + 1) * plan.step - q;
    (i % 2 == 0 ? plan.first : plan.second).push_back({from, to});
  }
  if (q > 0.0) {
    for (std::uint64_t i = 1; i < plan.count; ++i) {
      const double boundary = static_cast<double>(i) * plan.step;
      plan.gaps.push_back({boundary - q, boundary + q});
    }
  }
  return plan;
}

// Gives a plate of any tilt a page whose up is the direction laid into the plate. The normal must
// have unit length. The frame's axis and sign are those of the direction, not of the plate's
// normal.
std::optional<SliceFrame> set_out_plate(const Vec3& normal, std::string_view direction) {
  using namespace slice_planning_detail;
  const std::optional<HashFrame> hash = hash_frame_for(direction);
  if (!hash || std::fabs(dot3(normal, normal) - 1.0) > 1e-6) return std::nullopt;
  std::optional<Vec3> page_y = projected_unit(scale3(axis_vector(hash->up), hash->sign), normal);
  // A lid or a floor: the second axis across goes up the page instead.
  if (!page_y) page_y = projected_unit(axis_vector(hash->b_axis), normal);
  // A normal with NaN in it gets through the length test above and is refused here.
  if (!page_y) return std::nullopt;
  SliceFrame frame;
  frame.axis = hash->up;
  frame.sign = hash->sign;
  frame.page_y = *page_y;
  frame.page_x = snapped(cross3(*page_y, normal));
  frame.normal = normal;
  return frame;
}

std::vector<Vec2> lay_out_grid(const std::vector<Vec2>& sizes, double spacing) {
  double width = 0.0, height = 0.0;
  for (const Vec2& size : sizes) {
    width = std::max(width, size.x);
    height = std::max(height, size.y);
  }
  // As near square as the count allows: 5 pieces take 3 columns and 2 rows. Every cell has the
  // size of the largest width and height, so pieces cannot overlap when spacing is not negative.
  const auto columns = static_cast<std::size_t>(
      std::max(1.0, std::ceil(std::sqrt(static_cast<double>(sizes.size())) - 1e-6)));
  std::vector<Vec2> corners;
  corners.reserve(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    corners.push_back({static_cast<double>(i % columns) * (width + spacing),
                       static_cast<double>(i / columns) * (height + spacing)});
  }
  return corners;
}

std::string slice_layer_name(std::size_t index) { return slice_planning_detail::numbered("SLICE_", index); }

// The family letter sits directly before the number, as in SLICE_A001.
std::string hash_layer_name(char family, std::size_t index) {
  return slice_planning_detail::numbered(std::string("SLICE_") + family, index);
}

std::string plate_layer_name(std::size_t index) { return slice_planning_detail::numbered("PLATE_", index); }

}  // namespace kelvo::feature
