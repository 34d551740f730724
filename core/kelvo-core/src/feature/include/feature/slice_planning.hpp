#pragma once
// Where a solid is cut into flat parts of sheet stock, and how the parts sit on one sheet: the
// arithmetic of slicing a body for export, apart from the kernel's cutting. Document axes, millimetres.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/cross_section.hpp"
#include "kernel/probe.hpp"

namespace kelvo::feature {

// The frame a part is cut and drawn in; normal = page_x x page_y, so no part is drawn mirrored.
struct SliceFrame {
  int axis = 2;  // 0 X, 1 Y, 2 Z
  int sign = 1;
  Vec3 page_x{1, 0, 0};
  Vec3 page_y{0, 1, 0};
  Vec3 normal{0, 0, 1};

  bool operator==(const SliceFrame&) const = default;
};

// "+X" ... "-Z", exactly; nothing for any other text.
std::optional<SliceFrame> parse_slice_direction(std::string_view text);
Vec3 axis_vector(int axis);
double coordinate(const Vec3& v, int axis);
void set_coordinate(Vec3& v, int axis, double value);
std::string_view axis_name(int axis);

struct LayerSpan {
  double bottom = 0.0;  // along the stacking direction
  double top = 0.0;
  double at = 0.0;  // the cut, in document coordinates on the frame's axis
};

// Layers of sheet stacked from the low end of the extent; the last stands proud by `overhang`.
// `count` is reckoned even when it is too many to list (then `layers` is empty).
struct LayerPlan {
  double extent = 0.0;
  double count = 0.0;
  double overhang = 0.0;
  std::vector<LayerSpan> layers;
};
inline constexpr double kMostParts = 500;
LayerPlan plan_stack_layers(double min, double max, double thickness, const SliceFrame& frame);

// The two families of upright sheets of a hash: across axes A and B, standing along the up axis.
struct HashFrame {
  int up = 2;
  int sign = 1;
  int a_axis = 0;
  int b_axis = 1;
  SliceFrame a_sheet;
  SliceFrame b_sheet;
};
std::optional<HashFrame> hash_frame_for(std::string_view direction);
SliceFrame upright_sheet_frame(int axis, int up, int sign);

// The sheets of one family, `pitch` apart and centred on [min, max]; positions only up to the limit.
struct SheetPositions {
  double count = 0.0;
  std::vector<double> positions;
};
SheetPositions sheet_positions(double min, double max, double pitch);

struct Interval {
  double lo = 0.0;
  double hi = 0.0;

  bool operator==(const Interval&) const = default;
};
// The material spans of one probe ray, in up coordinates, sorted. A span is (from, to, is material)
// in mm along the ray from `origin` on the up axis.
struct RaySpan {
  double from = 0.0;
  double to = 0.0;
  bool material = false;
};
std::vector<Interval> probe_intervals(const std::vector<RaySpan>& spans, double origin, int sign);

// Where a crossing's two slots meet (mid) and how far they reach (top for the A sheet's slot from
// above, bottom for the B sheet's from below), widened to clear the sheets' own edges nearby.
struct CrossingCut {
  double mid = 0.0;
  double top = 0.0;
  double bottom = 0.0;
};
CrossingCut crossing_cut(const std::vector<Interval>& centre, std::size_t k,
                         const std::vector<std::vector<Interval>>& a_edges,
                         const std::vector<std::vector<Interval>>& b_edges, double half_width);

// The rays that find where a hash's sheets cross the material: five a crossing (its centre, the A
// sheet's two faces' lines across B, the B sheet's across A), row-major over the A then the B
// positions, each running up the whole of `box` from `low` with a millimetre to spare at each end.
struct CrossingProbes {
  double low = 0.0;
  std::vector<kernel::ProbeRay> rays;
};
CrossingProbes crossing_probes(const HashFrame& hash, const Box& box, const SheetPositions& a, const SheetPositions& b,
                               double slot_width);

// Every crossing's slots, from what its rays found (`probed`, one list a ray): for each stretch of
// material on the centre ray, one slot from above into the A sheet and one from below into the B.
struct HashSlots {
  std::vector<std::vector<kernel::SlotBox>> a;
  std::vector<std::vector<kernel::SlotBox>> b;
};
HashSlots hash_slots(const HashFrame& hash, const SheetPositions& a, const SheetPositions& b,
                     const CrossingProbes& probes, const std::vector<std::vector<kernel::ProbeSpan>>& probed,
                     double pitch, double thickness, double slot_width);

// One square joint shared out into fingers: even ones the first plate's, odd ones the second's.
struct FingerPlan {
  std::uint64_t count = 1;  // odd
  double step = 0.0;
  std::vector<Interval> first;
  std::vector<Interval> second;
  std::vector<Interval> gaps;
};
FingerPlan plan_fingers(double length, double finger, double clearance);

// A plate drawn seen from outside, with `direction` as far up the page as it goes.
std::optional<SliceFrame> set_out_plate(const Vec3& normal, std::string_view direction);

// The corner of each part's cell, row-major from the origin, rows going up the sheet.
std::vector<Vec2> lay_out_grid(const std::vector<Vec2>& sizes, double spacing);

// "SLICE_001", "SLICE_A012", "PLATE_1000": the number from 1, at least three digits.
std::string slice_layer_name(std::size_t index);
std::string hash_layer_name(char family, std::size_t index);
std::string plate_layer_name(std::size_t index);

}  // namespace kelvo::feature
