/*
 * Builds one extrusion tool from an ordered list of operands. Each operand has its ends resolved
 * and checked, is swept, and is handed over with the names its faces came from; the pieces are
 * then united and, if a single body is asked for, counted. The first refusal ends the build and
 * travels back inside the tool. Refusals raised after the union carry operand 0, since they
 * concern the pieces together.
 */
#include "feature/extrude_build.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/body.hpp"
#include "feature/tool_union.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/extrusion_to_target.hpp"
#include "kernel/lineage.hpp"
#include "kernel/region.hpp"
#include "kernel/region_walls.hpp"
#include "kernel/separation.hpp"

namespace kelvo::feature {
namespace {

using Kind = kernel::KernelError::Kind;

// The order of the tests sets the precedence: a list of bodies to follow wins over a single target
// body, and the plane is used when neither is given. `flat` is the position of the end that does
// not conform. Entries of `follow` are dereferenced directly, so they must not be null.
kernel::Solid build_conformal_sweep(const SketchRegion& region, double flat, const ConformalEnd& conformal,
                                    kernel::KernelError& error, kernel::NamingHistory& record) {
  if (!conformal.follow.empty()) {
    std::vector<kernel::Shape> materials;
    for (const doc::Body* body : conformal.follow) materials.push_back(body->brep_solid().shape);
    return kernel::extrude_to_material(region, flat, conformal.travel, materials, error, &record);
  }
  if (conformal.body) {
    return kernel::extrude_to_face(region, flat, conformal.travel, conformal.body->brep_solid().shape,
                                   conformal.face, conformal.offset, error, &record);
  }
  return kernel::extrude_to_plane(region, flat, conformal.travel, conformal.plane_origin, conformal.plane_normal,
                                  conformal.offset, error, &record);
}

ExtrudeRefusal fault(ExtrudeFault kind, std::size_t operand, kernel::KernelError error = {}) {
  ExtrudeRefusal refusal;
  refusal.fault = kind;
  refusal.operand = operand;
  refusal.error = std::move(error);
  return refusal;
}

// The sweep of one operand between its ends, with the names its faces and edges were swept from.
std::optional<ExtrudeRefusal> sweep_operand(const ExtrudeRequest& request, std::size_t i, kernel::Solid& solid,
                                            ToolOriginLists& origins) {
  const ExtrudeOperand& operand = request.operands[i];
  if (!operand.region_made) return fault(ExtrudeFault::boundary_unusable, i);
  ExtentEnd start;
  ExtentEnd end;
  // The positions, tapers and conformal ends are filled in by this call, so no check on them can
  // come before it.
  if (!request.ends(i, start, end)) return fault(ExtrudeFault::ends_refused, i);

  const bool tapered = start.taper != 0.0 || end.taper != 0.0;
  if (start.conformal.active && end.conformal.active) return fault(ExtrudeFault::two_conformal, i);
  const bool conformal = start.conformal.active || end.conformal.active;
  if (conformal && tapered) return fault(ExtrudeFault::conformal_taper, i);
  if (request.thin && tapered) return fault(ExtrudeFault::thin_taper, i);
  if (!conformal) {
    // A start taper needs some of the sweep below the sketch plane, and an end taper needs some
    // above it. A sweep from 0 to 10 with a start taper is refused, while one from -5 to 10
    // passes.
    if (start.taper != 0.0 && std::min(start.position, end.position) >= 0.0) return fault(ExtrudeFault::start_taper, i);
    if (end.taper != 0.0 && std::max(start.position, end.position) <= 0.0) return fault(ExtrudeFault::end_taper, i);
    // The ends may come in either order, so the length is taken as an absolute value.
    if (std::abs(end.position - start.position) < kExtrudeShortest) return fault(ExtrudeFault::no_length, i);
  }

  kernel::KernelError error;
  // A surface tool leaves here without naming anything, so its origins stay empty.
  if (request.surface) {
    solid = operand.run ? kernel::extrude_run(request.frame, *operand.run, start.position, end.position, error)
                        : kernel::extrude_tool_region(operand.region, start.position, end.position, error);
    if (solid.empty()) return fault(ExtrudeFault::kernel, i, std::move(error));
    return std::nullopt;
  }

  kernel::NamingHistory record;
  if (conformal) {
    // Just one end can be conformal here, as a pair was refused above. The other end supplies the
    // flat position, and the slot recorded on a refusal tells the caller which end could not be
    // met.
    const bool start_follows = start.conformal.active;
    const ConformalEnd& stop = start_follows ? start.conformal : end.conformal;
    const double flat = start_follows ? end.position : start.position;
    solid = build_conformal_sweep(operand.region, flat, stop, error, record);
    if (solid.empty()) {
      ExtrudeRefusal refusal = fault(ExtrudeFault::conformal_unmet, i, std::move(error));
      refusal.slot = start_follows ? &kStartSlot : &kEndSlot;
      refusal.target = stop.target;
      refusal.follows_material = !stop.follow.empty();
      return refusal;
    }
  } else {
    // Thin and tapered sweeps refuse ellipses and splines before the kernel is called; a plain
    // prism or a conformal sweep accepts them.
    if ((request.thin || tapered) && kernel::region_has_ellipse_or_spline(operand.region)) {
      return fault(ExtrudeFault::inexact_boundary, i);
    }
    if (request.thin) {
      solid = kernel::thin_extrude(operand.region, request.thin->inner, request.thin->outer, start.position,
                                   end.position, error, &record);
      // An invalid result from a thin sweep is reported as a wall that is too thick. Other kinds
      // of kernel error fall through to the general check below, which is also where a plain
      // prism's failure ends up.
      if (solid.empty() && error.kind == Kind::result_invalid) {
        return fault(ExtrudeFault::wall_too_thick, i, std::move(error));
      }
    } else if (tapered) {
      solid = kernel::make_drafted_prism(operand.region, start.position, end.position, start.taper, end.taper, error,
                                         &record);
      if (solid.empty() && error.kind == Kind::result_invalid) {
        return fault(ExtrudeFault::taper_too_steep, i, std::move(error));
      }
    } else {
      solid = kernel::make_prism_with_history(operand.region, start.position, end.position, error, record);
    }
    if (solid.empty()) return fault(ExtrudeFault::kernel, i, std::move(error));
  }
  // Naming reads the history the sweep has just recorded, so it comes after the checks that the
  // solid is not empty.
  origins = name_cap_faces(solid, &record, operand.curve_names);
  return std::nullopt;
}

}  // namespace

ExtrudeTool build_extrude_tool(const ExtrudeRequest& request) {
  ExtrudeTool tool;
  ToolPieces pieces;
  for (std::size_t i = 0; i < request.operands.size(); ++i) {
    kernel::Solid solid;
    ToolOriginLists origins;
    // The assignment is the test: a filled refusal returns at once, before any solid has been
    // stored in the tool.
    if ((tool.refusal = sweep_operand(request, i, solid, origins))) return tool;
    pieces.add(std::move(solid), std::move(origins));
  }
  kernel::KernelError error;
  // The pieces are given up to the union here and must not be used afterwards.
  const PiecesUnion united = std::move(pieces).unite(tool.solid, tool.origins, error);
  if (united == PiecesUnion::failed) {
    tool.refusal = fault(ExtrudeFault::kernel, 0, std::move(error));
    return tool;
  }
  if (united == PiecesUnion::left_nothing) {
    tool.refusal = fault(ExtrudeFault::fuse_empty, 0);
    return tool;
  }
  // One operand is not checked for separate parts. With two or more, a union that falls into two
  // solids is refused with `pieces` set to 2. The solid stays in the tool beside the refusal, so a
  // caller has to look at the refusal first.
  if (request.one_body && request.operands.size() >= 2) {
    const std::vector<kernel::Solid> apart = kernel::separate_solids_without_origins(tool.solid.shape, error);
    if (error.reports_failure()) {
      tool.refusal = fault(ExtrudeFault::kernel, 0, std::move(error));
    } else if (apart.size() >= 2) {
      tool.refusal = fault(ExtrudeFault::apart, 0);
      tool.refusal->pieces = apart.size();
    }
  }
  return tool;
}

}  // namespace kelvo::feature
