#pragma once
// The fold an unbend opened, as its timeline feature keeps it for the rebend that closes it again,
// and what the two share to carry a piece of metal between the end of the arc and the end of the
// flat with its names.
#include <optional>
#include <string>

#include "document/timeline.hpp"
#include "feature/history_names.hpp"
#include "feature/named_solids.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/separation.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::feature {

// The fold frame: its origin is the tangent point where the inside of the arc leaves the wall that
// stayed put, at the middle of the run; x lies in that wall's plane square to the axis, pointing
// into the bend; y is the wall's normal into the inside of the fold; the normal runs along the
// axis. The wall's metal lies at y between -thickness and 0 for x <= 0, the axis at x = 0,
// y = radius.
struct UnbendRecord {
  PlaneFrame frame;
  double angle = 0.0;  // radians
  double radius = 0.0;  // inside, as measured
  double thickness = 0.0;  // as measured
  double k_factor = 0.0;
  double run = 0.0;  // along the axis
  double developed = 0.0;  // the flat's length: angle x (radius + k_factor x thickness)
  std::string body_id;

  bool operator==(const UnbendRecord&) const = default;
};

// The record in the transform slots of the unbend's feature: the frame's origin and three axes in
// the twelve numbers the motion slot holds, in that order, then the six numbers and the body's id.
// The motion slot holds a frame, not a motion: nothing may apply an unbend's transform to a body.
doc::StepTransform unbend_transform(const UnbendRecord& record);
UnbendRecord read_unbend_record(const doc::StepTransform& transform);

// Where the inside arc ends, its x axis along the arc's tangent there; and where the flat ends, in
// the fold frame's own axes. An unbend carries the far side from the first to the second, a rebend
// back.
PlaneFrame arc_end_frame(const UnbendRecord& record);
PlaneFrame flat_end_frame(const UnbendRecord& record);


// How far the farthest corner of `box` lies from `point`.
double farthest_corner(const Box& box, const Vec3& point);

// One lump of a solid taken apart, each face and edge with the names of the element of the whole
// it came from (none where the lump's origins name no element of it).
NamedSolid named_lump(kernel::Solid lump, const kernel::LumpOrigins& origins, const ElementNameLists& whole);

// The piece carried rigidly from one frame to the other, its names following its elements; nothing,
// with `error` set, when the kernel refuses.
std::optional<NamedSolid> carry_named(const NamedSolid& piece, const PlaneFrame& from, const PlaneFrame& to,
                                      kernel::KernelError& error);

// The two combined by `operation` (kernel::combine_fuse, combine_cut), the names carried through;
// an empty solid when nothing is left, with `error` set when the kernel failed.
NamedSolid combine_named(const NamedSolid& first, const NamedSolid& second, std::uint8_t operation,
                         kernel::KernelError& error);

}  // namespace kelvo::feature
