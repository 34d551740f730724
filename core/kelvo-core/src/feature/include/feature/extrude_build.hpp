#pragma once
// An extrude's tool: each operand (a profile's region, or a run of curves as a sheet) swept on its
// own between its two resolved extent ends as a conformal, thin, drafted or straight prism, its
// faces named after the caps and curves they came from, and the sweeps fused into one tool.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feature/extent_stops.hpp"
#include "feature/thin_wall.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// One operand: a profile's region with its generating curves' names, or (a sheet only) a run.
struct ExtrudeOperand {
  SketchRegion region;
  bool region_made = true;  // false: the profile's boundary could not be made into a region
  std::vector<std::string> curve_names;
  const std::vector<CurveGeometry>* run = nullptr;
};

// Resolves operand i's two ends (a left-out end keeps what it is given); false when the caller
// refuses them, which ends the build.
using ExtrudeEnds = std::function<bool(std::size_t operand, ExtentEnd& start, ExtentEnd& end)>;

struct ExtrudeRequest {
  std::vector<ExtrudeOperand> operands;
  PlaneFrame frame;
  bool surface = false;
  std::optional<WallOffsets> thin;
  bool one_body = false;  // the sweeps must touch: they become one new body
  ExtrudeEnds ends;
};

enum class ExtrudeFault : std::uint8_t {
  ends_refused = 0,       // the resolver refused: its refusal stands
  boundary_unusable = 1,  // the operand's region was not made
  two_conformal = 2,
  conformal_taper = 3,
  thin_taper = 4,
  start_taper = 5,   // a start taper with no material below the sketch plane
  end_taper = 6,     // an end taper with no material above it
  no_length = 7,     // the two ends are one place
  inexact_boundary = 8,  // an ellipse or spline under a taper or a thin wall
  wall_too_thick = 9,    // `error` says why
  taper_too_steep = 10,  // `error` says why
  conformal_unmet = 11,  // the conformal end in `slot` failed; `error` and `target` say how
  kernel = 12,           // any other kernel failure, in `error`
  fuse_empty = 13,       // the sweeps' union holds no material
  apart = 14,            // one body asked for, `pieces` pieces made
};

struct ExtrudeRefusal {
  ExtrudeFault fault = ExtrudeFault::kernel;
  std::size_t operand = 0;  // the operand refused, for the faults of one
  kernel::KernelError error;
  const ExtentSlot* slot = nullptr;
  std::string target;  // conformal_unmet: the end's target as written, when it names one
  bool follows_material = false;  // conformal_unmet: the end stops at bodies, not at a surface
  std::uint64_t pieces = 0;
};

// The two ends closer than this are one place.
inline constexpr double kExtrudeShortest = 0.000001;

struct ExtrudeTool {
  kernel::Solid solid;
  ToolOriginLists origins;  // none for a sheet
  std::optional<ExtrudeRefusal> refusal;
};

// The first refusal in operand order, as a one-call-per-operand sweep would meet it.
ExtrudeTool build_extrude_tool(const ExtrudeRequest& request);

}  // namespace kelvo::feature
