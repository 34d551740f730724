#pragma once
// One profile swept along one path by Open CASCADE's pipe shell, with the roll the caller chose
// (corrected Frenet, a fixed frame or a guide rail) and, for a twist, the profile added again at
// every station. Kernel-private.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>

#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "naming/naming_history.hpp"
#include "sweep/path_twist.hpp"

namespace kelvo::kernel {

struct PipeSweepInputs {
  TopoDS_Wire path;
  bool closed = false;  // the caller asked BRep_Tool::IsClosed
  TopoDS_Shape profile;  // the section at the path's start
  std::vector<TopoDS_Shape> profile_edges;  // the profile's edges, and the origin of each
  std::vector<std::uint64_t> edge_origins;
  int mode = 0;  // kFixedOrientation keeps `fixed_frame`; anything else follows the path
  double twist = 0.0;  // degrees
  gp_Ax2 fixed_frame;  // origin, normal as main direction, x direction
  std::vector<PathStation> stations;  // none without a twist
  gp_Ax1 twist_axis;  // at the path's start
  TopoDS_Wire rail;  // null for none; a rail overrides the mode
  bool record_history = false;
  bool keep_sheet = false;
};

// On success: the result and, for solids with history asked for, the faces and edges the profile's
// edges and vertices generated with their origins (vertices left empty).
struct PipeSweepOutput {
  TopoDS_Shape shape;
  TrackedShapes history;
};

// False with `error` set when a profile cannot be rolled, the pipe is not built, or its shell
// does not close into a solid. Open CASCADE failures reach the caller's guard.
bool sweep_pipe_shell(const PipeSweepInputs& inputs, PipeSweepOutput& output, KernelError& error);

}  // namespace kelvo::kernel
