#pragma once
// A revolve's tool: one region (or, as a sheet, its boundary or a run of curves) turned about a line
// in its sketch plane between two signed angles, as a thin wall or the whole area, its faces named
// after the caps and curves they came from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature/thin_wall.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

struct RevolveRequest {
  SketchRegion region;      // the profile's, unless a run is turned
  bool region_made = true;  // false: the profile's boundary could not be made into a region
  std::vector<std::string> side_names;
  const std::vector<CurveGeometry>* run = nullptr;  // a sheet's run of curves, in `frame`
  PlaneFrame frame;
  Vec3 axis_point;
  Vec3 axis_direction;  // any length: the angles' sign is the right-hand rule about it
  double start = 0.0;   // radians
  double end = 0.0;
  bool surface = false;
  std::optional<WallOffsets> thin;
};

enum class RevolveFault : std::uint8_t {
  boundary_unusable = 0,
  inexact_boundary = 1,  // an ellipse or spline under a thin wall
  crosses_axis = 2,      // the profile, its wall or the sheet crosses the axis
  wall_too_thick = 3,    // `error` says why
  kernel = 4,            // any other kernel failure, in `error`
};

struct RevolveTool {
  kernel::Solid solid;
  ToolOriginLists origins;  // none for a sheet
  std::optional<RevolveFault> fault;
  kernel::KernelError error;
};

RevolveTool build_revolve_tool(const RevolveRequest& request);

}  // namespace kelvo::feature
