#pragma once
// The straight sweep the rib and the thin extrusion share: a face built on the world's XY plane,
// swept up by a height, checked whole, then placed on the sketch's plane and labelled "Bottom",
// "Top" and "Side". Kernel-private; Open CASCADE failures reach the caller's guard.
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <memory>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

// The face on the plane inside `outer`, less `hole` when given, with 3-D curves and parameters
// made consistent; null with `error` set by `not_built`.
TopoDS_Face flat_face(const Handle(Geom_Plane)& plane, const TopoDS_Wire& outer,
                      const TopoDS_Wire* hole, const MessageTemplate& not_built,
                      KernelError& error);
// The face swept by `height` along +z, built; null with `error` set by `not_swept`.
std::unique_ptr<BRepPrimAPI_MakePrism> sweep_flat_face(const TopoDS_Face& face, double height,
                                                       const MessageTemplate& not_swept,
                                                       KernelError& error);
// Some volume and valid.
bool whole_solid(const TopoDS_Shape& shape);
// The swept shape moved from the world's XY plane onto the frame's plane at `start` along its
// normal (the tracked shapes follow when given), its faces ordered and labelled; the history
// filled from `tracked` when both are given. An empty Solid with `error` set by `no_volume` when
// the sweep has too few faces.
Solid place_flat_sweep(const TopoDS_Shape& shape, const PlaneFrame& frame, double start,
                       double height, TrackedShapes* tracked, NamingHistory* history,
                       const MessageTemplate& no_volume, KernelError& error);

}  // namespace kelvo::kernel
