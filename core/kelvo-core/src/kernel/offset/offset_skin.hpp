#pragma once
// The whole-shape offset step a hollow runs for each of its skins, and a surface offset for a
// connected surface: sharp corners joined by intersection, internal edges kept.
#include <TopoDS_Shape.hxx>

class BRepOffsetAPI_MakeOffsetShape;

namespace kelvo::kernel {

// The tolerance the offset builders, and the sewing that assembles their surfaces, work to.
inline constexpr double kOffsetTolerance = 1e-6;

// Runs the caller's builder (kept to trace the history afterwards) on the shape; a null shape when
// it is not done. Reports nothing; Open CASCADE failures pass to the caller.
TopoDS_Shape offset_skin(BRepOffsetAPI_MakeOffsetShape& builder, const TopoDS_Shape& shape,
                         double distance);

}  // namespace kelvo::kernel
