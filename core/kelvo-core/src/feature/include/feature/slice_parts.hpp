#pragma once
// A solid cut into flat parts of sheet stock and laid out on one sheet: stacked layers, a slotted
// hash of upright sheets, or finger-jointed plates. Every limit is checked before anything is cut,
// since each guards against a units mistake. Document axes, millimetres.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature/slice_planning.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::feature {

enum class SliceMode : std::uint8_t { stack, hash, plates };

struct SliceRequest {
  const kernel::Shape* shape = nullptr;  // an exact solid with material in it
  SliceMode mode = SliceMode::stack;
  std::string direction;  // as given: "+Z" ...
  SliceFrame frame;       // of `direction`
  double thickness = 0.0;
  double pitch = 0.0;      // hash
  double clearance = 0.0;  // hash and plates
  double finger = 0.0;     // plates
  double spacing = 0.0;    // between neighbouring parts on the sheet
};

inline constexpr double kMostFingers = 2000;

// One part as cut and placed.
struct SlicedPart {
  std::string layer;
  double at = 0.0;  // stack and hash: the cut, on the frame's axis
  SliceFrame frame;
  char family = 0;          // hash: 'a' or 'b'
  std::size_t slots = 0;    // hash
  std::size_t plate = 0;    // plates: its index in `plates`
  std::vector<sketch::SketchCurve> curves;  // moved to the part's place on the sheet
  std::uint64_t pieces = 0;
  double area = 0.0;
  Vec2 size;
  Vec2 corner;
};

// A plate of the plates mode, and a square joint between two of them.
struct SlicePlate {
  std::vector<std::uint64_t> faces;  // body face positions
  Vec3 normal;
  std::uint64_t joints = 0;
};
struct SliceJoint {
  std::uint64_t first = 0;  // plate indices
  std::uint64_t second = 0;
  std::vector<std::uint64_t> edges;  // body edge positions
  std::uint64_t fingers = 0;
  double finger_width = 0.0;
  bool concave = false;
};

enum class SliceFault : std::uint8_t {
  too_many_layers = 0,       // `extent`, `count`
  pitch_not_above_slot = 1,  // `width`
  too_many_sheets = 2,       // `count`
  crossings_unfound = 3,     // `error`
  plates_unread = 4,         // `error`
  no_flat_face = 5,
  too_many_plates = 6,        // `count`
  corner_not_square = 7,      // `joint` (its `first`, `second`, `edges`), `angle`, `more`
  clearance_eats_finger = 8,  // `joint`, `step`
  too_many_fingers = 9,       // `count`
  plates_uncut = 10,          // `error`
  plates_overlap = 11,        // `joint.first`, `joint.second`, `gap`
  plate_not_set_out = 12,     // `part`
  cut_failed = 13,            // `part`, `at`, `error`
  plate_not_through = 14,     // `part`
  part_unplaced = 15,         // `part`
};

struct SliceRefusal {
  SliceFault fault = SliceFault::cut_failed;
  kernel::KernelError error;
  double extent = 0.0;
  double count = 0.0;
  double width = 0.0;
  double angle = 0.0;
  double step = 0.0;
  double gap = 0.0;
  double at = 0.0;
  std::uint64_t more = 0;
  std::size_t part = 0;
  SliceJoint joint;
};

struct SlicePlan {
  std::vector<SlicedPart> parts;
  Vec2 sheet;  // the sheet's size, every part on it
  // stack
  double extent = 0.0;
  double overhang = 0.0;
  // hash
  double slot_width = 0.0;
  int a_axis = 0;
  int b_axis = 0;
  double a_count = 0.0;
  double b_count = 0.0;
  // plates
  std::vector<SlicePlate> plates;
  std::vector<SliceJoint> joints;
  std::vector<std::uint64_t> open_faces;  // body faces in no plate

  std::optional<SliceRefusal> refusal;  // when set, nothing above means anything
};

SlicePlan plan_slices(const SliceRequest& request);

}  // namespace kelvo::feature
