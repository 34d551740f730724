#pragma once
// Naming part of a body, and the shortest distance between bodies, their parts and points. No Open
// CASCADE here.
#include <cstdint>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

enum : std::int32_t {
  sub_shape_body = 0,
  sub_shape_face = 1,
  sub_shape_edge = 2,
  sub_shape_vertex = 3,
};

// The whole body (kind 0) or its face, edge or vertex at `index` in the canonical order; any other
// kind names nothing.
struct SubShapeRef {
  std::int32_t kind = sub_shape_body;
  std::uint64_t index = 0;
};

// All zero when the measure fails.
struct DistanceResult {
  double distance = 0.0;
  Vec3 from{};  // the closest point on the first
  Vec3 to{};    // the closest point on the second
};

// The first pair of closest points wins when several are equally close. Failure shows in `error`,
// not in the distance: touching bodies are 0 apart. Only the first bad reference is reported.
DistanceResult minimum_distance(const Solid& first, const SubShapeRef& first_ref,
                                const Solid& second, const SubShapeRef& second_ref,
                                KernelError& error);
// From a point to the nearest point of the body; 0 when it fails.
double point_distance(const Solid& body, const Vec3& point, KernelError& error);

}  // namespace kelvo::kernel
