#pragma once
// Where an extent end looking for a stop finds one: how far the bodies reach along the sketch
// normal, and where a sweep of the profile first meets material and whether a flat cap fits there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/region_spans.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::feature {

// The two slots of an extent: `end` looks along the sketch normal, `start` against it.
struct ExtentSlot {
  std::string_view name;
  double direction = 1.0;
  std::string_view other;
};
inline constexpr ExtentSlot kStartSlot{"start", -1.0, "end"};
inline constexpr ExtentSlot kEndSlot{"end", 1.0, "start"};

// What a conformal end stops against; inactive until an end sets it.
struct ConformalEnd {
  bool active = false;
  const doc::Body* body = nullptr;  // face targets: the face's body
  std::uint64_t face = 0;           // face targets: the face's current index
  Vec3 plane_origin{};              // base-plane and construction-plane targets
  Vec3 plane_normal{};
  std::vector<const doc::Body*> follow;  // to_next and body targets
  double offset = 0.0;                   // plane and face targets, mm
  double travel = 0.0;  // signed: how far the straight sweep runs to get wholly past the stop
  std::string target;   // to_object ends: the target as written
};

// One end resolved. A flat end has a `position`; a distance end also a `taper`; a conformal end
// only `conformal`, leaving the position as it was.
struct ExtentEnd {
  double position = 0.0;  // mm from the sketch plane, positive along its normal
  double taper = 0.0;     // degrees
  ConformalEnd conformal;
};

// The farthest signed position along the frame's normal, in the slot's direction, that the boxes
// of the list's exact solids reach; nothing when none is one.
std::optional<double> farthest_reach(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                                     const ExtentSlot& slot);

struct FirstStop {
  bool found = false;
  double distance = 0.0;  // mm from the sketch plane, along the slot's direction
  bool flat = false;      // the whole profile lands there on faces square to the sweep
  double depth = 0.0;     // thickness of the material entered; 0 when the sweep starts inside it
};

// The stop from every body's spans of material, heights along the sketch normal.
FirstStop first_stop_from_spans(const std::vector<kernel::RegionSpan>& spans, double direction);

// The sweep runs from the sketch plane to just past the farthest reach; bodies that are not exact
// solids are never met. A kernel failure leaves `error` set and answers "not found".
FirstStop find_first_stop(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                          const kelvo::SketchRegion& profile, const ExtentSlot& slot, kernel::KernelError& error);

// How far along the slot's direction a wall that ends in the stop's material reaches (mm, not
// signed): past the face it meets by the margin a through-all sweep clears material by, but never
// by more than half the material's depth, so a thin floor is entered and not pierced.
double reach_into_stop(const FirstStop& stop);

}  // namespace kelvo::feature
