#pragma once
// What a fillet or a chamfer is asked to do, edge by edge, and the checks every request passes
// before any geometry is built. No Open CASCADE here.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The words a blend's messages use: the operation ("fillet" or "chamfer", which the templates
// select on) and the name its sizes are checked under.
struct BlendKind {
  std::string_view kind;
  std::string_view length_name;
};
inline constexpr BlendKind kFilletBlend{"fillet", "fillet_radius"};
inline constexpr BlendKind kChamferBlend{"chamfer", "chamfer_setback"};

// One stop of a radius law: the radius at a relative position along the contour of tangent edges
// the named edge belongs to (0 at the contour's start, 1 at its end).
struct RadiusStop {
  double position = 0.0;
  double radius = 0.0;  // mm
};

// One edge to round. It states exactly one size: a constant radius, or a law of at least two stops
// at strictly increasing positions.
struct FilletEdge {
  std::uint64_t edge = 0;  // in the body's edge order
  std::optional<double> radius;  // mm
  std::vector<RadiusStop> stops;
};

// One edge to chamfer, with the distance the cut reaches back along each of its two faces.
struct SetbackChamfer {
  std::uint64_t edge = 0;
  double setback1 = 0.0;  // mm, on the edge's lower-numbered face
  double setback2 = 0.0;  // mm, on the other face
};

// The body has geometry, at least one edge is named, every edge is in range and named once, and
// every size is a usable length (a fillet's radius, then its stops' radii; a chamfer's two
// setbacks). The first failure is recorded in `error` (its kind left as it was) and ends the check.
bool check_fillet_operands(const Shape& body, const std::vector<FilletEdge>& edges,
                           const BlendKind& kind, KernelError& error);
bool check_chamfer_operands(const Shape& body, const std::vector<SetbackChamfer>& chamfers,
                            const BlendKind& kind, KernelError& error);

// Each edge states one size, and a law's stops run from start to end inside [0, 1]. The first
// broken rule is recorded in `error` (its kind left as it was).
bool validate_radius_laws(const std::vector<FilletEdge>& edges, KernelError& error);

}  // namespace kelvo::kernel
