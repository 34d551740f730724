/*
 * Turns a revolve request into a tool, which is a surface, a thin wall or a full solid, chosen in
 * that order. Boundaries that cannot be used are refused before the kernel runs, and a kernel
 * failure is sorted into a fault the caller can tell apart. A solid that succeeds also gets the
 * origins of its faces.
 */
#include "feature/revolve_build.hpp"

#include "kernel/lineage.hpp"
#include "kernel/region.hpp"
#include "kernel/region_walls.hpp"
#include "kernel/revolve.hpp"

namespace kelvo::feature {

RevolveTool build_revolve_tool(const RevolveRequest& request) {
  using Kind = kernel::KernelError::Kind;
  RevolveTool tool;
  if (!request.run && !request.region_made) {
    tool.fault = RevolveFault::boundary_unusable;
    return tool;
  }
  if (request.thin && kernel::region_has_ellipse_or_spline(request.region)) {
    tool.fault = RevolveFault::inexact_boundary;
    return tool;
  }
  // The kernel writes straight into the returned tool, so its details reach the caller along with
  // the fault.
  kernel::KernelError& error = tool.error;
  kernel::NamingHistory record;
  if (request.surface) {
    tool.solid = request.run ? kernel::revolve_run_surface(request.frame, *request.run, request.axis_point,
                                                           request.axis_direction, request.start, request.end, error)
                             : kernel::revolve_boundary_surface(request.region, request.axis_point,
                                                                request.axis_direction, request.start, request.end,
                                                                error);
  } else if (request.thin) {
    tool.solid = kernel::thin_revolve(request.region, request.thin->inner, request.thin->outer, request.axis_point,
                                      request.axis_direction, request.start, request.end, error, &record);
  } else {
    tool.solid = kernel::revolve(request.region, request.axis_point, request.axis_direction, request.start,
                                 request.end, error, &record);
  }
  if (tool.solid.empty()) {
    if (error.kind == Kind::crosses_axis) {
      tool.fault = RevolveFault::crosses_axis;
    } else if (!request.surface && request.thin && error.kind == Kind::result_invalid) {
      // An invalid result means this only for a thin revolve; from a full revolve or a surface it
      // stays a kernel fault.
      tool.fault = RevolveFault::wall_too_thick;
    } else {
      tool.fault = RevolveFault::kernel;
    }
    return tool;
  }
  // The surface calls take no record, so there is no history to name their faces from.
  if (!request.surface) tool.origins = name_cap_faces(tool.solid, &record, request.side_names);
  return tool;
}

}  // namespace kelvo::feature
